#ifndef OBJECTSTORE_OBJECTSTORE_INTERNAL_COMMANDS_H_
#define OBJECTSTORE_OBJECTSTORE_INTERNAL_COMMANDS_H_

// The `internal` group and its commands: per command its options (the
// flags, bound by the constructor), its run function and its constructor.
// The clients come from the factory given to the constructor.

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

#include "base/error.h"
#include "cli/command.h"
#include "objectstore/clients/factory.h"

namespace objectstore::internal {

/// Path of the service's internal configuration in the cloud API.
inline constexpr const char* kInternalConfigPath =
    "/api/extension/trevanic/kesa-terlo/internal-config";

/// The settings file of `set` holds one number in a JSON object; 1 MiB
/// still takes one kept beside other settings, and stops a wrong path (a
/// device, an image) before it fills memory.
inline constexpr size_t kMaxSettingsFileBytes = size_t{1} << 20;

/// The `internal` command group ("ObjectStore internal commands").
std::unique_ptr<cli::Command> NewInternalCommand(
    clients::ClientFactory factory = clients::DefaultClientFactory());

struct GetOptions {
  bool dry_run = false;
};
/// Prints the internal configuration; a dry run prints the curl command
/// instead.
base::Status RunGet(const GetOptions& options, const clients::ClientFactory& factory,
                    std::ostream& out);
/// `internal get`.
std::unique_ptr<cli::Command> NewInternalGetCommand(
    clients::ClientFactory factory = clients::DefaultClientFactory());

struct SetOptions {
  /// The JSON file holding "instancesPerCluster".
  std::string file;
  bool dry_run = false;
};
/// Replaces the internal configuration with the file's setting; a dry run
/// prints the curl command instead. The kubeconfig is checked before the
/// file is read.
base::Status RunSet(const SetOptions& options, const clients::ClientFactory& factory,
                    std::ostream& out);
/// `internal set -f FILE`.
std::unique_ptr<cli::Command> NewInternalSetCommand(
    clients::ClientFactory factory = clients::DefaultClientFactory());

}  // namespace objectstore::internal

#endif  // OBJECTSTORE_OBJECTSTORE_INTERNAL_COMMANDS_H_
