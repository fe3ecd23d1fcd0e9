#include "plugin/lint/lint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "plugin/lint/linter.h"
#include "plugin/lint/word_list.h"
#include "test_tree.h"

namespace plugin::lint {
namespace {

/// Redirects the process's standard output stream for one scope.
class CaptureStdout {
 public:
  // rdbuf installs the new buffer and returns the previous one, so a single initialiser both
  // redirects and remembers.
  CaptureStdout() : old_(std::cout.rdbuf(buf_.rdbuf())) {}
  // The destructor body runs before the members are destroyed, so std::cout is off buf_ by the
  // time that buffer goes away.
  ~CaptureStdout() { std::cout.rdbuf(old_); }
  std::string str() const { return buf_.str(); }

 private:
  // Must stay declared before old_: members are initialised in declaration order, and the
  // initialiser of old_ already uses this stream's buffer.
  std::ostringstream buf_;
  // Borrowed from std::cout, to be put back and not deleted.
  std::streambuf* old_;
};

bool Has(const std::vector<std::string>& words, const std::string& w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

TEST(WordListTest, EmbeddedDocumentHasTheFourListsOfTheRightSizes) {
  const std::string_view doc = WordList();
  // Counts bytes, so even a change of spacing in the embedded text shows up here, while the four
  // counts below move only when entries are added or removed.
  EXPECT_EQ(doc.size(), 6655u);
  EXPECT_TRUE(doc.starts_with("---\n"));
  auto terms = ParseWords(doc);
  ASSERT_TRUE(terms.ok()) << terms.error().message();
  EXPECT_EQ(terms->nouns.size(), 122u);
  EXPECT_EQ(terms->verbs.size(), 46u);
  EXPECT_EQ(terms->global_flags.size(), 17u);
  EXPECT_EQ(terms->cmd_flags.size(), 229u);
}

TEST(WordListTest, MembershipsOfTheVocabulary) {
  auto terms = ParseWords(WordList());
  ASSERT_TRUE(terms.ok());
  const struct {
    // Points into terms, which therefore has to outlive the table.
    const std::vector<std::string>* list;
    std::string name;
    std::vector<std::string> in;
    // Words that must be absent. The plugin's own terms are kept out of both nouns and verbs,
    // which is why linting its tree further down reports them.
    std::vector<std::string> out;
  } cases[] = {
      {&terms->nouns,
       "nouns",
       {"account", "cluster", "credential", "plugin", "post-install", "info", "completion"},
       {"objectstore", "instance", "internal", "service"}},
      {&terms->verbs,
       "verbs",
       {"create", "delete", "describe", "get", "list", "version", "generate-docs"},
       {"objectstore", "instance", "internal", "service"}},
      {&terms->global_flags,
       "global-flags",
       {"help", "kubeconfig", "output-format", "verbose", "yes"},
       {}},
      {&terms->cmd_flags,
       "command-flags",
       {"all", "docs-dir", "dry-run", "file", "force", "output", "user", "yes", "verbose",
        "version", "cert-file", "key-file", "tenant", "insecure-skip-tls-verify", "no-descriptions",
        "help"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& w : c.in) EXPECT_TRUE(Has(*c.list, w)) << w;
    for (const auto& w : c.out) EXPECT_FALSE(Has(*c.list, w)) << w;
    // Beyond the samples, each entry of the list is checked for form: it occurs once, is not
    // empty, and holds just letters, digits and hyphens.
    for (const auto& w : *c.list) {
      EXPECT_EQ(std::count(c.list->begin(), c.list->end(), w), 1) << "duplicate " << w;
      EXPECT_FALSE(w.empty());
      // Taking unsigned char matters, because isalnum has undefined behaviour for negative values,
      // which a plain char may hold.
      EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](unsigned char ch) {
        return std::isalnum(ch) || ch == '-';
      })) << w;
      // The name doubles as a switch here, not just as a trace label: command flags may contain
      // capitals, the other three lists may not.
      if (c.name != "command-flags") {
        EXPECT_TRUE(std::none_of(w.begin(), w.end(), [](unsigned char ch) {
          return std::isupper(ch);
        })) << w;
      }
    }
  }
}

TEST(WordListTest, MissingKeysGiveEmptyListsAndBadDocumentsFail) {
  const struct {
    std::string doc;
    bool ok;
    std::string error;
  } cases[] = {
      {"---\nverbs:\n  - get\n", true, ""},
      {"", true, ""},
      {"nouns: [a", false, "yaml: line 1: did not find expected ',' or ']'"},
      {"nouns: x", false, "yaml: nouns is not a list of words"},
      {"verbs: [get, [x]]", false, "yaml: verbs is not a list of words"},
      {"nouns: 'a", false, "yaml: found unexpected end of stream"},
      {"- a\n- b\n", false, "the word list is not a mapping of word lists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    auto terms = ParseWords(c.doc);
    ASSERT_EQ(terms.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(terms.error().message(), c.error);
    }
  }
}

TEST(LintCommandTest, Attributes) {
  auto cmd = NewLintCommand();
  EXPECT_EQ(cmd->use, "lint");
  EXPECT_FALSE(cmd->short_desc.empty());
  EXPECT_EQ(cmd->long_desc,
            "Lint this command's full flag and cmd tree. The cmd or flag will be skipped when "
            "annotated with 'no-lint'");
  EXPECT_TRUE(cmd->hidden);
  // The effect shows in the next test, where a failed lint leaves a single error line and no usage
  // text.
  EXPECT_TRUE(cmd->silence_usage);
  EXPECT_TRUE(cmd->Runnable());
}

TEST(LintCommandTest, ThisPluginsTreeReportsItsOwnTerms) {
  auto t = testing::NewTestPlugin();
  CaptureStdout stdout_capture;
  // Goes through the whole plugin, so one call exercises three sinks: the table on the output
  // stream, the dashes on std::cout and the error line on the error stream.
  base::Status status = t->Run({"lint"});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), "command lint failed");
  // Each column is padded to its widest cell, so "command" gets four spaces to match the eleven
  // letters of "objectstore". Findings about subcommand terms stand under the parent, here the
  // root.
  EXPECT_EQ(
      t->out.str(),
      "\t\tcommand    \t\t\t\tlint                                                      \t\t\n"
      "\t\tobjectstore\t\t\t\tunknown top-level term objectstore, expected standard noun\t\t\n"
      "\t\tobjectstore\t\t\t\tunknown subcommand term instance, expected standard term  \t\t\n"
      "\t\tobjectstore\t\t\t\tunknown subcommand term internal, expected standard term  \t\t\n"
      "\t\tobjectstore\t\t\t\tunknown subcommand term service, expected standard term   \t\t\n");
  EXPECT_EQ(stdout_capture.str(), "---\n");
  EXPECT_EQ(t->err.str(), "Error: command lint failed\n");
}

