/*
 * Drives the command tree in-process and checks which command an argument list selects, what runs
 * in which order, and the exact text written to each stream. Two of the Execute tests build a
 * Tree, whose hooks and run functions append to a shared log, and compare log, streams and
 * returned status. The order they fix is: select, parse flags, answer help, validate arguments,
 * run the nearest hook, check required flags, run. Other tests call the tree directly to fix how
 * flags are inherited, how names and lengths are recorded, and how help is found.
 */
#include "cli/command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace cli {
namespace {

std::string Join(const std::vector<std::string>& words) {
  std::string out = "[";
  for (size_t i = 0; i < words.size(); ++i) out += (i > 0 ? " " : "") + words[i];
  return out + "]";
}

// A small tree run in-process: every hook and run function appends to
// `log`, so a case can assert what ran and in which order.
struct Tree {
  // Declared before root, so that it is destroyed after it: the commands are given the addresses
  // of both streams, of the bound variables and of this Tree, which must therefore not be moved.
  std::ostringstream out;
  std::ostringstream err;
  std::string log;
  int32_t verbose = 0;
  std::string output;
  std::string id;
  std::string fail_hook;  // non-empty: the group's hook fails with it
  std::unique_ptr<Command> root;

  // Builds one child for each kind of command: runnable, a group with a subcommand, hidden,
  // deprecated, and a help topic. Help and completion are not added here; Execute adds them.
  Tree() {
    root = std::make_unique<Command>("app");
    root->short_desc = "App does things";
    // The trailing blanks are there to be trimmed: the expected help has this sentence, one empty
    // line, then the usage text.
    root->long_desc = "App does things.\n \t\n";
    root->hidden_default_completion = true;
    root->SetOut(&out);
    root->SetErr(&err);
    root->PersistentFlags().Int32Var(&verbose, "verbose", 'v', 0, "log level");
    // Local to the root, so "--root-only get x" fails with an unknown flag: flags are parsed by
    // the selected command, not by the command they follow.
    root->Flags().Bool("root-only", kNoShorthand, false, "only for the root");
    root->persistent_pre_run = Logger("root-hook");

    auto get = std::make_unique<Command>("get NAME");
    get->short_desc = "Get one";
    get->aliases = {"fetch"};
    get->example = "app get x\napp get y";
    get->args = ExactArgs(1);
    // The backquoted word names the value in the usage text, which prints "--output format"
    // instead of a type such as string.
    get->Flags().StringVar(&output, "output", 'o', "", "output `format`");
    get->run = Logger("run get");
    root->AddCommand(std::move(get));

    auto group = std::make_unique<Command>("group");
    group->short_desc = "A group";
    // Replaces the root's hook for what is under group: "group sub --id 7" logs group-hook and no
    // root-hook. The command passed in is the selected one, so the log names sub.
    group->persistent_pre_run = [this](Command& c, const std::vector<std::string>& a) {
      log += "group-hook(" + c.Name() + " " + Join(a) + ");";
      // Wrapped as a Status because the lambda has no declared return type, and both returns must
      // then have the same type.
      if (!fail_hook.empty()) return base::Status(base::Error(fail_hook));
      return base::Ok();
    };
    auto sub = std::make_unique<Command>("sub");
    sub->short_desc = "Sub thing";
    sub->Flags().StringVar(&id, "id", kNoShorthand, "", "the id");
    // Comes after the flag's definition, since marking an unknown name is an error.
    EXPECT_TRUE(sub->MarkFlagRequired("id").ok());
    sub->run = Logger("run sub");
    group->AddCommand(std::move(sub));
    root->AddCommand(std::move(group));

    auto secret = std::make_unique<Command>("secret");
    secret->hidden = true;
    secret->run = Logger("run secret");
    root->AddCommand(std::move(secret));

    auto old = std::make_unique<Command>("old");
    old->short_desc = "Old way";
    old->deprecated = "use get";
    old->run = Logger("run old");
    root->AddCommand(std::move(old));

    auto topic = std::make_unique<Command>("topic");
    // With neither a run function nor children it is listed under "Additional help topics" rather
    // than as a command.
    topic->short_desc = "A help topic";
    root->AddCommand(std::move(topic));
  }

