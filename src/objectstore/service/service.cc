#include "objectstore/service/service.h"

#include "objectstore/service/version.h"

namespace objectstore::service {

std::unique_ptr<cli::Command> NewServiceCommand() {
  auto cmd = std::make_unique<cli::Command>("service");
  cmd->short_desc = "ObjectStore service commands";
  cmd->AddCommand(NewServiceVersionCommand());
  return cmd;
}

}  // namespace objectstore::service
