#ifndef OBJECTSTORE_OBJECTSTORE_INTERNAL_INTERNAL_H_
#define OBJECTSTORE_OBJECTSTORE_INTERNAL_INTERNAL_H_

#include <memory>

#include "cli/command.h"

namespace objectstore::internal {

/// The `internal` command group ("ObjectStore internal commands").
std::unique_ptr<cli::Command> NewInternalCommand();

}  // namespace objectstore::internal

#endif  // OBJECTSTORE_OBJECTSTORE_INTERNAL_INTERNAL_H_
