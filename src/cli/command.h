#ifndef OBJECTSTORE_CLI_COMMAND_H_
#define OBJECTSTORE_CLI_COMMAND_H_

// The command tree: a command's attributes, its children and flags, look-up
// of the command a list of words selects, and execution with the help
// command and flag, argument validation, hooks, required flags and error
// reporting. Everything is written to the streams configured on the tree, so
// a whole tree runs in-process in tests.

#include <fmt/format.h>

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/flags.h"

namespace cli {

class Command;

/// Annotation on a command (normally the root) giving the name shown for it
/// in command paths and use lines instead of its own name.
inline constexpr std::string_view kCommandDisplayNameAnnotation = "cli_display_name";
/// Flag annotation set by MarkFlagRequired (value {"true"}).
inline constexpr std::string_view kRequiredFlagAnnotation = "cli_required_flag";
/// Name of the hidden command the completion scripts call for candidates.
inline constexpr std::string_view kCompleteRequestCommand = "__complete";

/// Run functions and persistent pre-run hooks get the selected command and
/// its positional arguments.
using RunFunc = std::function<base::Status(Command&, const std::vector<std::string>&)>;
/// Checks the positional arguments of the selected command.
using ArgsValidator = std::function<base::Status(Command&, const std::vector<std::string>&)>;
/// Produces a usage or help text for a command.
using TextFunc = std::function<std::string(Command&)>;

/// Fails with "accepts N arg(s), received M" unless exactly `n` arguments.
ArgsValidator ExactArgs(int n);
/// Fails with "unknown command \"X\" for \"PATH\"" when any argument is given.
ArgsValidator NoArgs();
/// Accepts anything (and so keeps the root from rejecting unknown words).
ArgsValidator ArbitraryArgs();

/// A node of the command tree. Plain attributes are public fields; the tree
/// (parent, children, help-command reference) and the flag sets are managed
/// through methods. A parent owns its children.
class Command {
 public:
  Command() = default;
  explicit Command(std::string use_line) : use(std::move(use_line)) {}
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  ~Command();

  // ---- Attributes ----
  /// "name [args]": the first word is the command's name.
  std::string use;
  std::vector<std::string> aliases;
  std::string short_desc;
  std::string long_desc;
  std::string example;
  std::map<std::string, std::string> annotations;
  bool hidden = false;
  /// Non-empty: the command is deprecated; using it prints a notice with
  /// this text.
  std::string deprecated;
  /// No usage text after an error (on the root: for every command).
  bool silence_usage = false;
  /// No "Error: ..." line (on the root: for every command).
  bool silence_errors = false;
  /// Generated pages carry no generator-and-date footer.
  bool disable_autogen_tag = false;
  /// The completion command added to this root is hidden.
  bool hidden_default_completion = false;
  /// The command gets its words unparsed (flags included) as arguments.
  bool disable_flag_parsing = false;
  /// Null: the command is not runnable (selecting it shows its help).
  RunFunc run;
  /// Runs before the command and every descendant selected (the nearest
  /// one along the path only).
  RunFunc persistent_pre_run;
  /// Null: no check, except that the root with children rejects unknown
  /// words.
  ArgsValidator args;
  /// Candidates for the command's next positional word in shell
  /// completion; null: none of its own (the shell offers files).
  CompletionFunc complete_args;
  /// Null: the nearest ancestor's, else the built-in usage text.
  TextFunc usage_func;
  /// Null: the nearest ancestor's, else the built-in help (description and
  /// usage).
  TextFunc help_func;

  /// A new command with this one's attributes, streams and flag definitions
  /// (own local and persistent ones, as copies; bound flags stay bound to
  /// the same variables) but without children, parent or help-command
  /// reference.
  std::unique_ptr<Command> CloneShallow() const;

  // ---- Tree ----
  /// Takes ownership of `child`, sets its parent, records the longest name
  /// and command path. Returns the child.
  Command* AddCommand(std::unique_ptr<Command> child);
  void AddCommands(std::vector<std::unique_ptr<Command>> children);
  /// Detaches `child` and gives it back; null when it is not a child.
  std::unique_ptr<Command> RemoveCommand(Command* child);
  /// Children in the order they were added.
  std::vector<Command*> Commands() const;
  /// Children in name (byte) order.
  std::vector<Command*> ChildrenSorted() const;
  bool HasSubCommands() const { return !children_.empty(); }
  Command* Parent() const { return parent_; }
  bool HasParent() const { return parent_ != nullptr; }
  Command* Root();
  /// The child that acts as this command's help command, or null. Only
  /// compared, never dereferenced unless it is still a child.
  Command* HelpCommand() const { return help_command_; }
  void SetHelpCommand(Command* child) { help_command_ = child; }
  /// Longest name, use line and command path among all children (hidden,
  /// help and completion included), recorded when children are added or
  /// removed.
  size_t MaxChildNameLen() const { return max_child_name_len_; }
  size_t MaxChildUseLen() const { return max_child_use_len_; }
  size_t MaxChildCommandPathLen() const { return max_child_path_len_; }

  // ---- Names ----
  /// First word of the use line.
  std::string Name() const;
  /// The display-name annotation when present, else Name().
  std::string DisplayName() const;
  bool HasAlias(std::string_view s) const;
  /// Ancestors' names and this one's, joined by blanks; the root by its
  /// display name.
  std::string CommandPath() const;
  /// Parent's command path, a blank and the use line (name replaced by the
  /// display name), plus " [flags]" when there are visible flags and the
  /// line holds no "[flags]".
  std::string UseLine();

