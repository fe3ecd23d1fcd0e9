/*
 * Checks the help text of the plugin's commands, as printed by whole runs and as built by the
 * formatting functions. RunCases sets up an invocation context, builds a new sample plugin, runs
 * it and compares the complete output; the later tests call UseLineEx, CommandPathEx,
 * AliasesWithMappedName and the footer and usage helpers directly. The central question is which
 * name the user sees: without a mapping it is the command's path in the plugin tree, with one it
 * is the name the command was invoked by.
 */
#include "plugin/help.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "component/terminal.h"
#include "scoped_env.h"
#include "support/help_texts.h"
#include "test_tree.h"

namespace plugin {
namespace {

using testing::Invocation;
using testing::NewTestPlugin;

// Help is compared as plain text whatever the test's standard output is.
class PlainColor : public ::testing::Environment {
 public:
  // googletest runs this once before the first test, so the setting holds for the whole binary.
  void SetUp() override { component::SetColorizer(component::Colorizer::kPlain); }
};
// The initializer of this global registers the environment before main starts the tests.
// googletest takes ownership of the object, so it is not deleted here; the pointer merely gives
// the call a place to happen.
const auto* const kPlainColor = ::testing::AddGlobalTestEnvironment(new PlainColor);

// The block that closes the flag part of help for commands below the plugin root. The root's own
// help has no such block and lists the verbose flag among its flags instead.
const std::string& kGlobalFlags = testsupport::kGlobalFlagsHelp;

// The part of the "create" help that is the same with and without a mapping of its parent. It
// starts with the blank line that ends the usage section. When "create" itself is mapped its alias
// line changes, so that case spells out its text in full.
constexpr char kCreateBody[] =
    "\n"
    "Aliases:\n"
    "  create, new\n"
    "\n"
    "Examples:\n"
    "  objectstore instance create my-store --dry-run\n"
    "second line\n"
    "\n"
    "Flags:\n"
    "      --dry-run   Only print what would be done\n"
    "  -h, --help      help for create\n";

// One run and the exact text it must print. The default initializers let a case name just the
// fields it needs, but designated initializers have to follow the order of declaration.
struct HelpCase {
  std::string name;
  // These three go to Invocation unchanged. A context is mapped when mapped_from names a command:
  // an empty mapped_from leaves it unmapped, while an empty group still allows a mapping and is
  // left out of the printed name.
  std::optional<std::string> group{}, command{}, mapped_from{};
  std::vector<std::string> args{};
  std::string want{};
};

void RunCases(const std::vector<HelpCase>& cases) {
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Kept in a named variable so that the context lasts through the run and the comparisons and
    // ends with the iteration, before the next case sets its own.
    auto env = Invocation(c.group, c.command, c.mapped_from);
    // A run changes the command tree, for instance by adding the help command, so each case starts
    // with a new plugin.
    auto t = NewTestPlugin();
    base::Status got = t->Run(c.args);
    EXPECT_TRUE(got.ok()) << got.error().message();
    EXPECT_EQ(t->out.str(), c.want);
    // Requested help is regular output: the run succeeds and nothing goes to the error stream.
    EXPECT_EQ(t->err.str(), "");
  }
}

// Without a mapping the usage line is "orn" followed by the command's path in the plugin tree.
// Names in the command list are padded to at least 11 columns plus a space, so "create" is
// followed by six spaces. On the root the hidden generate-docs, 13 characters long, still widens
// the column though it is not listed. The last case has a group and a command but an empty mapped
// path, and must print the same as no context at all.
TEST(PrintHelpTest, WithoutInvocationContext) {
  RunCases({
      {.name = "root without arguments: children padded to 13 for generate-docs",
       .want = testsupport::kRootHelp},
      {.name = "help command on the root", .args = {"help"}, .want = testsupport::kRootHelp},
      {.name = "group: width at least 11, aliases, inherited verbose",
       .args = {"instance"},
       .want = std::string("ObjectStore Instance commands\n"
                           "\n"
                           "Usage:\n"
                           "  orn objectstore instance [command]\n"
                           "\n"
                           "Aliases:\n"
                           "  instance, inst\n"
                           "\n"
                           "Available Commands:\n"
                           "  create      Create an ObjectStore instance\n"
                           "  list        List ObjectStore Instances\n"
                           "\n"
                           "Flags:\n"
                           "  -h, --help   help for instance\n") +
               kGlobalFlags +
               "\n"
               "Use \"orn objectstore instance [command] --help\" for more information about a "
               "command.\n"},
      {.name = "runnable leaf with flags",
       .args = {"instance", "list", "--help"},
       .want = std::string("List ObjectStore Instances\n"
                           "\n"
                           "Usage:\n"
                           "  orn objectstore instance list [flags]\n"
                           "\n"
                           "Flags:\n"
                           "  -h, --help            help for list\n"
                           "  -o, --output string   Output format (default \"table\")\n") +
               kGlobalFlags},
      {.name = "leaf with arguments, aliases and a two-line example",
       .args = {"help", "instance", "create"},
       .want = std::string("Create an ObjectStore instance\n"
                           "\n"
                           "Usage:\n"
                           "  orn objectstore instance create NAME [flags]\n") +
               kCreateBody + kGlobalFlags},
      {.name = "context without a mapped path is not mapped",
       .group = "manage",
       .command = "objectstore",
       .mapped_from = "",
       .args = {"instance", "list", "-h"},
       .want = std::string("List ObjectStore Instances\n"
                           "\n"
                           "Usage:\n"
                           "  orn objectstore instance list [flags]\n"
                           "\n"
                           "Flags:\n"
                           "  -h, --help            help for list\n"
                           "  -o, --output string   Output format (default \"table\")\n") +
               kGlobalFlags},
  });
}

// With a mapping the usage line starts from the invoked name. For "instance" mapped to "store",
// "instance create NAME" turns into "orn store create NAME": the mapped prefix is replaced, the
// rest is kept and "[flags]" is dropped. A command outside the mapped subtree shows just "orn
// store". On the mapped command itself the new name also leads the aliases and appears in the
// footer, while the help flag line keeps the real name, as in "help for instance".
TEST(PrintHelpTest, MappedInvocation) {
  RunCases({
      {.name = "command below the mapped one keeps its argument words",
       .group = "",
       .command = "store",
       .mapped_from = "instance",
       .args = {"instance", "create", "--help"},
       .want = std::string("Create an ObjectStore instance\n"
                           "\n"
                           "Usage:\n"
                           "  orn store create NAME\n") +
               kCreateBody + kGlobalFlags},
      {.name = "the mapped group itself: invoked name in usage, aliases and footer",
       .group = "",
       .command = "store",
       .mapped_from = "instance",
       .args = {"instance"},
       .want = std::string("ObjectStore Instance commands\n"
                           "\n"
                           "Usage:\n"
                           "  orn store [command]\n"
                           "\n"
                           "Aliases:\n"
                           "  store, inst\n"
                           "\n"
                           "Available Commands:\n"
                           "  create      Create an ObjectStore instance\n"
                           "  list        List ObjectStore Instances\n"
                           "\n"
                           "Flags:\n"
                           "  -h, --help   help for instance\n") +
               kGlobalFlags +
               "\n"
               "Use \"orn store [command] --help\" for more information about a command.\n"},
      {.name = "command outside the mapped subtree gets the invocation alone",
       .group = "",
       .command = "store",
       .mapped_from = "instance",
       .args = {"service", "version", "--help"},
       .want = std::string("Show the object-store service version\n"
                           "\n"
                           "Usage:\n"
                           "  orn store\n"
                           "\n"
                           "Flags:\n"
                           "  -h, --help   help for version\n") +
               kGlobalFlags},
      {.name = "mapped leaf itself with a group",
       .group = "storage",
       .command = "ls",
       .mapped_from = "instance list",
       .args = {"instance", "list", "--help"},
       .want = std::string("List ObjectStore Instances\n"
                           "\n"
                           "Usage:\n"
                           "  orn storage ls\n"
                           "\n"
                           "Flags:\n"
                           "  -h, --help            help for list\n"
                           "  -o, --output string   Output format (default \"table\")\n") +
               kGlobalFlags},
      {.name = "mapped leaf with argument words and aliases",
       .group = "",
       .command = "mk",
       .mapped_from = "instance create",
       .args = {"instance", "create", "--help"},
       .want = std::string("Create an ObjectStore instance\n"
                           "\n"
                           "Usage:\n"
                           "  orn mk NAME\n"
                           "\n"
                           "Aliases:\n"
                           "  mk, new\n"
                           "\n"
                           "Examples:\n"
                           "  objectstore instance create my-store --dry-run\n"
                           "second line\n"
                           "\n"
                           "Flags:\n"
                           "      --dry-run   Only print what would be done\n"
                           "  -h, --help      help for create\n") +
               kGlobalFlags},
      {.name = "root shown through a mapping of a subtree",
       .group = "",
       .command = "store",
       .mapped_from = "instance",
       .want = "Objectstore instance operations\n"
               "\n"
               "Usage:\n"
               "  orn store [command]\n"
               "\n"
               "Available Commands:\n"
               "  instance      ObjectStore Instance commands\n"
               "  internal      ObjectStore internal commands\n"
               "  service       ObjectStore service commands\n"
               "\n"
               "Flags:\n"
               "  -h, --help            help for objectstore\n"
               "      --verbose int32   Sets the log level between 0 to 9 for this command "
               "invocation.\n"
               "\n"
               "Use \"orn store [command] --help\" for more information about a command.\n"},
  });
}

TEST(PrintHelpTest, RunnableCommandWithChildrenShowsBothUsageLines) {
  auto env = Invocation(std::nullopt, std::nullopt, std::nullopt);
  auto t = testing::NewTestPlugin();
  // The sample group normally cannot run. Giving it a run function makes both usage forms apply,
  // separated by a blank line: one ending in "[flags]" for the command, one ending in "[command]"
  // for its children.
  t->instance->run = testing::Succeed();
  // With no aliases the whole section has to vanish, title included, not remain as an empty
  // heading.
  t->instance->aliases.clear();
  ASSERT_TRUE(t->Run({"instance", "--help"}).ok());
  EXPECT_EQ(t->out.str(), std::string("ObjectStore Instance commands\n"
                                      "\n"
                                      "Usage:\n"
                                      "  orn objectstore instance [flags]\n"
                                      "\n"
                                      "  orn objectstore instance [command]\n"
                                      "\n"
                                      "Available Commands:\n"
                                      "  create      Create an ObjectStore instance\n"
                                      "  list        List ObjectStore Instances\n"
                                      "\n"
                                      "Flags:\n"
                                      "  -h, --help   help for instance\n") +
                              kGlobalFlags +
                              "\n"
                              "Use \"orn objectstore instance [command] --help\" for more "
                              "information about a command.\n");
}

// Children that have neither a run function nor children of their own are listed as help topics,
// by full path, instead of among the available commands.
TEST(PrintHelpTest, AdditionalHelpTopicsPaddedToTheLongestChildPath) {
  auto env = Invocation(std::nullopt, std::nullopt, std::nullopt);
  auto t = testing::NewTestPlugin();
  // Added in reverse name order on purpose of the comparison: the output must list "a" before
  // "naming".
  for (const char* name : {"naming", "a"}) {
    auto topic = std::make_unique<cli::Command>(name);
    topic->short_desc = std::string("About ") + name;
    // The service group is already part of the plugin tree at this point, so these topics are
    // measured by their full path, including "objectstore".
    t->service->AddCommand(std::move(topic));
  }
  ASSERT_TRUE(t->Run({"service", "--help"}).ok());
  // Paths count as they were when added: version joined service before
  // service joined the root ("service version"), so the longest is
  // "objectstore service naming" (26).
  EXPECT_EQ(t->out.str(), std::string("ObjectStore service commands\n"
                                      "\n"
                                      "Usage:\n"
                                      "  orn objectstore service [command]\n"
                                      "\n"
                                      "Available Commands:\n"
                                      "  version     Show the object-store service version\n"
                                      "\n"
                                      "Flags:\n"
                                      "  -h, --help   help for service\n") +
                              kGlobalFlags +
                              "\n"
                              "Additional help topics:\n"
                              "  objectstore service a      About a\n"
                              "  objectstore service naming About naming\n"
                              "\n"
                              "Use \"orn objectstore service [command] --help\" for more "
                              "information about a command.\n");
}

// A map entry with an empty source names the plugin root. Two such entries are given, and the name
// shown is that of the second, "storage objectstore". It replaces the root's name in usage,
// aliases and footer, while the help flag line still says "objectstore".
TEST(PrintHelpTest, RootDisplayNameFromCommandMap) {
  auto env = Invocation(std::nullopt, std::nullopt, std::nullopt);
  PluginDescriptor d = testing::ObjectStoreDescriptor();
  d.aliases = {"os"};
  d.command_map = {{"", "first", "", "", {}}, {"", "storage objectstore", "", "", {}}};
  auto t = testing::NewTestPlugin(d);
  ASSERT_TRUE(t->Run({}).ok());
  EXPECT_EQ(t->out.str(),
            "Objectstore instance operations\n"
            "\n"
            "Usage:\n"
            "  orn storage objectstore [command]\n"
            "\n"
            "Aliases:\n"
            "  storage objectstore, os\n"
            "\n"
            "Available Commands:\n"
            "  instance      ObjectStore Instance commands\n"
            "  internal      ObjectStore internal commands\n"
            "  service       ObjectStore service commands\n"
            "\n"
            "Flags:\n"
            "  -h, --help            help for objectstore\n"
            "      --verbose int32   Sets the log level between 0 to 9 for this command "
            "invocation.\n"
            "\n"
            "Use \"orn storage objectstore [command] --help\" for more information about a "
            "command.\n");
}

// Once the plugin root hangs below a host named "orn", its path already begins with that word, and
// the footer must not put it in front a second time.
TEST(FormatHelpFooterTest, PathAlreadyStartingWithTheHostName) {
  auto env = Invocation(std::nullopt, std::nullopt, std::nullopt);
  auto t = testing::NewTestPlugin();
  cli::Command host("orn");
  // Ownership moves from the plugin to the host, but the command objects stay where they are, so
  // t->instance and t->list remain valid.
  std::unique_ptr<cli::Command> root = std::move(t->plugin->cmd);
  cli::Command* plugin_root = host.AddCommand(std::move(root));
  EXPECT_EQ(FormatHelpFooter(*plugin_root),
            "\nUse \"orn objectstore [command] --help\" for more information about a command.\n");
  EXPECT_EQ(FormatHelpFooter(*t->instance),
            "\nUse \"orn objectstore instance [command] --help\" for more information about a "
            "command.\n");
  // A command without children has no "[command]" to offer, so its footer is empty.
  EXPECT_EQ(FormatHelpFooter(*t->list), "");
  // The root goes back to the plugin before host is destroyed; otherwise the host would delete it
  // and leave the plugin without a command. The checks above do not end the test on failure, so
  // this line is always reached from them.
  t->plugin->cmd = host.RemoveCommand(plugin_root);
}

// These results lack the leading "orn" that the full help output shows. Below the mapped command
// the prefix is exchanged: "instance create NAME" with "instance" mapped to "store" gives "store
// create NAME". A group made up of spaces counts as no group and leaves no gap in the line.
TEST(UseLineExTest, Forms) {
  auto t = testing::NewTestPlugin();
  // The arguments are the group, the command and the path it is mapped from. The empty third
  // argument is what makes the first context unmapped, although group and command are set.
  const InvocationContext unmapped("manage", "objectstore", "");
  const InvocationContext store("", "store", "instance");
  const InvocationContext blank_group("  ", "store", "instance");
  const struct {
    std::string name;
    cli::Command* cmd;
    std::optional<InvocationContext> context;
    std::string want;
  } cases[] = {
      {"no context: the facility's use line", t->list, std::nullopt,
       "objectstore instance list [flags]"},
      {"unmapped context", t->create, unmapped, "objectstore instance create NAME [flags]"},
      {"below the mapped command", t->create, store, "store create NAME"},
      {"the mapped command itself", t->instance, store, "store"},
      {"outside the mapped subtree", t->get, store, "store"},
      {"blank group left out", t->list, blank_group, "store list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UseLineEx(*c.cmd, c.context), c.want);
  }
}

// In contrast to UseLineEx, a mapped context yields the invocation alone, even for a command below
// the mapped one: "create" gives "storage store", not "storage store create". Without a mapping
// the result is the path in the plugin tree, without argument words.
TEST(CommandPathExTest, Forms) {
  auto t = testing::NewTestPlugin();
  const struct {
    std::string name;
    cli::Command* cmd;
    std::optional<InvocationContext> context;
    std::string want;
  } cases[] = {
      {"no context", t->create, std::nullopt, "objectstore instance create"},
      {"unmapped", t->create, InvocationContext("g", "c", ""), "objectstore instance create"},
      {"mapped: the invocation wherever the command is", t->create,
       InvocationContext("storage", "store", "instance"), "storage store"},
      {"mapped, outside", t->get, InvocationContext("", "store", "instance"), "store"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CommandPathEx(*c.cmd, c.context), c.want);
  }
}

// Only an exact match with the mapped path swaps the first name: "instance" becomes "store, inst",
// but "create" below it keeps "create, new". The root shows its display name even when the mapped
// path is a blank that would refer to it.
TEST(AliasesWithMappedNameTest, Forms) {
  auto t = testing::NewTestPlugin();
  // The sample root has no aliases of its own, so one is set here to give the root cases something
  // after the name.
  t->root->aliases = {"os"};
  const struct {
    std::string name;
    std::optional<std::string> command, mapped_from;
    cli::Command* cmd;
    std::string want;
  } cases[] = {
      {"root: display name", std::nullopt, std::nullopt, t->root, "objectstore, os"},
      {"root even when it is the mapped command", "store", " ", t->root, "objectstore, os"},
      {"unmapped group", std::nullopt, std::nullopt, t->instance, "instance, inst"},
      {"mapped command itself", "store", "instance", t->instance, "store, inst"},
      {"below the mapped command", "store", "instance", t->create, "create, new"},
      {"outside the mapped subtree", "store", "instance list", t->create, "create, new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // AliasesWithMappedName takes no context argument, so the mapping has to be set around the
    // call. The group is empty in all cases; command and mapped path vary.
    auto env = Invocation("", c.command, c.mapped_from);
    EXPECT_EQ(AliasesWithMappedName(*c.cmd), c.want);
  }
}

// The title is printed even when neither usage form applies. PrintHelp is called here without
// running the command, and adds no flag section or footer to it.
TEST(FormatUsageHelpSectionTest, CommandWithNothingToRunGetsOnlyTheTitle) {
  auto env = Invocation(std::nullopt, std::nullopt, std::nullopt);
  cli::Command lone("lone");
  EXPECT_EQ(FormatUsageHelpSection(lone), "Usage:\n");
  EXPECT_EQ(PrintHelp(lone), "Usage:\n");
}

// The table's order is part of the check, not just its contents.
TEST(TemplateFuncsTest, NamesInOrderAndCallable) {
  std::vector<std::string_view> names;
  for (const TemplateFunc& f : TemplateFuncs()) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"printHelp", "rpad", "bold", "underline",
                                                  "trimTrailingWhitespaces", "beginsWith"}));
  const TemplateFunc* rpad = FindTemplateFunc("rpad");
  ASSERT_NE(rpad, nullptr);
  // std::get names the exact function pointer type and throws if the entry holds another
  // signature, so this checks the type along with the result. The width is the total: "ab" padded
  // to 4 gains two spaces.
  EXPECT_EQ(std::get<std::string (*)(std::string_view, int)>(rpad->fn)("ab", 4), "ab  ");
  const TemplateFunc* trim = FindTemplateFunc("trimTrailingWhitespaces");
  ASSERT_NE(trim, nullptr);
  // Both the space and the newline at the end are removed, not just the last character.
  EXPECT_EQ(std::get<std::string (*)(std::string_view)>(trim->fn)("a \n"), "a");
  // The lookup is case-sensitive, so "printhelp" does not find "printHelp"; an unknown name gives
  // null.
  EXPECT_EQ(FindTemplateFunc("printhelp"), nullptr);
}

}  // namespace
}  // namespace plugin
