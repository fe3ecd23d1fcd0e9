/*
 * Parses the word list, runs two checks over the tree of the `lint` command's parent, and gathers
 * their messages by use line. NewCommandLinter parses and builds the runner, Run fills its
 * results, and Output prints them, so Run has to come first. The check objects are shared by the
 * whole process and keep state from Init, so each Execute needs a fresh Init and two runners must
 * not run at once.
 */
#include "plugin/lint/linter.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <utility>

#include "cli/command.h"
#include "component/output_writer.h"

namespace plugin::lint {
namespace {

// Only the presence of this annotation key counts; its value is not read.
constexpr std::string_view kNoLintAnnotation = "no-lint";

bool Contains(const std::vector<std::string>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

/// First word of a use line (split at white space); "" when it has none.
std::string FirstWord(std::string_view use) {
  std::istringstream in{std::string(use)};
  std::string word;
  in >> word;
  return word;
}

// A missing or null key gives an empty list. A value that is not a list of strings throws a YAML
// exception, which ParseWords turns into an error.
std::vector<std::string> ReadList(const YAML::Node& root, const char* key) {
  const YAML::Node node = root[key];
  if (!node || node.IsNull()) return {};
  return node.as<std::vector<std::string>>();
}

// Messages are appended, so findings of both checks for one use line stay together in check order.
// Commands with identical use lines share an entry.
void Merge(Results& into, const Results& from) {
  for (const auto& [use, messages] : from) {
    auto& list = into[use];
    list.insert(list.end(), messages.begin(), messages.end());
  }
}

}  // namespace

void CommandTermLint::Init(const CommandLintConfig& config) {
  cmd_ = config.cmd ? config.cmd->Parent() : nullptr;
  nouns_ = config.terms ? config.terms->nouns : std::vector<std::string>{};
  verbs_ = config.terms ? config.terms->verbs : std::vector<std::string>{};
}

Results CommandTermLint::Execute() {
  Results results;
  // The annotation on the subject also exempts its children, because the return comes before the
  // loop over them.
  if (cmd_ == nullptr || cmd_->annotations.count(std::string(kNoLintAnnotation)) > 0) {
    return results;
  }
  const std::string top = FirstWord(cmd_->use);
  if (!Contains(nouns_, top)) {
    results[cmd_->use].push_back("unknown top-level term " + top + ", expected standard noun");
  }
  for (cli::Command* child : cmd_->ChildrenSorted()) {
    const std::string term = FirstWord(child->use);
    if (term == "lint" || term == "help") continue;
    if (Contains(nouns_, term) || Contains(verbs_, term)) continue;
    // A child's finding is filed under the subject's use line: an unknown child "frob NAME" of
    // "store" is listed under "store", and the message names "frob".
    results[cmd_->use].push_back("unknown subcommand term " + term + ", expected standard term");
  }
  return results;
}

void FlagNameLint::Init(const CommandLintConfig& config) {
  cmd_ = config.cmd ? config.cmd->Parent() : nullptr;
  cmd_flags_ = config.terms ? config.terms->cmd_flags : std::vector<std::string>{};
  global_flags_ = config.terms ? config.terms->global_flags : std::vector<std::string>{};
  // The instance outlives a single run and CheckFlags only appends, so findings of an earlier run
  // would reappear without this.
  results_.clear();
}

Results FlagNameLint::Execute() {
  if (cmd_ != nullptr) CheckFlags(*cmd_);
  return results_;
}

void FlagNameLint::CheckFlags(cli::Command& cmd) {
  if (cmd.use == "lint") return;
  for (cli::Flag* flag : cmd.Flags().SortedFlags()) {
    // A flag that is also registered as persistent is left to the next loop, which tests it
    // against the global words; otherwise it would be judged by both lists.
    if (cmd.PersistentFlags().Lookup(flag->name()) != nullptr) continue;
    if (flag->annotations.count(std::string(kNoLintAnnotation)) > 0) continue;
    if (Contains(cmd_flags_, flag->name())) continue;
    results_[cmd.use].push_back("unexpected flag " + flag->name() + ", expected standard flag");
  }
  for (cli::Flag* flag : cmd.PersistentFlags().SortedFlags()) {
    if (Contains(global_flags_, flag->name())) continue;
    results_[cmd.use].push_back("unexpected global flag " + flag->name() +
                                ", expected standard flag");
  }
  for (cli::Command* child : cmd.ChildrenSorted()) {
    if (child->Flags().HasFlags() || child->PersistentFlags().HasFlags()) CheckFlags(*child);
  }
}

// The pointers refer to function-local statics, so they stay valid after the call and callers must
// not delete them.
const std::vector<CommandLint*>& CommandLints() {
  static CommandTermLint terms;
  static FlagNameLint flags;
  static const std::vector<CommandLint*> lints = {&terms, &flags};
  return lints;
}

base::Result<StandardWords> ParseWords(std::string_view document) {
  try {
    const YAML::Node root = YAML::Load(std::string(document));
    StandardWords terms;
    // An empty document is valid and gives four empty lists, so every term or flag that is not
    // exempt is then reported.
    if (!root || root.IsNull()) return terms;
    if (!root.IsMap()) return base::Error("the word list is not a mapping of word lists");
    terms.nouns = ReadList(root, "nouns");
    terms.verbs = ReadList(root, "verbs");
    terms.global_flags = ReadList(root, "global-flags");
    terms.cmd_flags = ReadList(root, "command-flags");
    return terms;
  } catch (const YAML::Exception& e) {
    // Reached for malformed YAML from Load as well as for failed list conversions in ReadList.
    return base::Error(e.what());
  }
}

// `config_` holds the address of this object's own `terms_`, so a copied or moved runner would
// still point into the original. NewCommandLinter keeps the runner on the heap, where its address
// is stable.
CommandLintRunner::CommandLintRunner(StandardWords terms, cli::Command* cmd)
    : terms_(std::move(terms)), config_{&terms_, cmd} {}

// A check with findings does not stop the loop, so one run reports everything. Results are added
// to those already held, so a second call on the same runner would list each finding twice.
bool CommandLintRunner::Run() {
  bool clean = true;
  for (CommandLint* lint : CommandLints()) {
    lint->Init(config_);
    const Results found = lint->Execute();
    Merge(results_, found);
    if (!found.empty()) clean = false;
  }
  return clean;
}

void CommandLintRunner::Output() {
  auto table = component::NewOutputWriterWithOptions(
      config_.cmd->OutOrStdout(), component::kTableOutputType, {}, {"command", "lint"});
  // Rows follow the map's byte order of use lines, not the order of the tree; each message gets
  // its own row.
  for (const auto& [use, messages] : results_) {
    for (const auto& message : messages) table->AddRow({use, message});
  }
  table->Render();
  std::cout << "---\n";
}

base::Result<std::unique_ptr<CommandLintRunner>> NewCommandLinter(cli::Command* cmd,
                                                                  std::string_view document) {
  auto terms = ParseWords(document);
  if (!terms.ok()) {
    cmd->ErrOrStderr() << "Unmarshal: " << terms.error().message();
    return terms.error();
  }
  return std::make_unique<CommandLintRunner>(std::move(terms.value()), cmd);
}

}  // namespace plugin::lint
