/*
 * Parses a YAML word list into four vocabularies and compares the names in a command tree with
 * them. NewCommandLinter parses the document and hands the words to a runner. Its Run takes each
 * check through Init and then Execute and gathers the findings, which Output prints. The checks
 * are process-wide objects that copy the words in Init, so Init has to come before every Execute.
 * Both checks start from the parent of the configured command, and without a parent they find
 * nothing.
 */
#include "plugin/lint/linter.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <utility>

#include "base/yaml.h"
#include "cli/command.h"
#include "component/output_writer.h"

namespace plugin::lint {
namespace {

// Only the presence of this key counts, not its value. On the subject command it turns off the
// term check alone; its flags are still checked.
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

/// One list of words: null for none, else a sequence of scalars (their text).
base::Result<std::vector<std::string>> ReadList(const std::string& key,
                                                const base::yaml::Node& node) {
  std::vector<std::string> words;
  // A key with no value (`verbs:`) counts as an empty list, not as an error.
  if (node.kind == base::yaml::Kind::kNull) return words;
  if (node.kind == base::yaml::Kind::kSequence) {
    for (const base::yaml::Node* item : node.items) {
      if (!item->IsScalar()) break;
      words.push_back(item->text);
    }
    // A non-scalar item ends the loop early, so the sizes differ: `[get, [list], set]` gives 1
    // word for 3 items and falls through to the error. An empty sequence passes as 0 == 0.
    if (words.size() == node.items.size()) return words;
  }
  return base::Errorf("yaml: {} is not a list of words", key);
}

void Merge(Results& into, const Results& from) {
  for (const auto& [use, messages] : from) {
    // Both checks may report under the same use line; appending keeps the earlier check's messages
    // ahead of the later one's.
    auto& list = into[use];
    list.insert(list.end(), messages.begin(), messages.end());
  }
}

}  // namespace

void CommandTermLint::Init(const CommandLintConfig& config) {
  cmd_ = config.cmd ? config.cmd->Parent() : nullptr;
  // Without a word list the vocabulary is empty, so every term examined is reported.
  nouns_ = config.terms ? config.terms->nouns : std::vector<std::string>{};
  verbs_ = config.terms ? config.terms->verbs : std::vector<std::string>{};
}

Results CommandTermLint::Execute() {
  Results results;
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
    // Filed under the subject's use line, not the child's, so one table key holds all term
    // findings.
    results[cmd_->use].push_back("unknown subcommand term " + term + ", expected standard term");
  }
  return results;
}

void FlagNameLint::Init(const CommandLintConfig& config) {
  cmd_ = config.cmd ? config.cmd->Parent() : nullptr;
  cmd_flags_ = config.terms ? config.terms->cmd_flags : std::vector<std::string>{};
  global_flags_ = config.terms ? config.terms->global_flags : std::vector<std::string>{};
  // The instance outlives a single run; without this, findings of an earlier run would be returned
  // again.
  results_.clear();
}

Results FlagNameLint::Execute() {
  if (cmd_ != nullptr) CheckFlags(*cmd_);
  return results_;
}

void FlagNameLint::CheckFlags(cli::Command& cmd) {
  if (cmd.use == "lint") return;
  for (cli::Flag* flag : cmd.Flags().SortedFlags()) {
    // A flag that is also persistent is left to the second loop, which holds it to the global
    // words instead.
    if (cmd.PersistentFlags().Lookup(flag->name()) != nullptr) continue;
    if (flag->annotations.count(std::string(kNoLintAnnotation)) > 0) continue;
    if (Contains(cmd_flags_, flag->name())) continue;
    results_[cmd.use].push_back("unexpected flag " + flag->name() + ", expected standard flag");
  }
  // No annotation is consulted here: "no-lint" does not exempt a persistent flag.
  for (cli::Flag* flag : cmd.PersistentFlags().SortedFlags()) {
    if (Contains(global_flags_, flag->name())) continue;
    results_[cmd.use].push_back("unexpected global flag " + flag->name() +
                                ", expected standard flag");
  }
  for (cli::Command* child : cmd.ChildrenSorted()) {
    if (child->Flags().HasFlags() || child->PersistentFlags().HasFlags()) CheckFlags(*child);
  }
}

const std::vector<CommandLint*>& CommandLints() {
  static CommandTermLint terms;
  static FlagNameLint flags;
  static const std::vector<CommandLint*> lints = {&terms, &flags};
  return lints;
}

base::Result<StandardWords> ParseWords(std::string_view document) {
  base::Result<base::yaml::Document> doc = base::yaml::Parse(document);
  if (!doc.ok()) return doc.error();
  StandardWords terms;
  const base::yaml::Node* root = doc->root();
  // An empty document is valid and yields four empty lists.
  if (root == nullptr || root->kind == base::yaml::Kind::kNull) return terms;
  if (root->kind != base::yaml::Kind::kMapping) {
    return base::Error("the word list is not a mapping of word lists");
  }
  auto members = base::yaml::Members(*root);
  if (!members.ok()) return members.error();
  const std::pair<const char*, std::vector<std::string>*> lists[] = {
      {"nouns", &terms.nouns},
      {"verbs", &terms.verbs},
      {"global-flags", &terms.global_flags},
      {"command-flags", &terms.cmd_flags}};
  // Keys other than the four names are ignored, and a list whose key is absent stays empty.
  for (const auto& [key, node] : *members) {
    for (const auto& [name, into] : lists) {
      if (key != name) continue;
      base::Result<std::vector<std::string>> words = ReadList(key, *node);
      if (!words.ok()) return words.error();
      *into = std::move(*words);
    }
  }
  return terms;
}

// config_ points at this object's own terms_, so the runner must stay where it was built; a copied
// or moved one would still refer to the source's words.
CommandLintRunner::CommandLintRunner(StandardWords terms, cli::Command* cmd)
    : terms_(std::move(terms)), config_{&terms_, cmd} {}

bool CommandLintRunner::Run() {
  bool clean = true;
  for (CommandLint* lint : CommandLints()) {
    lint->Init(config_);
    const Results found = lint->Execute();
    // Findings are added to results_, which is not cleared, so a second Run on the same runner
    // appends to the first one's.
    Merge(results_, found);
    if (!found.empty()) clean = false;
  }
  return clean;
}

void CommandLintRunner::Output() {
  auto table = component::NewOutputWriterWithOptions(
      config_.cmd->OutOrStdout(), component::kTableOutputType, {}, {"command", "lint"});
  // The map orders rows by use line; messages under one use line keep the order in which they were
  // found.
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
    // Parsing is the only step that can fail here, and `cmd` must not be null when it does.
    cmd->ErrOrStderr() << "Unmarshal: " << terms.error().message();
    return terms.error();
  }
  return std::make_unique<CommandLintRunner>(std::move(terms.value()), cmd);
}

}  // namespace plugin::lint
