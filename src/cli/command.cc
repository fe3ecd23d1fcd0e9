/*
 * Builds a tree of commands and runs the one that a list of words selects. Execute works from the
 * root: it puts in the help and completion commands, lets Find walk names and aliases down the
 * tree, and gives the words left over to RunSelected, which parses flags, checks arguments and
 * calls the run function. Flag look-ups pass through Flags(), which first refreshes the persistent
 * flags merged into flags_. Streams, usage texts and help texts are found by climbing parent_
 * until a node has one set.
 */
#include "cli/command.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "base/text_format.h"
#include "cli/completion.h"
#include "cli/default_usage.h"
#include "cli/help_command.h"

namespace cli {

// With n = 2 and three words the error reads "accepts 2 arg(s), received 3". The count is captured
// by value, so the validator can outlive this call.
ArgsValidator ExactArgs(int n) {
  return [n](Command&, const std::vector<std::string>& args) -> base::Status {
    if (static_cast<int>(args.size()) != n) {
      return base::Errorf("accepts {} arg(s), received {}", n, args.size());
    }
    return base::Ok();
  };
}

// Names only the first surplus word: "x" given to "tool list" is reported as an unknown command
// for that path.
ArgsValidator NoArgs() {
  return [](Command& c, const std::vector<std::string>& args) -> base::Status {
    if (!args.empty()) {
      return base::Error("unknown command " + base::Quote(args[0]) + " for " +
                         base::Quote(c.CommandPath()));
    }
    return base::Ok();
  };
}

// Differs from a null validator, though both accept what they are given: Find rejects unknown
// words at the root only while `args` is null.
ArgsValidator ArbitraryArgs() {
  return [](Command&, const std::vector<std::string>&) { return base::Ok(); };
}

// Destroys the whole subtree through children_, so raw pointers into it end here as well.
Command::~Command() = default;

// Copies attribute by attribute, so a field added to Command must be added here too or clones
// silently lose it.
std::unique_ptr<Command> Command::CloneShallow() const {
  auto copy = std::make_unique<Command>(use);
  copy->aliases = aliases;
  copy->short_desc = short_desc;
  copy->long_desc = long_desc;
  copy->example = example;
  copy->annotations = annotations;
  copy->hidden = hidden;
  copy->deprecated = deprecated;
  copy->silence_usage = silence_usage;
  copy->silence_errors = silence_errors;
  copy->disable_autogen_tag = disable_autogen_tag;
  copy->hidden_default_completion = hidden_default_completion;
  copy->disable_flag_parsing = disable_flag_parsing;
  copy->run = run;
  copy->persistent_pre_run = persistent_pre_run;
  copy->args = args;
  copy->complete_args = complete_args;
  copy->usage_func = usage_func;
  copy->help_func = help_func;
  copy->out_ = out_;
  copy->err_ = err_;
  // Flags merged in from the ancestors belong to them, not to this command.
  for (const auto& f : flags_.All()) {
    // Compares Flag objects, not names. merged_ also holds this command's own persistent flags,
    // which the loop over pflags_ below copies; without the skip they would come back as local
    // flags too.
    bool merged = std::any_of(merged_.begin(), merged_.end(),
                              [&f](const std::shared_ptr<Flag>& m) { return m == f; });
    if (!merged) copy->flags_.AddFlag(std::make_shared<Flag>(*f));
  }
  for (const auto& f : pflags_.All()) copy->pflags_.AddFlag(std::make_shared<Flag>(*f));
  return copy;
}

// ---- Tree ----

Command* Command::AddCommand(std::unique_ptr<Command> child) {
  if (child == nullptr || child.get() == this) return nullptr;
  Command* raw = child.get();
  // Must come before the CommandPath call below, which climbs parent_: "get" under "tool" has to
  // count as "tool get", 8 characters, not 3.
  raw->parent_ = this;
  children_.push_back(std::move(child));
  max_child_name_len_ = std::max(max_child_name_len_, raw->Name().size());
  max_child_use_len_ = std::max(max_child_use_len_, raw->use.size());
  max_child_path_len_ = std::max(max_child_path_len_, raw->CommandPath().size());
  return raw;
}

// Keeps the given order; null entries are passed over by AddCommand.
void Command::AddCommands(std::vector<std::unique_ptr<Command>> children) {
  for (auto& child : children) AddCommand(std::move(child));
}

std::unique_ptr<Command> Command::RemoveCommand(Command* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const std::unique_ptr<Command>& c) { return c.get() == child; });
  if (it == children_.end()) return nullptr;
  // Ownership moves out before the erase, which would otherwise destroy the command the caller is
  // to get back.
  std::unique_ptr<Command> owned = std::move(*it);
  children_.erase(it);
  owned->parent_ = nullptr;
  // A maximum cannot be lowered from the removed child alone, since another child may be just as
  // long, so all of them are measured again.
  RecomputeChildLengths();
  return owned;
}

