/*
 * Builds the `instance` command, setting the compatibility check as its persistent pre-run and
 * giving each subcommand the same client factory.
 */
#include "objectstore/gate/compat.h"
#include "objectstore/instance/commands.h"

namespace objectstore::instance {

std::unique_ptr<cli::Command> NewInstanceCommand(clients::ClientFactory factory) {
  auto cmd = std::make_unique<cli::Command>("instance");
  cmd->short_desc = "ObjectStore Instance commands";
  cmd->persistent_pre_run = gate::CompatibilityPreRun(factory);
  cmd->AddCommand(NewInstanceCreateCommand(factory));
  cmd->AddCommand(NewInstanceApplyCommand(factory));
  cmd->AddCommand(NewInstanceDeleteCommand(factory));
  cmd->AddCommand(NewInstanceListCommand(factory));
  cmd->AddCommand(NewInstanceUpgradeCommand(factory));
  cmd->AddCommand(NewInstanceGetCommand(factory));
  // The factory is moved in this last call; a subcommand added below it would receive a moved-from
  // one.
  cmd->AddCommand(NewInstanceCredentialCommand(std::move(factory)));
  return cmd;
}

}  // namespace objectstore::instance
