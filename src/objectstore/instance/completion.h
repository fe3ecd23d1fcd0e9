#ifndef OBJECTSTORE_OBJECTSTORE_INSTANCE_COMPLETION_H_
#define OBJECTSTORE_OBJECTSTORE_INSTANCE_COMPLETION_H_

// Shell completion of the instance commands that take an instance name: the
// names the EAS lists.

#include <chrono>
#include <cstddef>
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
/// check; loading, every local file it reads (kubeconfig, token,
/// certificate, key and CA files), any credential plugin and the request
/// all end within `bound`.
base::Result<std::vector<std::string>> ListInstanceNames(const clients::ClientFactory& factory,
                                                         std::chrono::milliseconds bound);

/// The longest name the server gives an object (a DNS subdomain).
inline constexpr size_t kMaxObjectNameLength = 253;

/// Whether `name` may be offered: a name the server could hold (a DNS-1123
/// subdomain: lower-case letters, digits, '-' and '.', at most 253 bytes,
/// every dot-separated part beginning and ending with a letter or digit).
/// Anything else came from a server that lies or a reply that was tampered
/// with; offered, a name such as "--force" would be inserted on the line as
/// a flag, and other bytes could be read by the shell or the terminal.
bool IsCompletableName(std::string_view name);

/// Hook of the commands that take one instance name: the names listed
/// through `factory` for the first argument, nothing after it; no
/// candidates (and no files) when the listing fails for any reason.
cli::CompletionFunc InstanceNameCompletion(clients::ClientFactory factory);

}  // namespace objectstore::instance

#endif  // OBJECTSTORE_OBJECTSTORE_INSTANCE_COMPLETION_H_
