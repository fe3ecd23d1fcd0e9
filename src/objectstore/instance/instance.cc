#include "objectstore/instance/instance.h"

#include "objectstore/gate/compat.h"
#include "objectstore/instance/commands.h"

namespace objectstore::instance {

std::unique_ptr<cli::Command> NewInstanceCommand() {
  auto cmd = std::make_unique<cli::Command>("instance");
  cmd->short_desc = "ObjectStore Instance commands";
  cmd->persistent_pre_run = common::CompatibilityPreRunE;
  cmd->AddCommand(NewInstanceCreateCommand());
  cmd->AddCommand(NewInstanceApplyCommand());
  cmd->AddCommand(NewInstanceDeleteCommand());
  cmd->AddCommand(NewInstanceListCommand());
  cmd->AddCommand(NewInstanceUpgradeCommand());
  cmd->AddCommand(NewInstanceGetCommand());
  cmd->AddCommand(NewInstanceCredentialCommand());
  return cmd;
}

}  // namespace objectstore::instance
