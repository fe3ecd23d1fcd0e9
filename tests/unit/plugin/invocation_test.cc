/*
 * Pins down how the plugin works out the words it was called by and maps them onto its own command
 * tree. Three texts, a group, a command and a mapped source path, go in through a scoped
 * environment, and a context comes back with the invocation string built from them. The later
 * tests resolve source paths against a sample tree: first the plain walk by names, then the names
 * below a mapped anchor, then filling in descriptor entries. Most tests are tables whose rows
 * carry their own expected text.
 */
#include "plugin/invocation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scoped_env.h"
#include "test_tree.h"

namespace plugin {
namespace {

using testing::Invocation;

// Folds the optional and its three texts into one string, so a table row can state its result in
// one literal. The bars keep empty fields visible: a command alone gives "[|objectstore|]", which
// differs from the "none" of a missing context.
std::string Describe(const std::optional<InvocationContext>& c) {
  if (!c) return "none";
  return "[" + c->invoked_group() + "|" + c->invoked_command() + "|" + c->source_command_path() +
         "]";
}

TEST(GetInvocationContextTest, FromTheThreeVariables) {
  const struct {
    std::string name;
    // nullopt means no value is given, while "" gives an empty one. The rows expect a context once
    // the group or the command is non-empty; a mapped path by itself yields none.
    std::optional<std::string> group, command, mapped_from;
    std::string want;
  } cases[] = {
      {"nothing set", std::nullopt, std::nullopt, std::nullopt, "none"},
      {"command alone", std::nullopt, "objectstore", std::nullopt, "[|objectstore|]"},
      {"mapped path alone", std::nullopt, std::nullopt, "instance", "none"},
      {"group and command empty", "", "", "instance", "none"},
      {"group alone", "manage", std::nullopt, std::nullopt, "[manage||]"},
      {"all three, kept as found", " manage ", "store", "instance  list",
       "[ manage |store|instance  list]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The result is bound to a name so that it lives until the end of the pass. A discarded
    // temporary would be gone before GetInvocationContext runs on the next line.
    auto env = Invocation(c.group, c.command, c.mapped_from);
    EXPECT_EQ(Describe(GetInvocationContext()), c.want);
  }
}

// Guards against caching: a context remembered from the first call would still say "first" in the
// second expectation.
TEST(GetInvocationContextTest, ReadAfreshOnEachCall) {
  {
    // The inner block ends this object's life before the next one is made, so the two settings
    // never overlap.
    auto env = Invocation(std::nullopt, "first", std::nullopt);
    EXPECT_EQ(Describe(GetInvocationContext()), "[|first|]");
  }
  auto env = Invocation(std::nullopt, "second", std::nullopt);
  EXPECT_EQ(Describe(GetInvocationContext()), "[|second|]");
}

// The texts are joined by one space each, and those made of white space alone are left out
// together with their joiner. Kept texts are not trimmed: " a " and "b" give " a  b", one space
// from the text and one from the join. The UTF-8 no-break space also counts as blank, so "a", that
// space and "b" give "a b".
TEST(BuildInvocationStringTest, DropsBlankTextsKeepsOthersUntrimmed) {
  const struct {
    std::vector<std::string> texts;
    std::string want;
  } cases[] = {
      {{"  orn", "objectstore instance list [flags]"}, "  orn objectstore instance list [flags]"},
      {{"", "store"}, "store"},
      {{" a ", "b"}, " a  b"},
      {{"", " ", "\t\n"}, ""},
      {{}, ""},
      {{"a", "\xc2\xa0", "b"}, "a b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(BuildInvocationString(c.texts), c.want);
  }
}

// Leading, trailing and repeated white space produce no empty words. The last row uses the three
// UTF-8 bytes of the ideographic space; its literal is split in two because a hex escape would
// otherwise take the following "b" as another digit.
TEST(SplitPathTest, WordsAtRunsOfWhiteSpace) {
  const struct {
    std::string path;
    std::vector<std::string> want;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"instance", {"instance"}},
      {" instance \t list\n", {"instance", "list"}},
      {"a\xe3\x80\x80"
       "b",
       {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(SplitPath(c.path), c.want);
  }
}

TEST(InvocationContextTest, FurtherOperations) {
  auto t = testing::NewTestPlugin();
  // The odd spacing separates the raw accessors from the normalised ones. The invocation string
  // keeps the group as given, so its outer spaces add to the joiners, while InvokedGroupPath
  // reduces it to "storage admin".
  const InvocationContext mapped(" storage  admin ", "store", " instance ");
  EXPECT_EQ(mapped.CLIInvocationString(), "orn  storage  admin  store");
  EXPECT_EQ(mapped.InvokedCommandName(), "store");
  EXPECT_EQ(mapped.InvokedGroupPath(), "storage admin");
  EXPECT_EQ(mapped.MappedSourceCommandPath(), "instance");
  // With the source path "instance", the words below that command are appended to the invocation:
  // create adds "create", and instance itself adds nothing.
  EXPECT_EQ(mapped.CLIInvocationStringForCommand(*t->create), "orn  storage  admin  store create");
  EXPECT_EQ(mapped.CLIInvocationStringForCommand(*t->instance), "orn  storage  admin  store");
  EXPECT_EQ(mapped.CLIInvocationStringForCommand(*t->get), "orn  storage  admin  store");
  EXPECT_TRUE(mapped.IsMapped());

  // Without a source path the context is not mapped, and the words start below the root. The
  // root's own name is not repeated, so create becomes "orn objectstore instance create".
  const InvocationContext direct("", "objectstore", "");
  EXPECT_FALSE(direct.IsMapped());
  EXPECT_EQ(direct.CLIInvocationString(), "orn objectstore");
  EXPECT_EQ(direct.CLIInvocationStringForCommand(*t->create), "orn objectstore instance create");
}

// Turns a null command into "none", so a missing match can be compared as text instead of being
// dereferenced.
std::string PathOf(const cli::Command* c) { return c ? c->CommandPath() : "none"; }

TEST(FindSubCommandByHierarchyTest, WalksNamesThenMatchesTheLast) {
  auto t = testing::NewTestPlugin();
  // Accepts aliases but not the command's own name. That lets the rows prove that the last name
  // goes through the given matcher: "new" finds create, while "create" is refused.
  const CommandMatcher by_alias = [](const cli::Command& c, std::string_view w) {
    return c.HasAlias(w);
  };
  // Names before the last must match exactly, whatever the matcher. If one of them is missing,
  // both results are null; if just the last is missing, the parent is still returned. With no
  // names, the result is the start command and its own parent.
  const struct {
    std::string name;
    cli::Command* start;
    std::vector<std::string> names;
    CommandMatcher matcher;
    std::string want_command;
    std::string want_parent;
  } cases[] = {
      {"no names from the root", t->root, {}, MatchOnCommandName, "objectstore", "none"},
      {"no names from a child",
       t->list,
       {},
       MatchOnCommandName,
       "objectstore instance list",
       "objectstore instance"},
      {"one name", t->root, {"service"}, MatchOnCommandName, "objectstore service", "objectstore"},
      {"two names",
       t->root,
       {"instance", "list"},
       MatchOnCommandName,
       "objectstore instance list",
       "objectstore instance"},
      {"last name missing: the place it would go",
       t->root,
       {"instance", "nope"},
       MatchOnCommandName,
       "none",
       "objectstore instance"},
      {"earlier name missing: nothing",
       t->root,
       {"nope", "list"},
       MatchOnCommandName,
       "none",
       "none"},
      {"earlier names by exact name, not alias",
       t->root,
       {"inst", "list"},
       MatchOnCommandName,
       "none",
       "none"},
      {"last name through the matcher",
       t->root,
       {"instance", "new"},
       by_alias,
       "objectstore instance create",
       "objectstore instance"},
      {"matcher refuses the name",
       t->root,
       {"instance", "create"},
       by_alias,
       "none",
       "objectstore instance"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HierarchyMatch got = FindSubCommandByHierarchy(c.start, c.names, c.matcher);
    EXPECT_EQ(PathOf(got.command), c.want_command);
    EXPECT_EQ(PathOf(got.parent), c.want_parent);
  }
}

TEST(MatchOnCommandNameTest, FirstWordOfTheUseLineExactly) {
  auto t = testing::NewTestPlugin();
  EXPECT_TRUE(MatchOnCommandName(*t->create, "create"));
  EXPECT_FALSE(MatchOnCommandName(*t->create, "create NAME"));
  EXPECT_FALSE(MatchOnCommandName(*t->create, "new"));
  EXPECT_FALSE(MatchOnCommandName(*t->create, "Create"));
}

TEST(HierarchyFromMappedCommandPathTest, NamesBetweenAnchorAndCommand) {
  auto t = testing::NewTestPlugin();
  // Has no parent, so it takes the part of the root when the mapped path is empty.
  cli::Command lone("lone");
  const struct {
    std::string name;
    std::string mapped;
    cli::Command* cmd;
    std::vector<std::string> want;
    // An empty text means success is expected. This keeps two outcomes apart: the anchor itself
    // gives an empty list, while a command outside the anchor gives an error.
    std::string want_error;
  } cases[] = {
      {"below the anchor", "instance", t->list, {"list"}, ""},
      {"the anchor itself", "instance", t->instance, {}, ""},
      {"outside the anchor",
       "instance",
       t->version,
       {},
       "fail to locate mapped command path 'instance'"},
      {"empty path anchors at the root", "", t->list, {"instance", "list"}, ""},
      {"the root with an empty path", "", t->root, {}, ""},
      {"deeper anchor", "instance create", t->create, {}, ""},
      {"anchor that does not exist",
       "instance nope",
       t->list,
       {},
       "fail to locate mapped command path 'instance nope'"},
      {"anchor by alias is no anchor",
       "inst",
       t->list,
       {},
       "fail to locate mapped command path 'inst'"},
      {"command without a parent is its own root", "", &lone, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<std::vector<std::string>> got = HierarchyFromMappedCommandPath(c.mapped, *c.cmd);
    if (c.want_error.empty()) {
      // ASSERT leaves the test here, because the next line reads a value that a failed result does
      // not hold.
      ASSERT_TRUE(got.ok()) << got.error().message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), c.want_error);
    }
  }
}

TEST(UpdateCommandLevelMapEntriesTest, CompletesFromTheSourceCommand) {
  auto t = testing::NewTestPlugin();
  cli::Command* info = nullptr;
  for (cli::Command* c : t->root->Commands()) {
    if (c->Name() == "info") info = c;
  }
  ASSERT_NE(info, nullptr);
  PluginDescriptor d = testing::ObjectStoreDescriptor();
  // The rows cover texts to fill in, texts already set, an empty path and paths that do not
  // resolve. "instance bogus" takes its texts from instance, the part that was found, while
  // "bogus" stays empty. "inst list" resolves through an alias, which
  // HierarchyFromMappedCommandPath refuses.
  d.command_map = {
      {"instance", "store", "", "", {}},     {"instance create", "mk", "o", "Make one", {"m"}},
      {"", "objectstore", "", "", {}},       {"bogus", "b", "", "", {}},
      {"instance bogus", "ib", "", "", {}},  {"inst list", "ls", "", "", {}},
      {"service version", "sv", "", "", {}},
  };
  // The command passed in is a child of the root, yet "instance" still resolves, so source paths
  // are not looked up below that command.
  UpdateCommandLevelMapEntries(*info, &d);
  const struct {
    std::string description;
    std::vector<std::string> aliases;
  } want[] = {
      {"ObjectStore Instance commands", {"inst"}},
      {"Make one", {"m"}},
      {"", {}},
      {"", {}},
      {"ObjectStore Instance commands", {"inst"}},
      {"List ObjectStore Instances", {}},
      {"Show the object-store service version", {}},
  };
  // Entries and expectations are paired by position, so the sizes must agree before the loop; a
  // longer map would index past the end of want.
  ASSERT_EQ(d.command_map.size(), std::size(want));
  for (size_t i = 0; i < d.command_map.size(); ++i) {
    SCOPED_TRACE(d.command_map[i].source_command_path);
    EXPECT_EQ(d.command_map[i].description, want[i].description);
    EXPECT_EQ(d.command_map[i].aliases, want[i].aliases);
  }
}

}  // namespace
}  // namespace plugin
