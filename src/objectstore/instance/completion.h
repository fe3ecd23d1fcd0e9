#ifndef OBJECTSTORE_OBJECTSTORE_INSTANCE_COMPLETION_H_
#define OBJECTSTORE_OBJECTSTORE_INSTANCE_COMPLETION_H_

// Shell completion of the instance commands that take an instance name: the
// names the EAS lists.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/command.h"
#include "objectstore/clients/factory.h"

namespace objectstore::instance {

/// How long name completion may take, credential plugin and request
/// together: the user is waiting at the prompt, and no candidates beat a
/// hung terminal.
inline constexpr std::chrono::seconds kNameCompletionBound{5};

/// The names of the instances the EAS lists, in its order: one list request
/// with the factory's client, sent once (no retries), no compatibility
/// check; loading, any credential plugin and the request all end within
/// `bound`.
base::Result<std::vector<std::string>> ListInstanceNames(const clients::ClientFactory& factory,
                                                         std::chrono::milliseconds bound);

/// Whether `name` can be offered to a shell as it is: a resource name
/// (letters, digits, '-', '.', '_'), nothing a shell or terminal would
/// interpret.
bool IsCompletableName(std::string_view name);

/// Hook of the commands that take one instance name: the names listed
/// through `factory` for the first argument, nothing after it; no
/// candidates (and no files) when the listing fails for any reason.
cli::CompletionFunc InstanceNameCompletion(clients::ClientFactory factory);

}  // namespace objectstore::instance

#endif  // OBJECTSTORE_OBJECTSTORE_INSTANCE_COMPLETION_H_
