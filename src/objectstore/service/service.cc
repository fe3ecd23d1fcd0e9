/*
 * Builds the parent command that holds the version subcommand and moves the client factory on into
 * it.
 */
#include "objectstore/service/commands.h"

namespace objectstore::service {

std::unique_ptr<cli::Command> NewServiceCommand(clients::ClientFactory factory) {
  auto cmd = std::make_unique<cli::Command>("service");
  cmd->short_desc = "ObjectStore service commands";
  cmd->AddCommand(NewServiceVersionCommand(std::move(factory)));
  return cmd;
}

}  // namespace objectstore::service
