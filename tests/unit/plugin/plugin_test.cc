/*
 * Builds plugins from small descriptors and checks the command tree, the descriptor and the
 * captured output streams. Validation and default tests call NewPlugin directly, while most others
 * go through NewTestPlugin, which adds the instance, service and internal groups once NewPlugin
 * has returned. Control then enters through Run, which hands the argument list to Execute. The
 * descriptor stays shared between test and plugin, so edits made after construction can show up in
 * a later run. The log level lives outside the plugin object and outlasts it.
 */
#include "plugin/plugin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/terminal.h"
#include "scoped_env.h"
#include "support/help_texts.h"
#include "support/target_arch.h"
#include "test_tree.h"

namespace plugin {
namespace {

using testing::NewTestPlugin;
using testing::ObjectStoreDescriptor;

// NewPlugin gathers every problem it finds instead of stopping at the first. The expected text has
// one prefix, then the problems joined by "; ", each naming the plugin again, with description
// before group.
TEST(NewPluginTest, InvalidDescriptorBuildsNothing) {
  const struct {
    std::string name;
    PluginDescriptor descriptor;
    std::string want;
  } cases[] = {
      {"description and group missing",
       [] {
         PluginDescriptor d = ObjectStoreDescriptor();
         d.name = "x";
         d.description.clear();
         d.group.clear();
         return d;
       }(),
       "invalid PluginDescriptor specified: plugin \"x\": description cannot be empty; plugin "
       "\"x\": group cannot be empty"},
      {"version neither semantic nor dev",
       [] {
         // Only the leading "v" is missing: the fixture's "v0.0.3" passes the same check.
         PluginDescriptor d = ObjectStoreDescriptor();
         d.version = "0.0.3";
         return d;
       }(),
       "invalid PluginDescriptor specified: plugin \"objectstore\": version \"0.0.3\" is not a "
       "valid semantic version"},
  };
  // The loop copies each case because NewPlugin takes a mutable descriptor pointer and the table
  // is const.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<Plugin> got = NewPlugin(&c.descriptor);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message(), c.want);
  }
}

// NewPlugin writes defaults into the caller's own descriptor, so the test reads them back from d.
// A release type of only blanks counts as unset and becomes "ga", and the hook that the fixture
// never sets becomes callable.
TEST(NewPluginTest, DefaultsAppliedBeforeValidation) {
  PluginDescriptor d = ObjectStoreDescriptor();
  d.release_type = "  ";
  base::Result<Plugin> got = NewPlugin(&d);
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(d.release_type, "ga");
  ASSERT_TRUE(d.post_install_hook);
}

TEST(NewPluginTest, RootAndBuiltins) {
  auto t = NewTestPlugin();
  cli::Command& root = *t->root;
  EXPECT_EQ(root.use, "objectstore");
  EXPECT_EQ(root.short_desc, "Objectstore instance operations");
  EXPECT_EQ(root.annotations.at(std::string(cli::kCommandDisplayNameAnnotation)), "objectstore");
  EXPECT_TRUE(root.disable_autogen_tag);
  EXPECT_TRUE(root.hidden_default_completion);
  EXPECT_FALSE(root.Runnable());
  EXPECT_FALSE(root.silence_usage);
  EXPECT_FALSE(root.silence_errors);

  // The order is that of insertion, not alphabetical: six commands from NewPlugin, then the three
  // groups that NewTestPlugin adds.
  std::vector<std::string> added;
  for (cli::Command* c : root.Commands()) added.push_back(c->Name());
  EXPECT_EQ(added, (std::vector<std::string>{"describe", "version", "info", "lint", "generate-docs",
                                             "post-install", "instance", "service", "internal"}));
  const struct {
    std::string name;
    std::string short_desc;
    std::string long_desc;
    bool silence_usage;
  } builtins[] = {
      {"describe", "Describes the plugin", "", false},
      {"version", "Version the plugin", "", false},
      {"info", "Plugin info", "", false},
      {"post-install", "Run post install configuration for a plugin",
       "Run post install configuration for a plugin", true},
  };
  for (const auto& b : builtins) {
    SCOPED_TRACE(b.name);
    cli::Command* c = nullptr;
    // Only direct children of the root are searched, so the "version" found here is the built-in
    // one and not the command of the same name under service.
    for (cli::Command* child : root.Commands()) {
      if (child->Name() == b.name) c = child;
    }
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->hidden);
    EXPECT_EQ(c->short_desc, b.short_desc);
    EXPECT_EQ(c->long_desc, b.long_desc);
    EXPECT_EQ(c->silence_usage, b.silence_usage);
    EXPECT_TRUE(c->Runnable());
  }
  for (cli::Command* child : root.Commands()) {
    if (child->Name() == "lint" || child->Name() == "generate-docs") {
      EXPECT_TRUE(child->hidden) << child->Name();
    }
  }