  // Returns a function that logs its label and arguments, as in "run get [x];", and succeeds. The
  // label is captured by value because the function outlives this call.
  RunFunc Logger(std::string what) {
    return [this, what](Command&, const std::vector<std::string>& a) {
      log += what + " " + Join(a) + ";";
      return base::Ok();
    };
  }

  // May be called repeatedly on one Tree, but log, out and err are not cleared, so later checks
  // see the text of earlier runs too.
  base::Status Run(const std::vector<std::string>& args) { return root->Execute(args); }
};

// The root has no run function, so its only use line is "app [command]".
const char kRootUsage[] =
    "Usage:\n"
    "  app [command]\n"
    "\n"
    "Available Commands:\n"
    "  get         Get one\n"
    "  group       A group\n"
    "\n"
    "Flags:\n"
    "  -h, --help            help for app\n"
    "      --root-only       only for the root\n"
    "  -v, --verbose int32   log level\n"
    "\n"
    "Additional help topics:\n"
    "  app topic      A help topic\n"
    "\n"
    "Use \"app [command] --help\" for more information about a command.\n";

// The closing hint about "[command] --help" belongs to commands with subcommands, so it is absent
// here. The example text is printed as given, without indentation.
const char kGetUsage[] =
    "Usage:\n"
    "  app get NAME [flags]\n"
    "\n"
    "Aliases:\n"
    "  get, fetch\n"
    "\n"
    "Examples:\n"
    "app get x\n"
    "app get y\n"
    "\n"
    "Flags:\n"
    "  -h, --help            help for get\n"
    "  -o, --output format   output format\n"
    "\n"
    "Global Flags:\n"
    "  -v, --verbose int32   log level\n";

// Each flag block is aligned on its own: the local flags pad to "--id string", the global ones to
// "--verbose int32". Nothing marks --id as required.
const char kSubUsage[] =
    "Usage:\n"
    "  app group sub [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help        help for sub\n"
    "      --id string   the id\n"
    "\n"
    "Global Flags:\n"
    "  -v, --verbose int32   log level\n";

const char kGroupUsage[] =
    "Usage:\n"
    "  app group [command]\n"
    "\n"
    "Available Commands:\n"
    "  sub         Sub thing\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for group\n"
    "\n"
    "Global Flags:\n"
    "  -v, --verbose int32   log level\n"
    "\n"
    "Use \"app group [command] --help\" for more information about a command.\n";

TEST(Execute, SelectionOrderAndReporting) {
  struct Case {
    std::vector<std::string> args;
    std::string log;
    std::string out;
    std::string err;
    std::string error;  // empty: success
  };
  const std::string root_help = std::string("App does things.\n\n") + kRootUsage;
  const std::string get_help = std::string("Get one\n\n") + kGetUsage;
  const std::string group_help = std::string("A group\n\n") + kGroupUsage;
  // The root did not run, so it has no help flag yet.
  std::string unknown_topic = std::string("Unknown help topic [`nope` `x`]\n") + kRootUsage;
  // The line is 37 characters long with its newline. Cutting it leaves the other rows as they are,
  // since "--verbose int32" is the widest flag with or without it.
  unknown_topic.erase(unknown_topic.find("  -h, --help            help for app\n"), 37);
  // Flag values have to be skipped when the command is looked up: in "-v 3 get x" the 3 belongs to
  // -v, and get is the command. "group sub" without --id shows the order of the last checks: the
  // hook is logged, then the missing flag stops the run function.
  const Case cases[] = {
      {{"get", "x"}, "root-hook [x];run get [x];", "", "", ""},
      {{"fetch", "x"}, "root-hook [x];run get [x];", "", "", ""},
      {{"-v", "3", "get", "x"}, "root-hook [x];run get [x];", "", "", ""},
      {{"get", "--verbose=2", "x", "-o", "json"}, "root-hook [x];run get [x];", "", "", ""},
      {{"secret"}, "root-hook [];run secret [];", "", "", ""},
      {{"group", "sub", "--id", "7"}, "group-hook(sub []);run sub [];", "", "", ""},
      {{"group", "sub", "extra", "--id=1"}, "group-hook(sub [extra]);run sub [extra];", "", "", ""},
      {{"old"}, "root-hook [];run old [];", "", "Command \"old\" is deprecated, use get\n", ""},
      // Help: flag, non-runnable selection, help command.
      {{}, "", root_help, "", ""},
      {{"get", "x", "-h"}, "", get_help, "", ""},
      {{"get", "--help", "--bogus-after-help-is-never-read"},
       "",
       "",
       std::string("Error: unknown flag: --bogus-after-help-is-never-read\n") + kGetUsage + "\n",
       "unknown flag: --bogus-after-help-is-never-read"},
      {{"group"}, "", group_help, "", ""},
      {{"group", "nosuch"}, "", group_help, "", ""},
      // The help command is a command like others: the root's hook runs.
      {{"help", "get"}, "root-hook [get];", get_help, "", ""},
      {{"help", "group", "nosuch"}, "root-hook [group nosuch];", group_help, "", ""},
      {{"help"}, "root-hook [];", root_help, "", ""},
      {{"help", "nope", "x"}, "root-hook [nope x];", "", unknown_topic, ""},
      // Errors after selection: validator before hook, hook before
      // required flags, flags before everything.
      {{"get"},
       "",
       "",
       std::string("Error: accepts 1 arg(s), received 0\n") + kGetUsage + "\n",
       "accepts 1 arg(s), received 0"},
      {{"group", "sub"},
       "group-hook(sub []);",
       "",
       std::string("Error: required flag(s) \"id\" not set\n") + kSubUsage + "\n",
       "required flag(s) \"id\" not set"},
      {{"get", "x", "--bogus"},
       "",
       "",
       std::string("Error: unknown flag: --bogus\n") + kGetUsage + "\n",
       "unknown flag: --bogus"},
      {{"--root-only", "get", "x"},
       "",
       "",
       std::string("Error: unknown flag: --root-only\n") + kGetUsage + "\n",
       "unknown flag: --root-only"},
      // Look-up errors: no usage text, a pointer to --help instead.
      {{"gte"},
       "",
       "",
       "Error: unknown command \"gte\" for \"app\"\n\nDid you mean this?\n\tget\n\n"
       "Run 'app --help' for usage.\n",
       "unknown command \"gte\" for \"app\"\n\nDid you mean this?\n\tget\n"},
      {{"-v", "1", "GROUP"},
       "",
       "",
       "Error: unknown command \"GROUP\" for \"app\"\n\nDid you mean this?\n\tgroup\n\n"
       "Run 'app --help' for usage.\n",
       "unknown command \"GROUP\" for \"app\"\n\nDid you mean this?\n\tgroup\n"},
      {{"g"},
       "",
       "",
       "Error: unknown command \"g\" for \"app\"\n\nDid you mean this?\n\tget\n\tgroup\n\n"
       "Run 'app --help' for usage.\n",
       "unknown command \"g\" for \"app\"\n\nDid you mean this?\n\tget\n\tgroup\n"},
      {{"zzzzzz"},
       "",
       "",
       "Error: unknown command \"zzzzzz\" for \"app\"\nRun 'app --help' for usage.\n",
       "unknown command \"zzzzzz\" for \"app\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Join(c.args));
    Tree t;
    base::Status s = t.Run(c.args);
    EXPECT_EQ(s.ok() ? "" : s.error().message(), c.error);
    EXPECT_EQ(t.log, c.log);
    EXPECT_EQ(t.out.str(), c.out);
    EXPECT_EQ(t.err.str(), c.err);
  }
}

TEST(Execute, HookErrorsStopTheRunAndSilencingApplies) {
  struct Case {
    std::string name;
    // Setting this on the root or on the selected command is enough to drop the usage text;
    // silencing errors leaves the usage text in place.
    bool root_silence_usage;
    bool root_silence_errors;
    bool sub_silence_usage;
    std::string err;
  };
  const Case cases[] = {
      {"reported", false, false, false, std::string("Error: gate closed\n") + kSubUsage + "\n"},
      {"root silences usage", true, false, false, "Error: gate closed\n"},
      {"command silences usage", false, false, true, "Error: gate closed\n"},
      {"root silences errors", false, true, false, std::string(kSubUsage) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    t.fail_hook = "gate closed";
    t.root->silence_usage = c.root_silence_usage;
    t.root->silence_errors = c.root_silence_errors;
    t.root->Find({"group", "sub"})->command->silence_usage = c.sub_silence_usage;
    base::Status s = t.Run({"group", "sub", "--id", "1"});
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message(), "gate closed");
    // The absent "run sub" entry shows that the failed hook kept the run function from being
    // called.
    EXPECT_EQ(t.log, "group-hook(sub []);");
    EXPECT_EQ(t.err.str(), c.err);
  }
}

TEST(Execute, RequiredFlagsAreListedSortedAndQuoted) {
  Command root("tool");
  std::ostringstream out, err;
  root.SetOut(&out);
  root.SetErr(&err);
  root.silence_usage = true;
  // Defined and marked out of alphabetical order, so the sorted message can't be a by-product of
  // the definition order. --mid=1 sets one of the three, which leaves alpha and zeta.
  root.Flags().String("zeta", kNoShorthand, "", "");
  root.Flags().String("alpha", kNoShorthand, "", "");
  root.Flags().String("mid", kNoShorthand, "", "");
  ASSERT_TRUE(root.MarkFlagRequired("zeta").ok());
  ASSERT_TRUE(root.MarkFlagRequired("alpha").ok());
  ASSERT_TRUE(root.MarkFlagRequired("mid").ok());
  EXPECT_EQ(root.MarkFlagRequired("nope").error().message(), "no such flag -nope");
  // A command without a run function answers with help, so one is needed to reach the check.
  root.run = [](Command&, const std::vector<std::string>&) { return base::Ok(); };
  base::Status s = root.Execute({"--mid=1"});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "required flag(s) \"alpha\", \"zeta\" not set");
  EXPECT_EQ(err.str(), "Error: required flag(s) \"alpha\", \"zeta\" not set\n");
}

TEST(Execute, RootWithoutChildrenTakesWordsAsArguments) {
  Command root("solo");
  std::ostringstream out;
  root.SetOut(&out);
  std::vector<std::string> got;
  root.run = [&got](Command&, const std::vector<std::string>& a) {
    got = a;
    return base::Ok();
  };
  // The word "--" ends flag parsing and is itself dropped, so -b arrives as an argument although
  // no such flag is defined.
  ASSERT_TRUE(root.Execute({"a", "--", "-b"}).ok());
  EXPECT_EQ(got, (std::vector<std::string>{"a", "-b"}));
  EXPECT_EQ(root.Commands().size(), 0u);  // neither help nor completion added
}

TEST(Tree, NamesPathsAndUseLines) {
  Tree t;
  Command* root = t.root.get();
  // Changes the name shown in paths and use lines, while Name() still comes from the use text.
  root->annotations[std::string(kCommandDisplayNameAnnotation)] = "orn app";
  Command* sub = root->Find({"group", "sub"})->command;
  Command* group = sub->Parent();
  EXPECT_EQ(root->Name(), "app");
  EXPECT_EQ(root->DisplayName(), "orn app");
  EXPECT_EQ(sub->CommandPath(), "orn app group sub");
  EXPECT_EQ(sub->UseLine(), "orn app group sub [flags]");
  EXPECT_EQ(root->UseLine(), "orn app [flags]");
  EXPECT_EQ(sub->Root(), root);

  // A command whose use line already has "[flags]", and one without flags.
  auto plain = std::make_unique<Command>("plain ARG [flags]");
  Command* p = group->AddCommand(std::move(plain));
  EXPECT_EQ(p->UseLine(), "orn app group plain ARG [flags]");
  Command bare("bare X");
  EXPECT_EQ(bare.UseLine(), "bare X");
}

TEST(Tree, AvailabilityAndHelpTopics) {
  Tree t;
  ASSERT_TRUE(t.Run({"get", "x"}).ok());  // adds help and completion
  struct Case {
    std::string name;
    bool available;
    bool topic;
  };
  const Case cases[] = {
      {"get", true, false},         {"group", true, false}, {"secret", false, false},
      {"old", false, false},        {"topic", false, true}, {"help", false, false},
      {"completion", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Command* cmd = t.root->Find({c.name})->command;
    ASSERT_EQ(cmd->Name(), c.name);
    EXPECT_EQ(cmd->IsAvailableCommand(), c.available);
    EXPECT_EQ(cmd->IsAdditionalHelpTopicCommand(), c.topic);
  }
  // ChildrenSorted orders by name, while Commands keeps the order of adding, where help and
  // completion come last because Execute added them.
  std::string sorted;
  for (Command* c : t.root->ChildrenSorted()) sorted += c->Name() + " ";
  EXPECT_EQ(sorted, "completion get group help old secret topic ");
  std::string added;
  for (Command* c : t.root->Commands()) added += c->Name() + " ";
  EXPECT_EQ(added, "get group secret old topic help completion ");
}

TEST(Tree, ChildLengthsAreRecordedAtAddAndRemove) {
  Command root("r");
  root.AddCommand(std::make_unique<Command>("short"));
  Command* longer = root.AddCommand(std::make_unique<Command>("much-longer-name ARGS"));
  // The name has 16 characters, its path "r much-longer-name" 18, and its use text with ARGS 21.
  EXPECT_EQ(root.MaxChildNameLen(), 16u);
  EXPECT_EQ(root.MaxChildCommandPathLen(), 18u);
  EXPECT_EQ(root.MaxChildUseLen(), 21u);
  // Paths are taken when added: renaming the root later changes nothing.
  root.use = "a-much-longer-root";
  EXPECT_EQ(root.MaxChildCommandPathLen(), 18u);
  std::unique_ptr<Command> removed = root.RemoveCommand(longer);
  ASSERT_EQ(removed.get(), longer);
  EXPECT_EQ(removed->Parent(), nullptr);
  EXPECT_EQ(root.MaxChildNameLen(), 5u);
  // Removal measures the remaining child again, now with the new root name: 18 for the root, one
  // space and 5 for short make 24.
  EXPECT_EQ(root.MaxChildCommandPathLen(), 24u);
  // Already detached, so nothing is returned; the pointer itself is still valid because "removed"
  // owns the command.
  EXPECT_EQ(root.RemoveCommand(longer), nullptr);
}

TEST(Flags, LocalInheritedAndShadowing) {
  Command root("r");
  root.PersistentFlags().String("shared", kNoShorthand, "root", "root's");
  root.PersistentFlags().Bool("global", 'g', false, "global");
  root.Flags().Bool("root-local", kNoShorthand, false, "");
  Command* mid = root.AddCommand(std::make_unique<Command>("mid"));
  mid->PersistentFlags().Int32("depth", 'd', 0, "");
  Command* leaf = mid->AddCommand(std::make_unique<Command>("leaf"));
  // Shadows the root's flag of the same name: it takes that flag's place in the leaf's full set
  // and drops it from the inherited set, while mid still inherits the root's.
  leaf->Flags().String("shared", kNoShorthand, "leaf", "leaf's own");

  auto names = [](const FlagSet& set) {
    std::string out;
    for (Flag* f : set.SortedFlags()) out += f->name() + "=" + f->ValueString() + " ";
    return out;
  };
  EXPECT_EQ(names(leaf->Flags()), "depth=0 global=false shared=leaf ");
  EXPECT_EQ(names(leaf->LocalFlags()), "shared=leaf ");
  EXPECT_EQ(names(leaf->InheritedFlags()), "depth=0 global=false ");
  EXPECT_EQ(names(mid->LocalFlags()), "depth=0 ");
  EXPECT_EQ(names(mid->InheritedFlags()), "global=false shared=root ");
  EXPECT_EQ(names(root.LocalFlags()), "global=false root-local=false shared=root ");
  EXPECT_TRUE(leaf->HasAvailableInheritedFlags());

  // Parsing through the leaf sets the ancestor's persistent flag itself.
  ASSERT_TRUE(leaf->ParseFlags({"-g", "--depth", "4", "--shared=x"}).ok());
  EXPECT_TRUE(*root.PersistentFlags().GetBool("global"));
  EXPECT_EQ(*mid->PersistentFlags().GetInt32("depth"), 4);
  EXPECT_EQ(*root.PersistentFlags().GetString("shared"), "root");
  EXPECT_EQ(*leaf->Flags().GetString("shared"), "x");

  // A persistent flag defined after the children exist still reaches them,
  // and a moved command loses what it inherited.
  root.PersistentFlags().Bool("late", kNoShorthand, false, "");
  EXPECT_NE(leaf->Flags().Lookup("late"), nullptr);
  std::unique_ptr<Command> moved = mid->RemoveCommand(leaf);
  // The flags late, depth and global are gone, but the leaf's own flag keeps the value x set by
  // the parse above.
  EXPECT_EQ(names(moved->Flags()), "shared=x ");
}

TEST(Flags, CloneShallowCopiesAttributesAndOwnFlagsOnly) {
  Tree t;
  Command* get = t.root->Find({"get"})->command;
  get->Flags();  // merges the root's persistent flags into the full set
  // The merged verbose flag must not come along, or the copy would stay tied to the old root.
  std::unique_ptr<Command> copy = get->CloneShallow();
  EXPECT_EQ(copy->use, "get NAME");
  EXPECT_EQ(copy->aliases, std::vector<std::string>{"fetch"});
  EXPECT_EQ(copy->example, get->example);
  EXPECT_TRUE(copy->Runnable());
  EXPECT_EQ(copy->Parent(), nullptr);
  EXPECT_EQ(copy->Commands().size(), 0u);
  EXPECT_EQ(copy->Flags().Lookup("verbose"), nullptr);
  Flag* output = copy->Flags().Lookup("output");
  ASSERT_NE(output, nullptr);
  EXPECT_NE(output, get->Flags().Lookup("output"));
  // Still bound to the same variable.
  ASSERT_TRUE(output->Set("yaml").ok());
  EXPECT_EQ(t.output, "yaml");

  // Re-parented under a copy of the root it inherits that root's flags.
  std::unique_ptr<Command> root_copy = t.root->CloneShallow();
  Command* placed = root_copy->AddCommand(std::move(copy));
  EXPECT_NE(placed->Flags().Lookup("verbose"), nullptr);
  EXPECT_EQ(placed->CommandPath(), "app get");
}

TEST(Help, HelpCommandReferenceSurvivesAndStaysLast) {
  Tree t;
  t.root->InitDefaultHelpCmd();
  Command* help = t.root->HelpCommand();
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->use, "help [command]");
  EXPECT_EQ(help->long_desc,
            "Help provides help for any command in the application.\n"
            "Simply type app help [path to command] for full details.");
  t.root->AddCommand(std::make_unique<Command>("later"));
  // Adding "later" put it behind help, so the second call moves help back to the end, keeping the
  // same object rather than building a new one.
  t.root->InitDefaultHelpCmd();
  EXPECT_EQ(t.root->HelpCommand(), help);
  EXPECT_EQ(t.root->Commands().back(), help);
}

TEST(Help, UsageAndHelpFunctionsAreInheritedFromTheNearestAncestor) {
  Tree t;
  t.root->usage_func = [](Command& c) { return "usage of " + c.CommandPath() + "\n"; };
  Command* group = t.root->Find({"group"})->command;
  group->help_func = [](Command& c) { return "help of " + c.Name() + "\n"; };
  ASSERT_TRUE(t.Run({"group", "sub", "-h"}).ok());
  EXPECT_EQ(t.out.str(), "help of sub\n");
  // The usage function is set at the root, so the error report for get uses it and adds an empty
  // line after its text.
  ASSERT_FALSE(t.Run({"get"}).ok());
  EXPECT_EQ(t.err.str(), "Error: accepts 1 arg(s), received 0\nusage of app get\n\n");
  ASSERT_TRUE(t.Run({"get", "-h"}).ok());
  // The stream still holds the first run's text. No help_func is set on get or the root, so the
  // default help prints the description and then the inherited usage text.
  EXPECT_EQ(t.out.str(), "help of sub\nGet one\n\nusage of app get\n");
}

TEST(Help, HelpFlagKeepsAShorthandTakenByTheCommand) {
  Command root("r");
  // Has to be defined before the help flag, which then goes without its h rather than clash.
  root.Flags().Bool("host", 'h', false, "");
  root.InitDefaultHelpFlag();
  Flag* help = root.Flags().Lookup("help");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->shorthand(), kNoShorthand);
  EXPECT_EQ(help->usage(), "help for r");
}

}  // namespace
}  // namespace cli