TEST(LintCommandTest, UnparseableWordListIsReportedOnTheErrorStream) {
  cli::Command root("cluster");
  std::ostringstream err;
  root.SetErr(&err);
  cli::Command* lint = root.AddCommand(NewLintCommand());
  auto runner = NewCommandLinter(lint, "nouns: [a");
  ASSERT_FALSE(runner.ok());
  EXPECT_EQ(runner.error().message(), "yaml: line 1: did not find expected ',' or ']'");
  EXPECT_EQ(err.str(), "Unmarshal: yaml: line 1: did not find expected ',' or ']'");
}

/// A small tree: root "cluster" (a noun) with the lint command, built by each case.
struct Tree {
  std::unique_ptr<cli::Command> root = std::make_unique<cli::Command>("cluster");
  // Owned by root, like each command added to it; valid as long as root is.
  cli::Command* lint = nullptr;
  std::ostringstream out;

  Tree() {
    // Hands over the address of a member, so a Tree has to stay where it was built; the build
    // functions take it by reference.
    root->SetOut(&out);
    lint = root->AddCommand(NewLintCommand());
  }
  // The parent takes ownership and the raw pointer comes back, so calls can be nested or have
  // flags chained onto them.
  cli::Command* Add(cli::Command* parent, const std::string& use) {
    auto child = std::make_unique<cli::Command>(use);
    child->run = testing::Succeed();
    return parent->AddCommand(std::move(child));
  }
  // Builds a new linter on each call, so findings from an earlier call cannot carry over. The
  // results are returned by value because the linter dies at the end of the function.
  Results Lint() {
    auto runner = NewCommandLinter(lint);
    // EXPECT and not ASSERT: a failing ASSERT executes a bare return, which does not compile in a
    // function that returns a value.
    EXPECT_TRUE(runner.ok());
    const bool clean = (*runner)->Run();
    // Ties the two ways of reporting together: Run must return true exactly when there are no
    // findings.
    EXPECT_EQ(clean, (*runner)->results().empty());
    return (*runner)->results();
  }
};

