#ifndef OBJECTSTORE_OBJECTSTORE_GATE_COMPAT_H_
#define OBJECTSTORE_OBJECTSTORE_GATE_COMPAT_H_

// The server compatibility gate run before the instance (and internal)
// commands: refuses a server whose release lies outside the supported
// range, and lets the command run on every doubt.

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"
#include "objectstore/clients/eas_client.h"
#include "objectstore/clients/factory.h"

namespace objectstore::gate {

/// Lowest supported server version, inclusive.
inline constexpr char MinServerVersion[] = "v9.1.1";
/// Highest supported server version, inclusive.
inline constexpr char MaxServerVersion[] = "v9.2.0";

/// Reads spec.version of the first serviceinfos item and returns the
/// older- or newer-version warning as an error when it lies outside
/// [MinServerVersion, MaxServerVersion]. A failed request, an
/// undecodable reply, a missing, empty or unparsable version: Ok.
base::Status CheckServerCompatibility(const clients::EASClient& client);

/// Persistent pre-run hook: Ok for commands without a run function and for
/// dry runs (no request at all) and when the factory builds no EAS client;
/// else CheckServerCompatibility.
cli::RunFunc CompatibilityPreRun(clients::ClientFactory factory);

}  // namespace objectstore::gate

#endif  // OBJECTSTORE_OBJECTSTORE_GATE_COMPAT_H_