void Command::RecomputeChildLengths() {
  max_child_name_len_ = 0;
  max_child_use_len_ = 0;
  max_child_path_len_ = 0;
  for (const auto& c : children_) {
    max_child_name_len_ = std::max(max_child_name_len_, c->Name().size());
    max_child_use_len_ = std::max(max_child_use_len_, c->use.size());
    max_child_path_len_ = std::max(max_child_path_len_, c->CommandPath().size());
  }
}

// A snapshot: children added or removed later do not change it, but its pointers last only as long
// as the children do.
std::vector<Command*> Command::Commands() const {
  std::vector<Command*> out;
  out.reserve(children_.size());
  for (const auto& c : children_) out.push_back(c.get());
  return out;
}

std::vector<Command*> Command::ChildrenSorted() const {
  std::vector<Command*> out = Commands();
  // The stable sort leaves children of equal name in the order they were added.
  std::stable_sort(out.begin(), out.end(),
                   [](Command* a, Command* b) { return a->Name() < b->Name(); });
  return out;
}

Command* Command::Root() {
  Command* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return c;
}

// ---- Names ----

std::string Command::Name() const { return use.substr(0, use.find(' ')); }

std::string Command::DisplayName() const {
  // The map's default ordering has no look-up by string_view, hence the temporary string.
  auto it = annotations.find(std::string(kCommandDisplayNameAnnotation));
  return it != annotations.end() ? it->second : Name();
}

bool Command::HasAlias(std::string_view s) const {
  return std::find(aliases.begin(), aliases.end(), s) != aliases.end();
}

// Recursion ends at the root, the only node whose display name is used: a root "tool-cli" shown as
// "tool" gives its child "get" the path "tool get".
std::string Command::CommandPath() const {
  if (parent_ != nullptr) return parent_->CommandPath() + " " + Name();
  return DisplayName();
}

