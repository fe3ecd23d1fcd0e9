/*
 * Builds the command that answers "help ..." and equips any command with a help flag and, if it
 * has children, that help command. At run time the words are resolved from the root, so a topic is
 * a full path whichever parent holds the help command. The selected command gets its help flag
 * just before its help is shown, so the flag is there to be listed.
 */
#include "cli/help_command.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_format.h"

namespace cli {
namespace {

// A word in back quotes when it can stand there, else double-quoted: how
// the help command names topics it does not know.
std::string BackQuote(std::string_view s) {
  // Tabs may stay inside back quotes. The cast keeps bytes from 0x80 up from counting as control
  // characters where char is signed.
  bool plain = std::none_of(s.begin(), s.end(), [](char c) {
    unsigned char b = static_cast<unsigned char>(c);
    return c == '`' || b == 0x7f || (b < 0x20 && c != '\t');
  });
  return plain ? "`" + std::string(s) + "`" : base::Quote(s);
}

}  // namespace

std::unique_ptr<Command> NewHelpCommand(const Command& parent) {
  auto help = std::make_unique<Command>("help [command]");
  help->short_desc = "Help about any command";
  help->long_desc = "Help provides help for any command in the application.\nSimply type " +
                    parent.Name() + " help [path to command] for full details.";
  help->run = [](Command& c, const std::vector<std::string>& args) {
    Command* root = c.Root();
    base::Result<Command::FindResult> found = root->Find(args);
    // An unknown topic still returns Ok: words a and b print [`a` `b`] and the usage.
    if (!found.ok()) {
      std::string topics = "[";
      for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) topics += ' ';
        topics += BackQuote(args[i]);
      }
      c.ErrOrStderr() << "Unknown help topic " << topics << "]\n";
      root->Usage();
      return base::Ok();
    }
    found->command->InitDefaultHelpFlag();
    found->command->Help();
    return base::Ok();
  };
  return help;
}

void Command::InitDefaultHelpFlag() {
  FlagSet& flags = Flags();
  if (flags.Lookup("help") != nullptr) return;
  // A command that already uses -h keeps it, and help is then reachable only as --help.
  char shorthand = flags.ShorthandLookup('h') == nullptr ? 'h' : kNoShorthand;
  std::string name = Name();
  flags.Bool("help", shorthand, false, "help for " + (name.empty() ? "this command" : name));
}

void Command::InitDefaultHelpCmd() {
  if (!HasSubCommands()) return;
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->get() == help_command_) {
      // Keep the help command last among the children.
      std::unique_ptr<Command> existing = RemoveCommand(help_command_);
      // Removing and adding alter children_, so the iterator is dead here and the loop must
      // return.
      AddCommand(std::move(existing));
      return;
    }
  }
  help_command_ = AddCommand(NewHelpCommand(*this));
}

}  // namespace cli
