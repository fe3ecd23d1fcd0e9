#ifndef OBJECTSTORE_CLI_HELP_COMMAND_H_
#define OBJECTSTORE_CLI_HELP_COMMAND_H_

// The help command a command with children gets: "help [command]" shows
// the help of the command the words select, or names the unknown topic and
// shows the root's usage.

#include <memory>

#include "cli/command.h"

namespace cli {

/// The help command for `parent`'s children (its text names `parent`).
std::unique_ptr<Command> NewHelpCommand(const Command& parent);

}  // namespace cli

#endif  // OBJECTSTORE_CLI_HELP_COMMAND_H_