  // The flag is persistent, so subcommands accept it too, before or after their name. The range in
  // the usage text is not enforced: other tests here pass 42 and -1 successfully.
  cli::Flag* verbose = root.PersistentFlags().Lookup("verbose");
  ASSERT_NE(verbose, nullptr);
  EXPECT_EQ(verbose->type(), cli::FlagType::kInt32);
  EXPECT_EQ(verbose->shorthand(), cli::kNoShorthand);
  EXPECT_EQ(verbose->default_value(), "0");
  EXPECT_EQ(verbose->usage(), "Sets the log level between 0 to 9 for this command invocation.");
}

TEST(BuiltinsTest, OutputAndStatus) {
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"describe"}, "Objectstore instance operations\n"},
      {{"describe", "ignored", "words"}, "Objectstore instance operations\n"},
      {{"version"}, "v0.0.3\n"},
      {{"version", "--verbose", "42"}, "v0.0.3\n"},
      {{"--verbose=-1", "version"}, "v0.0.3\n"},
      {{"post-install"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
    // A fresh plugin for each case keeps the output of one run from piling up in the streams
    // compared for the next.
    auto t = NewTestPlugin();
    base::Status got = t->Run(c.args);
    EXPECT_TRUE(got.ok()) << got.error().message();
    EXPECT_EQ(t->out.str(), c.out);
    EXPECT_EQ(t->err.str(), "");
  }
}

// The value is parsed as a signed 32-bit integer with base prefixes, so "0x10" gives 16 and
// 2147483647 is the largest that fits.
TEST(BuiltinsTest, VerboseLandsInLoglevelOnly) {
  const struct {
    std::string value;
    int32_t want;
  } cases[] = {{"42", 42}, {"-1", -1}, {"0x10", 16}, {"2147483647", 2147483647}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto t = NewTestPlugin();
    ASSERT_TRUE(t->Run({"--verbose", c.value, "version"}).ok());
    EXPECT_EQ(Loglevel(), c.want);
    EXPECT_EQ(t->out.str(), "v0.0.3\n");
  }
  // Loglevel() returns a reference to state shared by all plugins in the process, so it is put
  // back to 0 for the tests that follow.
  Loglevel() = 0;
}

// describe and version print text captured when NewPlugin ran, so later edits to the descriptor do
// not reach them. The post-install hook behaves the other way round.
TEST(BuiltinsTest, DescribeAndVersionKeepTheValuesOfConstruction) {
  auto t = NewTestPlugin();
  t->descriptor.description = "changed";
  t->descriptor.version = "v9.9.9";
  ASSERT_TRUE(t->Run({"describe"}).ok());
  ASSERT_TRUE(t->Run({"version"}).ok());
  EXPECT_EQ(t->out.str(), "Objectstore instance operations\nv0.0.3\n");
}

TEST(BuiltinsTest, PostInstallRunsTheHookWhenItRuns) {
  auto t = NewTestPlugin();
  int calls = 0;
  // The hook is replaced after construction and still runs, which shows that post-install looks it
  // up in the descriptor at run time. This is why the descriptor must outlive the plugin.
  t->descriptor.post_install_hook = [&calls] {
    ++calls;
    return base::Status(base::Error("hook failed"));
  };
  base::Status got = t->Run({"post-install"});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "hook failed");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(t->out.str(), "");
  EXPECT_EQ(t->err.str(), "Error: hook failed\n");  // no usage text
}

// An entry without a description takes the short description of the command at its source path,
// while a given one is kept. "instance list" joins the tree only after NewPlugin returns, so the
// lookup has to happen during Run. Empty aliases are left out of the JSON, but other empty strings
// are printed.
TEST(FrameInfoTest, CompletesTheCommandMapAndPrintsOneLine) {
  PluginDescriptor d = ObjectStoreDescriptor();
  d.command_map = {{"instance list", "store list", "", "", {}},
                   {"service", "svc", "", "Service things", {"s"}}};
  auto t = NewTestPlugin(d);
  ASSERT_TRUE(t->Run({"info"}).ok());
  const std::string want =
      R"({"name":"objectstore","description":"Objectstore instance operations","version":"v0.0.3",)"
      R"("buildSHA":"","releaseType":"ga","digest":"","group":"Manage","docURL":"",)"
      R"("completionType":0,"commandMap":[{"srcPath":"instance list","dstPath":"store list",)"
      R"("overrides":"","description":"List ObjectStore Instances"},{"srcPath":"service",)"
      R"("dstPath":"svc","overrides":"","description":"Service things","aliases":["s"]}],)"
      R"("pluginRuntimeVersion":"","binaryArch":")" +
      BinaryArch() + "\"}\n";
  EXPECT_EQ(t->out.str(), want);
  // The completed text is also stored in the descriptor itself, not just in the printed copy.
  EXPECT_EQ(t->descriptor.command_map[0].description, "List ObjectStore Instances");
  EXPECT_EQ(GetPluginRuntimeVersion(), "");
}