  // ---- Predicates ----
  bool Runnable() const { return static_cast<bool>(run); }
  bool HasExample() const { return !example.empty(); }
  /// Not hidden, not deprecated, not the parent's help command, and
  /// runnable or with an available child.
  bool IsAvailableCommand() const;
  bool HasAvailableSubCommands() const;
  /// Not runnable, not deprecated, not hidden, every child a help topic too.
  bool IsAdditionalHelpTopicCommand() const;
  bool HasHelpSubCommands() const;
  bool HasAvailableFlags();
  bool HasAvailableLocalFlags();
  bool HasAvailableInheritedFlags();
  bool HasAvailablePersistentFlags() const { return pflags_.HasAvailableFlags(); }

  // ---- Flags ----
  /// The full set: flags defined here (local and persistent) and the
  /// persistent flags of the ancestors not shadowed by one of the same name.
  /// Defining a flag on it makes a local (non-persistent) flag.
  FlagSet& Flags();
  /// Flags defined here that the descendants inherit.
  FlagSet& PersistentFlags() { return pflags_; }
  /// Flags defined on this command, persistent ones included.
  FlagSet LocalFlags();
  /// Persistent flags of the ancestors (nearest wins) minus those whose
  /// names are defined locally.
  FlagSet InheritedFlags();
  /// Marks a flag of the full set required: "required flag(s) ... not set"
  /// when a run leaves it unset. Error when there is no such flag.
  base::Status MarkFlagRequired(std::string_view name);
  /// Parses `args` with the full set.
  base::Status ParseFlags(const std::vector<std::string>& args);

  // ---- Streams ----
  /// Null resets to the parent's (the root's default: standard streams).
  void SetOut(std::ostream* out) { out_ = out; }
  void SetErr(std::ostream* err) { err_ = err; }
  std::ostream& OutOrStdout() const;
  std::ostream& ErrOrStderr() const;
  /// Writes to OutOrStdout().
  void Print(std::string_view text) const;
  void Println(std::string_view text) const;

  // ---- Help and usage ----
  /// This command's usage text (its usage_func, the nearest ancestor's, or
  /// the built-in one).
  std::string UsageString();
  /// This command's help text (its help_func, the nearest ancestor's, or the
  /// built-in one: long, else short, description trimmed at the right, a
  /// blank line when not empty, then the usage text when the command is
  /// runnable or has children).
  std::string HelpString();
  /// Writes HelpString() to OutOrStdout().
  void Help();
  /// Writes UsageString() to ErrOrStderr().
  void Usage();
  /// Adds the local "-h/--help" flag ("help for NAME") unless defined.
  void InitDefaultHelpFlag();
  /// On a command with children: adds the help command (or moves the
  /// existing one to the end) and sets the help-command reference.
  void InitDefaultHelpCmd();
  /// On a command with children and no "completion" child: adds the
  /// completion command with its shell children.
  void InitDefaultCompletionCmd();

  // ---- Look-up and execution ----
  struct FindResult {
    Command* command;
    std::vector<std::string> args;  ///< The words left after the names.
  };
  /// Walks names and aliases from this command along the non-flag words.
  /// Error: the root with children and no validator got a word it does not
  /// know ("unknown command \"X\" for \"PATH\"" and suggestions).
  base::Result<FindResult> Find(const std::vector<std::string>& words);
  /// Indices of the words before any "--" that are neither flags nor
  /// values of flags of the full set.
  std::vector<size_t> PositionalIndices(const std::vector<std::string>& words);
  /// Names of available children similar to `typed` (Levenshtein distance
  /// up to 2 ignoring case, or a prefix), in the order they were added.
  std::vector<std::string> SuggestionsFor(std::string_view typed) const;
  /// Runs the tree from the root with `args` (without the program name):
  /// selects the command, parses flags, shows help or runs validator,
  /// nearest persistent pre-run hook, required-flag check and run function.
  /// Errors are reported on the error stream and returned.
  base::Status Execute(const std::vector<std::string>& args);
  /// The command the last Execute selected (null before any run or after a
  /// look-up error).
  Command* ExecutedCommand() const { return executed_; }

 private:
  void RecomputeChildLengths();
  FlagSet ParentsPersistentFlags() const;
  void MergePersistentFlags();
  /// Runs this selected command; sets *show_help instead when help is due.
  base::Status RunSelected(const std::vector<std::string>& words, bool* show_help);
  Command* FindChild(std::string_view word) const;
  base::Status ValidateRequiredFlags();

  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  Command* help_command_ = nullptr;
  size_t max_child_name_len_ = 0;
  size_t max_child_use_len_ = 0;
  size_t max_child_path_len_ = 0;

  FlagSet flags_;
  FlagSet pflags_;
  /// Flags that MergePersistentFlags put into flags_ (not defined there).
  std::vector<std::shared_ptr<Flag>> merged_;

  std::ostream* out_ = nullptr;
  std::ostream* err_ = nullptr;
  Command* executed_ = nullptr;
};

}  // namespace cli

#endif  // OBJECTSTORE_CLI_COMMAND_H_
