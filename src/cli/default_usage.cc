/*
 * Builds the fallback usage text by appending sections to one string, asking the command before
 * each section whether it has content. Sections after the first bring their own leading blank
 * line, so skipping one leaves no gap. Children are walked in sorted order twice, once for
 * available commands and once for help topics.
 */
#include "cli/default_usage.h"

#include <algorithm>

#include "cli/command.h"

namespace cli {
namespace {

constexpr size_t kMinColumn = 11;

// Text already at or past the width comes back whole, never cut.
std::string PadRight(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

}  // namespace

std::string DefaultUsage(Command& cmd) {
  std::string out = "Usage:\n";
  if (cmd.Runnable()) out += "  " + cmd.UseLine() + "\n";
  if (cmd.HasAvailableSubCommands()) {
    // The blank line is wanted only when a use line was printed just above.
    if (cmd.Runnable()) out += "\n";
    out += "  " + cmd.CommandPath() + " [command]\n";
  }
  if (!cmd.aliases.empty()) {
    out += "\nAliases:\n  " + cmd.Name();
    for (const std::string& a : cmd.aliases) out += ", " + a;
    out += "\n";
  }
  if (cmd.HasExample()) out += "\nExamples:\n" + cmd.example + "\n";
  if (cmd.HasAvailableSubCommands()) {
    out += "\nAvailable Commands:\n";
    // With a longest name of 5 the column is 11 wide; with 14 it is 14.
    size_t width = std::max(kMinColumn, cmd.MaxChildNameLen());
    for (Command* c : cmd.ChildrenSorted()) {
      if (!c->IsAvailableCommand()) continue;
      out += "  " + PadRight(c->Name(), width) + " " + c->short_desc + "\n";
    }
  }
  if (cmd.HasAvailableLocalFlags()) out += "\nFlags:\n" + cmd.LocalFlags().FlagUsages();
  if (cmd.HasAvailableInheritedFlags()) {
    out += "\nGlobal Flags:\n" + cmd.InheritedFlags().FlagUsages();
  }
  if (cmd.HasHelpSubCommands()) {
    out += "\nAdditional help topics:\n";
    size_t width = std::max(kMinColumn, cmd.MaxChildCommandPathLen());
    for (Command* c : cmd.ChildrenSorted()) {
      if (!c->IsAdditionalHelpTopicCommand()) continue;
      out += "  " + PadRight(c->CommandPath(), width) + " " + c->short_desc + "\n";
    }
  }
  if (cmd.HasAvailableSubCommands()) {
    out += "\nUse \"" + cmd.CommandPath() +
           " [command] --help\" for more information about a command.\n";
  }
  return out;
}

}  // namespace cli