TEST(LinterTest, FindingsOfSmallTrees) {
  const struct {
    std::string name;
    // Alters a fresh tree that already holds the root "cluster" and the lint command, so a row
    // states just what differs from that.
    std::function<void(Tree&)> build;
    Results want;
  } cases[] = {
      {"clean tree",
       [](Tree& t) {
         t.Add(t.root.get(), "get")->Flags().String("output", 'o', "", "");
         t.root->PersistentFlags().Bool("verbose", cli::kNoShorthand, false, "");
       },
       {}},
      {"root term not a noun",
       [](Tree& t) { t.root->use = "widgetry [flags]"; },
       {{"widgetry [flags]", {"unknown top-level term widgetry, expected standard noun"}}}},
      {"verbs are no top-level terms",
       [](Tree& t) { t.root->use = "create"; },
       {{"create", {"unknown top-level term create, expected standard noun"}}}},
      {"children by name order, reported under the parent's use line",
       [](Tree& t) {
         // The children are added out of order to show sorting by name. "Describe" comes before
         // "zap" and is reported although the verb "describe" is in the vocabulary, so the lookup
         // minds case. The message names the first word of the use line, "zap", without NAME.
         t.Add(t.root.get(), "zap NAME");
         t.Add(t.root.get(), "list");
         t.Add(t.root.get(), "Describe");
         t.Add(t.root.get(), "help [command]");
         t.Add(t.root.get(), "account");
       },
       {{"cluster",
         {"unknown subcommand term Describe, expected standard term",
          "unknown subcommand term zap, expected standard term"}}}},
      {"grandchildren terms are not examined",
       [](Tree& t) { t.Add(t.Add(t.root.get(), "account"), "frobnicate"); },
       {}},
      {"child annotations are not consulted",
       [](Tree& t) { t.Add(t.root.get(), "frob")->annotations["no-lint"] = "true"; },
       {{"cluster", {"unknown subcommand term frob, expected standard term"}}}},
      {"empty use line is the empty term",
       [](Tree& t) { t.Add(t.root.get(), ""); },
       {{"cluster", {"unknown subcommand term , expected standard term"}}}},
      {"no-lint root skips terms but not flags",
       [](Tree& t) {
         t.root->use = "widgetry";
         // The value is empty, so it is the presence of the key that counts. It silences the
         // root's own term and that of "frob", but not the unknown flag.
         t.root->annotations["no-lint"] = "";
         t.Add(t.root.get(), "frob");
         t.root->Flags().Bool("bogus", cli::kNoShorthand, false, "");
       },
       {{"widgetry", {"unexpected flag bogus, expected standard flag"}}}},
      {"terms come before flags under one use line",
       [](Tree& t) {
         t.Add(t.root.get(), "frob");
         t.root->Flags().Bool("bogus", cli::kNoShorthand, false, "");
       },
       {{"cluster",
         {"unknown subcommand term frob, expected standard term",
          "unexpected flag bogus, expected standard flag"}}}},
      {"no-lint flag skipped, no-lint persistent flag still reported",
       [](Tree& t) {
         // The same annotation on two kinds of flag: the local one is skipped, the persistent one
         // is still reported, and as a global flag.
         t.root->Flags().Bool("quietly", cli::kNoShorthand, false, "").annotations["no-lint"] = {};
         t.root->PersistentFlags()
             .Bool("loudly", cli::kNoShorthand, false, "")
             .annotations["no-lint"] = {};
       },
       {{"cluster", {"unexpected global flag loudly, expected standard flag"}}}},
      {"three unknown flags of a child, each once",
       [](Tree& t) {
         // Added as zeta, alpha, mid and reported by name as alpha, mid, zeta. "dry-run" is in the
         // vocabulary and passes.
         cli::Command* create = t.Add(t.root.get(), "create NAME");
         create->Flags().Bool("zeta", cli::kNoShorthand, false, "");
         create->Flags().String("alpha", 'a', "", "");
         create->Flags().Int32("mid", cli::kNoShorthand, 0, "");
         create->Flags().Bool("dry-run", cli::kNoShorthand, false, "");
       },
       {{"create NAME",
         {"unexpected flag alpha, expected standard flag",
          "unexpected flag mid, expected standard flag",
          "unexpected flag zeta, expected standard flag"}}}},
      {"a child without flags is not entered",
       [](Tree& t) {
         // This command has no flags, so the walk stops at it and the unknown flag on its child
         // "get" goes unreported.
         cli::Command* account = t.Add(t.root.get(), "account");
         t.Add(account, "get")->Flags().Bool("bogus", cli::kNoShorthand, false, "");
       },
       {}},
      {"inherited persistent flags are command flags below their owner",
       [](Tree& t) {
         cli::Command* account = t.Add(t.root.get(), "account");
         // Persistent flags are enough for the walk to enter this command, unlike the flagless one
         // in the row before. "shade" is then found twice: as a global flag on its owner and as a
         // plain flag on "get", which inherits it. "region" passes in both roles.
         account->PersistentFlags().String("region", cli::kNoShorthand, "", "");
         account->PersistentFlags().String("shade", cli::kNoShorthand, "", "");
         t.Add(account, "get");
       },
       {{"account", {"unexpected global flag shade, expected standard flag"}},
        {"get", {"unexpected flag shade, expected standard flag"}}}},
      {"the lint command's subtree is passed over",
       [](Tree& t) {
         // Neither the lint command's own flags nor its children are examined, so both unknown
         // flags and the term "frob" stay out of the findings.
         t.lint->Flags().Bool("bogus", cli::kNoShorthand, false, "");
         t.Add(t.lint, "frob")->Flags().Bool("bogus", cli::kNoShorthand, false, "");
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, so the changes of one build function do not reach the next.
    Tree tree;
    c.build(tree);
    EXPECT_EQ(tree.Lint(), c.want);
  }
}

// Each call uses its own linter on the same tree, so equal results show that linting does not
// alter the tree in a way that adds or repeats findings.
TEST(LinterTest, RunningTwiceGivesTheSameFindings) {
  Tree tree;
  tree.root->Flags().Bool("bogus", cli::kNoShorthand, false, "");
  const Results want = {{"cluster", {"unexpected flag bogus, expected standard flag"}}};
  EXPECT_EQ(tree.Lint(), want);
  EXPECT_EQ(tree.Lint(), want);
}

TEST(LinterTest, OutputIsATableOnTheCommandOutputThenDashes) {
  Tree tree;
  tree.root->use = "widgetry";
  // Yields two findings under different use lines: the flag "x" under "frob" itself, the term
  // "frob" under its parent "widgetry".
  tree.Add(tree.root.get(), "frob")->Flags().Bool("x", cli::kNoShorthand, false, "");
  auto runner = NewCommandLinter(tree.lint);
  ASSERT_TRUE(runner.ok());
  // Has to come before Output, which prints the findings gathered here.
  EXPECT_FALSE((*runner)->Run());
  CaptureStdout stdout_capture;
  (*runner)->Output();
  EXPECT_EQ(tree.out.str(),
            "\t\tcommand \t\t\t\tlint                                                   \t\t\n"
            "\t\tfrob    \t\t\t\tunexpected flag x, expected standard flag              \t\t\n"
            "\t\twidgetry\t\t\t\tunknown top-level term widgetry, expected standard noun\t\t\n"
            "\t\twidgetry\t\t\t\tunknown subcommand term frob, expected standard term   \t\t\n");
  EXPECT_EQ(stdout_capture.str(), "---\n");
}

// With nothing found, the command succeeds and writes nothing: no table heading, and not even the
// closing dashes that Output puts on std::cout.
TEST(LinterTest, CleanTreeRunsSilentlyThroughTheCommand) {
  Tree tree;
  std::ostringstream err;
  tree.root->SetErr(&err);
  tree.Add(tree.root.get(), "get");
  CaptureStdout stdout_capture;
  base::Status status = tree.root->Execute({"lint"});
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(tree.out.str(), "");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(stdout_capture.str(), "");
}

}  // namespace
}  // namespace plugin::lint