// Example: "get NAME" below "tool" becomes "tool get NAME", and "tool get NAME [flags]" once a
// visible flag exists. Not const, because asking for the flags merges them.
std::string Command::UseLine() {
  std::string line = use;
  std::string name = Name();
  size_t at = line.find(name);
  if (at != std::string::npos) line.replace(at, name.size(), DisplayName());
  if (parent_ != nullptr) line = parent_->CommandPath() + " " + line;
  if (HasAvailableFlags() && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

// ---- Predicates ----

bool Command::IsAvailableCommand() const {
  // Hides the children too as far as listings go: a parent's check stops at this node without
  // looking below it.
  if (!deprecated.empty() || hidden) return false;
  // The help command is told apart by address, not by name, so an ordinary command called "help"
  // still counts.
  if (parent_ != nullptr && parent_->help_command_ == this) return false;
  return Runnable() || HasAvailableSubCommands();
}

bool Command::HasAvailableSubCommands() const {
  return std::any_of(children_.begin(), children_.end(),
                     [](const std::unique_ptr<Command>& c) { return c->IsAvailableCommand(); });
}

// A leaf without a run function is a topic, as all_of holds for no children; a single runnable,
// hidden or deprecated descendant rules the node out.
bool Command::IsAdditionalHelpTopicCommand() const {
  if (Runnable() || !deprecated.empty() || hidden) return false;
  return std::all_of(children_.begin(), children_.end(), [](const std::unique_ptr<Command>& c) {
    return c->IsAdditionalHelpTopicCommand();
  });
}

bool Command::HasHelpSubCommands() const {
  return std::any_of(children_.begin(), children_.end(), [](const std::unique_ptr<Command>& c) {
    return c->IsAdditionalHelpTopicCommand();
  });
}

bool Command::HasAvailableFlags() { return Flags().HasAvailableFlags(); }
bool Command::HasAvailableLocalFlags() { return LocalFlags().HasAvailableFlags(); }
bool Command::HasAvailableInheritedFlags() { return InheritedFlags().HasAvailableFlags(); }

// ---- Flags ----

FlagSet Command::ParentsPersistentFlags() const {
  FlagSet out;
  // Goes from the nearest ancestor upwards, so a nearer flag is put in before a farther one of the
  // same name.
  for (const Command* p = parent_; p != nullptr; p = p->parent_) out.AddFlagSet(p->pflags_);
  return out;
}

// Own persistent flags go in before those of the ancestors and a name already present is passed
// over, so a local flag beats an own persistent one, which beats an inherited one. The Flag
// objects are shared with their owners, not copied.
void Command::MergePersistentFlags() {
  // Rebuilt each time so that a moved command or a flag defined later on an
  // ancestor is reflected.
  for (const auto& m : merged_) flags_.RemoveFlag(m.get());
  merged_.clear();
  auto merge = [this](const FlagSet& set) {
    for (const auto& f : set.All()) {
      if (flags_.Lookup(f->name()) != nullptr) continue;
      flags_.AddFlag(f);
      // Remembered so that the next merge can take it out again and CloneShallow can tell it from
      // a flag defined here.
      merged_.push_back(f);
    }
  };
  merge(pflags_);
  FlagSet parents = ParentsPersistentFlags();
  merge(parents);
}

// The reference is to the member itself, so a later call refreshes the same set in place.
FlagSet& Command::Flags() {
  MergePersistentFlags();
  return flags_;
}

FlagSet Command::LocalFlags() {
  MergePersistentFlags();
  FlagSet parents = ParentsPersistentFlags();
  FlagSet local;
  for (const auto& f : flags_.All()) {
    // Identity decides: a flag that has an ancestor's name but is another object shadows it and
    // counts as local.
    if (parents.LookupShared(f->name()) != f) local.AddFlag(f);
  }
  for (const auto& f : pflags_.All()) {
    if (local.Lookup(f->name()) == nullptr) local.AddFlag(f);
  }
  return local;
}

// If an ancestor has persistent "json" and "debug" and this command defines its own "json", only
// "debug" is left.
FlagSet Command::InheritedFlags() {
  FlagSet local = LocalFlags();
  FlagSet inherited;
  FlagSet parents = ParentsPersistentFlags();
  for (const auto& f : parents.All()) {
    if (local.Lookup(f->name()) == nullptr) inherited.AddFlag(f);
  }
  return inherited;
}

// Works for inherited flags as well; as their objects are shared, the mark then holds for the
// other commands that inherit the flag.
base::Status Command::MarkFlagRequired(std::string_view name) {
  return Flags().SetAnnotation(name, kRequiredFlagAnnotation, {"true"});
}

base::Status Command::ParseFlags(const std::vector<std::string>& args) {
  return Flags().Parse(args);
}

base::Status Command::ValidateRequiredFlags() {
  std::vector<std::string> missing;
  for (Flag* f : Flags().SortedFlags()) {
    auto it = f->annotations.find(std::string(kRequiredFlagAnnotation));
    if (it == f->annotations.end() || it->second.empty() || it->second[0] != "true") continue;
    // Tests whether the flag was set, not what its value is, so a default does not satisfy the
    // requirement.
    if (!f->changed) missing.push_back(f->name());
  }
  if (missing.empty()) return base::Ok();
  std::string names;
  for (size_t i = 0; i < missing.size(); ++i) {
    // Closes one quoted name and opens the next; the message supplies the outer quotes. Missing
    // "a" and "b" give: required flag(s) "a", "b" not set.
    if (i > 0) names += "\", \"";
    names += missing[i];
  }
  return base::Error("required flag(s) \"" + names + "\" not set");
}

// ---- Streams ----

std::ostream& Command::OutOrStdout() const {
  // The nearest stream set wins, so SetOut on the root covers the tree. The error stream is looked
  // up separately below.
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c->out_ != nullptr) return *c->out_;
  }
  return std::cout;
}

