#include "objectstore/gate/compat.h"
#include "objectstore/internal/commands.h"

namespace objectstore::internal {

std::unique_ptr<cli::Command> NewInternalCommand(clients::ClientFactory factory) {
  auto cmd = std::make_unique<cli::Command>("internal");
  cmd->short_desc = "ObjectStore internal commands";
  // The server compatibility gate runs before get and set (not for dry runs).
  cmd->persistent_pre_run = gate::CompatibilityPreRun(factory);
  cmd->AddCommand(NewInternalSetCommand(factory));
  cmd->AddCommand(NewInternalGetCommand(std::move(factory)));
  return cmd;
}

}  // namespace objectstore::internal
