/*
 * Builds the `lint` command, whose run function creates a linter for the command itself, runs it,
 * and prints a table only when something was found. Findings are returned as an error, so the
 * invocation fails.
 */
#include "plugin/lint/lint.h"

#include "cli/command.h"
#include "plugin/lint/linter.h"

namespace plugin::lint {

std::unique_ptr<cli::Command> NewLintCommand() {
  auto cmd = std::make_unique<cli::Command>("lint");
  cmd->short_desc = "Lint the command structure of this plugin";
  cmd->long_desc =
      "Lint this command's full flag and cmd tree. The cmd or flag will be skipped when "
      "annotated with 'no-lint'";
  cmd->hidden = true;
  cmd->silence_usage = true;
  cmd->run = [](cli::Command& self, const std::vector<std::string>&) -> base::Status {
    // The checks start from this command's parent, so it must be attached to a tree to have
    // anything to examine.
    auto linter = NewCommandLinter(&self);
    if (!linter.ok()) return linter.error();
    if ((*linter)->Run()) return base::Ok();
    (*linter)->Output();
    return base::Error("command lint failed");
  };
  return cmd;
}

}  // namespace plugin::lint