std::ostream& Command::ErrOrStderr() const {
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c->err_ != nullptr) return *c->err_;
  }
  return std::cerr;
}

void Command::Print(std::string_view text) const { OutOrStdout() << text; }
void Command::Println(std::string_view text) const { OutOrStdout() << text << '\n'; }

// ---- Help and usage ----

std::string Command::UsageString() {
  for (Command* c = this; c != nullptr; c = c->parent_) {
    // The ancestor's function gets the command that was asked, not the ancestor, so one function
    // on the root can describe the whole tree.
    if (c->usage_func) return c->usage_func(*this);
  }
  return DefaultUsage(*this);
}

std::string Command::HelpString() {
  for (Command* c = this; c != nullptr; c = c->parent_) {
    if (c->help_func) return c->help_func(*this);
  }
  std::string text = long_desc.empty() ? short_desc : long_desc;
  size_t end = text.find_last_not_of(" \t\n\v\f\r");
  // Text of nothing but white space finds no last character and is cleared completely, so no blank
  // lines come before the usage.
  text.erase(end == std::string::npos ? 0 : end + 1);
  if (!text.empty()) text += "\n\n";
  if (Runnable() || HasSubCommands()) text += UsageString();
  return text;
}

void Command::Help() { OutOrStdout() << HelpString(); }

void Command::Usage() { ErrOrStderr() << UsageString(); }

// Can be called again for each run: the child added the first time is found by name. A command of
// the program's own with that name or alias takes precedence.
void Command::InitDefaultCompletionCmd() {
  if (!HasSubCommands()) return;
  for (const auto& c : children_) {
    if (c->Name() == "completion" || c->HasAlias("completion")) return;
  }
  AddCommand(NewCompletionCommand(*this));
}

// ---- Look-up ----

std::vector<size_t> Command::PositionalIndices(const std::vector<std::string>& words) {
  const FlagSet& flags = Flags();
  std::vector<size_t> out;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--") break;
    // A lone "-" and an empty word count as positional.
    if (w.size() < 2 || w[0] != '-') {
      out.push_back(i);
      continue;
    }
    if (w.find('=') != std::string::npos) continue;
    if (w[1] == '-') {
      // A known flag that needs a value takes the next word with it.
      Flag* f = flags.Lookup(std::string_view(w).substr(2));
      // Steps over the value. An unknown flag takes nothing, so the word after it is judged by
      // itself. Passing the end just finishes the loop.
      if (f != nullptr && f->no_opt_default.empty()) ++i;
      continue;
    }
    // Reads a cluster letter by letter up to the first one that needs a value: in "-vn 5" the last
    // letter takes the next word, while in "-n5" the rest of the word is the value.
    for (size_t j = 1; j < w.size(); ++j) {
      Flag* f = flags.ShorthandLookup(w[j]);
      if (f == nullptr) break;
      if (f->no_opt_default.empty()) {
        if (j + 1 == w.size()) ++i;  // "-n value"; otherwise "-nvalue"
        break;
      }
    }
  }
  return out;
}

Command* Command::FindChild(std::string_view word) const {
  for (const auto& c : children_) {
    if (c->Name() == word || c->HasAlias(word)) return c.get();
  }
  return nullptr;
}

base::Result<Command::FindResult> Command::Find(const std::vector<std::string>& words) {
  Command* current = this;
  std::vector<std::string> rest = words;
  while (true) {
    // Worked out anew at each level, because each command knows other flags and so may see other
    // words as flag values.
    std::vector<size_t> positional = current->PositionalIndices(rest);
    if (positional.empty()) break;
    Command* next = current->FindChild(rest[positional[0]]);
    if (next == nullptr) break;
    // Removes only the name and keeps flags typed before it for the selected command to parse:
    // "--ns x get pod" selects "get" with "--ns x pod" left.
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(positional[0]));
    current = next;
  }
  // Applies only to a root without a validator; further down, words left over go to the selected
  // command, whose validator judges them.
  if (!current->args && current->parent_ == nullptr && current->HasSubCommands()) {
    std::vector<size_t> positional = current->PositionalIndices(rest);
    if (!positional.empty()) {
      const std::string& word = rest[positional[0]];
      std::string message =
          "unknown command " + base::Quote(word) + " for " + base::Quote(current->CommandPath());
      std::vector<std::string> suggestions = current->SuggestionsFor(word);
      if (!suggestions.empty()) {
        message += "\n\nDid you mean this?\n";
        for (const std::string& s : suggestions) message += "\t" + s + "\n";
      }
      return base::Error(message);
    }
  }
  return FindResult{current, std::move(rest)};
}

