#ifndef OBJECTSTORE_OBJECTSTORE_INTERNAL_GET_H_
#define OBJECTSTORE_OBJECTSTORE_INTERNAL_GET_H_

#include <memory>

#include "cli/command.h"

namespace objectstore::internal {

/// Path of the service's internal configuration in the cloud API.
inline constexpr const char* kInternalConfigPath =
    "/api/extension/trevanic/kesa-terlo/internal-config";

/// `internal get`: prints the internal configuration; `--dry-run` prints
/// the curl command instead.
std::unique_ptr<cli::Command> NewInternalGetCommand();

}  // namespace objectstore::internal

#endif  // OBJECTSTORE_OBJECTSTORE_INTERNAL_GET_H_
