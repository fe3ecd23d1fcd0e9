#ifndef OBJECTSTORE_PLUGIN_LINT_LINTER_H_
#define OBJECTSTORE_PLUGIN_LINT_LINTER_H_

// The command-tree checks behind `lint`: CommandTermLint (command terms against the
// nouns and verbs) and FlagNameLint (flag names against the global and command
// flags), run in that order by a CommandLintRunner over the tree of the
// `lint` command's parent.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "plugin/lint/word_list.h"

namespace cli {
class Command;
}

namespace plugin::lint {

/// The parsed word list.
struct StandardWords {
  std::vector<std::string> nouns;         // "nouns"
  std::vector<std::string> verbs;         // "verbs"
  std::vector<std::string> global_flags;  // "global-flags"
  std::vector<std::string> cmd_flags;     // "command-flags"
};

/// Findings: a command's whole use line -> messages in the order found.
using Results = std::map<std::string, std::vector<std::string>>;

/// What each check is given: the words and the command lint runs for (the
/// `lint` command; the checks look at its parent's tree).
struct CommandLintConfig {
  const StandardWords* terms = nullptr;
  cli::Command* cmd = nullptr;
};

/// One check: Init with the configuration, then Execute for its findings.
class CommandLint {
 public:
  virtual ~CommandLint() = default;
  virtual void Init(const CommandLintConfig& config) = 0;
  virtual Results Execute() = 0;
};

/// The subject's first word must be a noun; each child's first word a noun
/// or a verb ("lint" and "help" are passed over). Only the subject and its
/// direct children are examined; a subject annotated "no-lint" is skipped.
/// A use line without words is checked as the empty term.
class CommandTermLint : public CommandLint {
 public:
  void Init(const CommandLintConfig& config) override;
  Results Execute() override;

 private:
  cli::Command* cmd_ = nullptr;
  std::vector<std::string> nouns_;
  std::vector<std::string> verbs_;
};

/// Flags of the subject and of every descendant reached through children
/// that have flags: non-persistent names must be command flags (unless
/// annotated "no-lint"), persistent ones global flags. The `lint` command's
/// subtree is passed over.
class FlagNameLint : public CommandLint {
 public:
  void Init(const CommandLintConfig& config) override;
  Results Execute() override;

 private:
  void CheckFlags(cli::Command& cmd);

  cli::Command* cmd_ = nullptr;
  std::vector<std::string> cmd_flags_;
  std::vector<std::string> global_flags_;
  Results results_;
};

/// The checks in the order they run: CommandTermLint, then FlagNameLint (one instance
/// of each per process, made on first use).
const std::vector<CommandLint*>& CommandLints();

/// Parses a word list document. Errors carry the YAML reader's message.
base::Result<StandardWords> ParseWords(std::string_view document);

/// Runs the checks and prints their findings.
class CommandLintRunner {
 public:
  CommandLintRunner(StandardWords terms, cli::Command* cmd);

  /// Every check in order; true when none found anything.
  bool Run();
  /// The findings as a "command"/"lint" table on the command's output, then
  /// "---" on the process's standard output.
  void Output();

  const Results& results() const { return results_; }

 private:
  Results results_;
  StandardWords terms_;
  CommandLintConfig config_;
};

/// A runner for `cmd` (the `lint` command) with the words of `document`.
/// A document that cannot be parsed: "Unmarshal: <error>" on the command's
/// error output, and the error.
base::Result<std::unique_ptr<CommandLintRunner>> NewCommandLinter(
    cli::Command* cmd, std::string_view document = WordList());

}  // namespace plugin::lint

#endif  // OBJECTSTORE_PLUGIN_LINT_LINTER_H_