// ---- Execution ----

base::Status Command::Execute(const std::vector<std::string>& args) {
  // Calling this on any node runs the whole tree, so the words are read from the root down.
  if (parent_ != nullptr) return Root()->Execute(args);
  // Both commands must be in the tree before Find, or their names would be unknown words.
  InitDefaultHelpCmd();
  InitDefaultCompletionCmd();

  // The request command exists only while it answers, so that it never
  // shows in help, pages or checks of the tree.
  Command* request = nullptr;
  if (!args.empty() && args[0] == kCompleteRequestCommand) {
    request = AddCommand(NewCompleteRequestCommand());
  }
  // Destroys the request command, so it may run only after the last use of `cmd`, which can be
  // that same command.
  auto drop_request = [this, &request] {
    if (request != nullptr) RemoveCommand(request);
    request = nullptr;
  };

  base::Result<FindResult> found = Find(args);
  if (!found.ok()) {
    executed_ = nullptr;
    drop_request();
    // No command was selected, so only the root's setting can silence this.
    if (!silence_errors) {
      ErrOrStderr() << "Error: " << base::EscapeTerminalText(found.error().message()) << "\n"
                    << "Run '" << CommandPath() << " --help' for usage.\n";
    }
    return found.error();
  }
  Command* cmd = found->command;
  // The request command is gone when Execute returns, so keeping its address would leave a
  // dangling pointer.
  executed_ = cmd == request ? nullptr : cmd;
  bool show_help = false;
  base::Status status = cmd->RunSelected(found->args, &show_help);
  if (status.ok() && show_help) cmd->Help();
  if (!status.ok()) {
    // Looks at the selected command and the root only; a setting on a command between them has no
    // effect.
    if (!cmd->silence_errors && !silence_errors) {
      // Messages carry servers' texts: shown escaped so that they cannot
      // drive the terminal (line feeds and tabs kept for layout).
      ErrOrStderr() << "Error: " << base::EscapeTerminalText(status.error().message()) << "\n";
    }
    if (!cmd->silence_usage && !silence_usage) {
      ErrOrStderr() << cmd->UsageString() << "\n";
    }
  }
  drop_request();
  return status;
}

base::Status Command::RunSelected(const std::vector<std::string>& words, bool* show_help) {
  if (!deprecated.empty()) {
    ErrOrStderr() << "Command " << base::Quote(Name()) << " is deprecated, " << deprecated << "\n";
  }
  // Has to precede parsing, which would otherwise not know "--help".
  InitDefaultHelpFlag();
  std::vector<std::string> positional = words;
  if (!disable_flag_parsing) {
    base::Status parsed = ParseFlags(words);
    if (!parsed.ok()) return parsed;
    positional = flags_.Args();
    // Comes before the validator, so "--help" works without the required arguments. With flag
    // parsing disabled this is skipped and "--help" reaches the run function as a plain word.
    base::Result<bool> help = flags_.GetBool("help");
    if (help.ok() && *help) {
      *show_help = true;
      return base::Ok();
    }
  }
  if (!Runnable()) {
    *show_help = true;
    return base::Ok();
  }
  if (args) {
    base::Status valid = args(*this, positional);
    if (!valid.ok()) return valid;
  }
  // Climbs to the nearest hook and stops there; hooks further up do not run. The hook gets the
  // selected command, not the one that defines it.
  for (Command* p = this; p != nullptr; p = p->parent_) {
    if (!p->persistent_pre_run) continue;
    base::Status hook = p->persistent_pre_run(*this, positional);
    if (!hook.ok()) return hook;
    break;
  }
  // Checked after the hook, so the hook runs even when a required flag is missing.
  base::Status required = ValidateRequiredFlags();
  if (!required.ok()) return required;
  return run(*this, positional);
}

}  // namespace cli
