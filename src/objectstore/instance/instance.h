#ifndef OBJECTSTORE_OBJECTSTORE_INSTANCE_INSTANCE_H_
#define OBJECTSTORE_OBJECTSTORE_INSTANCE_INSTANCE_H_

#include <memory>

#include "cli/command.h"

namespace objectstore::instance {

/// The `instance` command group ("ObjectStore Instance commands").
std::unique_ptr<cli::Command> NewInstanceCommand();

}  // namespace objectstore::instance

#endif  // OBJECTSTORE_OBJECTSTORE_INSTANCE_INSTANCE_H_
