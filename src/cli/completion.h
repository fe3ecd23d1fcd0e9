#ifndef OBJECTSTORE_CLI_COMPLETION_H_
#define OBJECTSTORE_CLI_COMPLETION_H_

// Shell completion: the "completion" command that prints a script per shell,
// and the hidden request command those scripts call to get candidates.
// Protocol of an answer: one candidate per line, "VALUE" or
// "VALUE<TAB>DESCRIPTION", then ":N" with N a set of CompletionDirective bits.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"

namespace cli {

class Command;

enum class Shell { kBash, kZsh, kFish, kPowerShell };

/// The "completion" command for `root`, with one child per shell.
std::unique_ptr<Command> NewCompletionCommand(const Command& root);

/// The hidden request command (named kCompleteRequestCommand): answers for
/// the words after its name, the last one being the word to complete.
std::unique_ptr<Command> NewCompleteRequestCommand();

/// The script for `shell` that completes `program` by calling
/// "PROGRAM __complete WORDS...". Without descriptions the script drops the
/// text after the tab.
std::string CompletionScript(Shell shell, std::string_view program, bool descriptions);

/// The answer for `words` typed after the program name; the last word is
/// the one being completed (empty when the cursor stands after a blank).
/// Flag names for a word starting with "-"; a flag's value from its hook
/// (none and no files without one); subcommands; else the command's
/// argument hook, or files when its use line names an argument (none and no
/// files when it names none).
std::string CompletionAnswer(Command& root, const std::vector<std::string>& words);

// Ready-made hooks.
/// Offers `values` ("VALUE" or "VALUE\tDESCRIPTION"), and no files.
CompletionFunc FixedCompletions(std::vector<std::string> values);
/// Leaves the word to the shell's file-name completion.
CompletionFunc FileCompletions();
/// Offers directories only.
CompletionFunc DirectoryCompletions();

}  // namespace cli

#endif  // OBJECTSTORE_CLI_COMPLETION_H_
