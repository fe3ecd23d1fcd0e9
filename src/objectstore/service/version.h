#ifndef OBJECTSTORE_OBJECTSTORE_SERVICE_VERSION_H_
#define OBJECTSTORE_OBJECTSTORE_SERVICE_VERSION_H_

#include <memory>

#include "cli/command.h"

namespace objectstore::service {

/// Path of the service information resource of the cloud API.
inline constexpr const char* kServicePath = "/api/extension/trevanic/kesa-terlo/service";

/// `service version`: prints the service information resource, as received
/// or (`-o json`) re-indented; `--dry-run` prints the curl command instead.
std::unique_ptr<cli::Command> NewServiceVersionCommand();

}  // namespace objectstore::service

#endif  // OBJECTSTORE_OBJECTSTORE_SERVICE_VERSION_H_
