#ifndef OBJECTSTORE_OBJECTSTORE_SERVICE_COMMANDS_H_
#define OBJECTSTORE_OBJECTSTORE_SERVICE_COMMANDS_H_

// The `service` group and its command: per command its options (the flags,
// bound by the constructor), its run function and its constructor. The
// clients come from the factory given to the constructor.

#include <memory>
#include <ostream>
#include <string>

#include "base/error.h"
#include "cli/command.h"
#include "objectstore/clients/factory.h"

namespace objectstore::service {

/// Path of the service information resource of the cloud API.
inline constexpr const char* kServicePath = "/api/extension/trevanic/kesa-terlo/service";

/// The `service` command group ("ObjectStore service commands").
std::unique_ptr<cli::Command> NewServiceCommand(
    clients::ClientFactory factory = clients::DefaultClientFactory());

struct VersionOptions {
  bool dry_run = false;
  std::string output = "table";
};
/// Prints the service information resource, as received or (output "json")
/// re-indented; a dry run prints the curl command instead.
base::Status RunVersion(const VersionOptions& options, const clients::ClientFactory& factory,
                        std::ostream& out);
/// `service version`.
std::unique_ptr<cli::Command> NewServiceVersionCommand(
    clients::ClientFactory factory = clients::DefaultClientFactory());

}  // namespace objectstore::service

#endif  // OBJECTSTORE_OBJECTSTORE_SERVICE_COMMANDS_H_
