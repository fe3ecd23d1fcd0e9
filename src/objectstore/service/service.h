#ifndef OBJECTSTORE_OBJECTSTORE_SERVICE_SERVICE_H_
#define OBJECTSTORE_OBJECTSTORE_SERVICE_SERVICE_H_

#include <memory>

#include "cli/command.h"

namespace objectstore::service {

/// The `service` command group ("ObjectStore service commands").
std::unique_ptr<cli::Command> NewServiceCommand();

}  // namespace objectstore::service

#endif  // OBJECTSTORE_OBJECTSTORE_SERVICE_SERVICE_H_
