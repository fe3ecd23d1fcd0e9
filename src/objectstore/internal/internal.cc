#include "objectstore/internal/internal.h"

#include "objectstore/gate/compat.h"
#include "objectstore/internal/get.h"
#include "objectstore/internal/set.h"

namespace objectstore::internal {

std::unique_ptr<cli::Command> NewInternalCommand() {
  auto cmd = std::make_unique<cli::Command>("internal");
  cmd->short_desc = "ObjectStore internal commands";
  // The server compatibility gate runs before get and set (not for dry runs).
  cmd->persistent_pre_run = common::CompatibilityPreRunE;
  cmd->AddCommand(NewInternalSetCommand());
  cmd->AddCommand(NewInternalGetCommand());
  return cmd;
}

}  // namespace objectstore::internal