TEST(BinaryArchTest, HostNaming) { EXPECT_EQ(BinaryArch(), testsupport::kTargetArch); }

// An entry with an empty source path stands for the root. Without one, the name falls back to the
// descriptor's own.
TEST(RootDisplayNameTest, LastEntryForTheRootWins) {
  const struct {
    std::string name;
    std::vector<CommandMapEntry> map;
    std::string want;
  } cases[] = {
      {"no map", {}, "objectstore"},
      {"no entry for the root", {{"instance", "store", "", "", {}}}, "objectstore"},
      {"one entry", {{"", "storage os", "", "", {}}}, "storage os"},
      {"two entries: the second",
       {{"", "first", "", "", {}}, {"instance", "x", "", "", {}}, {"", "second", "", "", {}}},
       "second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PluginDescriptor d = ObjectStoreDescriptor();
    d.command_map = c.map;
    EXPECT_EQ(RootDisplayName(d), c.want);
    auto t = NewTestPlugin(d);
    EXPECT_EQ(t->root->DisplayName(), c.want);
  }
}

// Returns "-" for a missing annotation, so that it differs from one that is present but empty.
std::string Target(const cli::Command* c) {
  auto it = c->annotations.find("target");
  return it == c->annotations.end() ? "-" : it->second;
}

// Each command without a target takes its parent's, so parents must be handled before children:
// "deeper" gets "y" from create, which itself got it from instance, while service and its version
// get the root's "x".
TEST(PropagateTargetAnnotationTest, ParentsFirstOwnValueKept) {
  auto t = NewTestPlugin();
  t->root->annotations["target"] = "x";
  t->instance->annotations["target"] = "y";
  auto deeper = std::make_unique<cli::Command>("deeper");
  cli::Command* d = t->create->AddCommand(std::move(deeper));
  ASSERT_TRUE(t->Run({"version"}).ok());  // Execute propagates first
  const struct {
    cli::Command* cmd;
    std::string want;
  } cases[] = {
      {t->root, "x"}, {t->instance, "y"}, {t->create, "y"},  {d, "y"},
      {t->list, "y"}, {t->service, "x"},  {t->version, "x"}, {t->get, "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd->CommandPath());
    EXPECT_EQ(Target(c.cmd), c.want);
  }
}

// Values move down only: service's "svc" reaches its version command but neither the root nor the
// sibling groups.
TEST(PropagateTargetAnnotationTest, NothingWithoutATarget) {
  auto t = NewTestPlugin();
  t->service->annotations["target"] = "svc";
  PropagateTargetAnnotation(*t->root);
  EXPECT_EQ(Target(t->root), "-");
  EXPECT_EQ(Target(t->instance), "-");
  EXPECT_EQ(Target(t->create), "-");
  EXPECT_EQ(Target(t->version), "svc");
  // Stronger than the check through Target: no empty entry of any kind may be left behind.
  EXPECT_TRUE(t->create->annotations.empty());
}

// The returned error holds the bare message, while stderr adds "Error: " and a closing part. For
// an unknown command that part is a help hint, for a bad flag value the usage of the command.
TEST(ExecuteTest, ErrorsReportedByTheFacility) {
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::string want_error;
    std::string want_err;
  } cases[] = {
      {"unknown command with a suggestion",
       {"instanc"},
       "unknown command \"instanc\" for \"objectstore\"\n\nDid you mean this?\n\tinstance\n",
       "Error: unknown command \"instanc\" for \"objectstore\"\n\nDid you mean this?\n"
       "\tinstance\n\nRun 'objectstore --help' for usage.\n"},
      {"bad verbose value",
       {"version", "--verbose", "x"},
       "invalid argument \"x\" for \"--verbose\" flag: strconv.ParseInt: parsing \"x\": invalid "
       "syntax",
       "Error: invalid argument \"x\" for \"--verbose\" flag: strconv.ParseInt: parsing \"x\": "
       "invalid syntax\n" +
           testsupport::RootLeafUsage("version") + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The named variable keeps the three invocation variables unset until the iteration ends; a
    // discarded temporary would end its scope at once.
    auto env = testing::Invocation(std::nullopt, std::nullopt, std::nullopt);
    // The expected text contains no colour codes, so colouring is turned off before anything is
    // printed.
    component::SetColorizer(component::Colorizer::kPlain);
    auto t = NewTestPlugin();
    base::Status got = t->Run(c.args);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message(), c.want_error);
    EXPECT_EQ(t->out.str(), "");
    EXPECT_EQ(t->err.str(), c.want_err);
  }
}

}  // namespace
}  // namespace plugin
