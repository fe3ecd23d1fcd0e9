/*
 * Checks the Markdown pages made from a command tree, from the whole generate-docs command down to
 * the functions that build the tree. For a run, the plugin's root is placed below a host root
 * named orn, mapped commands are put at their destinations, and one page is written per visible
 * command. Afterwards the plugin's root must have no parent again, on success and on failure.
 * Tests of the command write to a temporary directory of their own; the later ones build small
 * trees in memory and look at the page text or at the resulting nodes.
 */
#include "plugin/docs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "plugin/doctree.h"
#include "test_tree.h"

namespace plugin {
namespace {

namespace fs = std::filesystem;

// The flag belongs to the plugin's root: that page lists it under its own options, and pages below
// it list it as inherited. The expected texts wrap it in std::string because two character arrays
// cannot be joined with +.
constexpr char kVerboseListing[] =
    "      --verbose int32   Sets the log level between 0 to 9 for this command invocation.\n";

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string, not
// an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

/// Every file of `dir` by name with its content.
std::map<std::string, std::string> Pages(const fs::path& dir) {
  // The map sorts by name, so comparisons do not depend on the order in which the directory is
  // read. Subdirectories count as entries too but are not entered.
  std::map<std::string, std::string> pages;
  for (const auto& entry : fs::directory_iterator(dir)) {
    pages[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return pages;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& pages) {
  std::vector<std::string> names;
  for (const auto& [name, content] : pages) names.push_back(name);
  return names;
}

// Gives each test an empty directory, named after the process id and the test, so that test
// processes running side by side do not share one.
class GenDocsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("docs_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left, since the tests count the
    // entries.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(GenDocsTest, CommandAttributes) {
  PluginDescriptor descriptor = testing::ObjectStoreDescriptor();
  // The command is given the address of the descriptor, which is declared first and therefore
  // outlives it.
  auto cmd = NewGenDocsCommand(&descriptor);
  EXPECT_EQ(cmd->use, "generate-docs");
  EXPECT_FALSE(cmd->short_desc.empty());
  EXPECT_TRUE(cmd->hidden);
  EXPECT_EQ(
      cmd->LocalFlags().FlagUsages(),
      "  -d, --docs-dir string   destination for docs output (default \"docs/cli/commands\")\n");
}

// The first two rows end with the system's reason because stat fails on the path. For the regular
// file stat succeeds and the path is just not a directory, so the text stops after the hint.
TEST_F(GenDocsTest, OutputDirectoryMustExistAndBeADirectory) {
  // The temporary stream closes the file at the end of the statement.
  std::ofstream(dir_ / "file") << "x";
  const std::string prefix = "error reading docs output directory '";
  const std::string suffix =
      "', make sure directory exists or provide docs output directory as input value to "
      "'--docs-dir' flag";
  const struct {
    std::string name;
    std::string dir;
    std::string want;
  } cases[] = {
      {"missing", (dir_ / "missing").string(),
       prefix + (dir_ / "missing").string() + suffix + ": stat " + (dir_ / "missing").string() +
           ": no such file or directory"},
      {"below a file", (dir_ / "file" / "x").string(),
       prefix + (dir_ / "file" / "x").string() + suffix + ": stat " +
           (dir_ / "file" / "x").string() + ": not a directory"},
      {"regular file", (dir_ / "file").string(), prefix + (dir_ / "file").string() + suffix},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a fresh plugin, so nothing from the previous failed run carries over.
    auto t = testing::NewTestPlugin();
    base::Status status = t->Run({"generate-docs", "--docs-dir", c.dir});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), c.want);
    EXPECT_EQ(Pages(dir_).size(), 1u);  // only the file made above
  }
}

TEST_F(GenDocsTest, PluginTreeGivesOnePagePerVisibleCommand) {
  auto t = testing::NewTestPlugin();
  // Uses the short flag; other tests use --docs-dir.
  base::Status status = t->Run({"generate-docs", "-d", dir_.string()});
  ASSERT_TRUE(status.ok()) << status.error().message();
  // A successful run prints nothing on either stream.
  EXPECT_EQ(t->out.str(), "");
  EXPECT_EQ(t->err.str(), "");

  const auto pages = Pages(dir_);
  // A page is named after the full command path with underscores for blanks. The generate-docs and
  // version commands can be run on the plugin's root, yet neither gets a page.
  EXPECT_EQ(Names(pages),
            (std::vector<std::string>{
                "orn.md", "orn_objectstore.md", "orn_objectstore_instance.md",
                "orn_objectstore_instance_create.md", "orn_objectstore_instance_list.md",
                "orn_objectstore_internal.md", "orn_objectstore_internal_get.md",
                "orn_objectstore_service.md", "orn_objectstore_service_version.md"}));

  // The page of the host root has no usage block and no inherited options, and the plugin's root
  // is its single related command.
  EXPECT_EQ(pages.at("orn.md"),
            "## orn\n\n"
            "The main ORN CLI\n\n"
            "### Options\n\n"
            "```\n"
            "  -h, --help   help for orn\n"
            "```\n\n"
            "### SEE ALSO\n\n"
            "* [orn objectstore](orn_objectstore.md)\t - Objectstore instance operations\n"
            "\n");
  // Related commands start with the parent, followed by the children sorted by name.
  EXPECT_EQ(pages.at("orn_objectstore.md"),
            "## orn objectstore\n\n"
            "Objectstore instance operations\n\n"
            "### Options\n\n"
            "```\n"
            "  -h, --help            help for objectstore\n" +
                std::string(kVerboseListing) +
                "```\n\n"
                "### SEE ALSO\n\n"
                "* [orn](orn.md)\t - The main ORN CLI\n"
                "* [orn objectstore instance](orn_objectstore_instance.md)\t - ObjectStore "
                "Instance commands\n"
                "* [orn objectstore internal](orn_objectstore_internal.md)\t - ObjectStore "
                "internal commands\n"
                "* [orn objectstore service](orn_objectstore_service.md)\t - ObjectStore service "
                "commands\n"
                "\n");
  // One level below the plugin's root the verbose flag moves from the command's own options to the
  // inherited ones.
  EXPECT_EQ(pages.at("orn_objectstore_instance.md"),
            "## orn objectstore instance\n\n"
            "ObjectStore Instance commands\n\n"
            "### Options\n\n"
            "```\n"
            "  -h, --help   help for instance\n"
            "```\n\n"
            "### Options inherited from parent commands\n\n"
            "```\n" +
                std::string(kVerboseListing) +
                "```\n\n"
                "### SEE ALSO\n\n"
                "* [orn objectstore](orn_objectstore.md)\t - Objectstore instance operations\n"
                "* [orn objectstore instance create](orn_objectstore_instance_create.md)\t - "
                "Create an ObjectStore instance\n"
                "* [orn objectstore instance list](orn_objectstore_instance_list.md)\t - List "
                "ObjectStore Instances\n"
                "\n");
  // A command that can be run also gets a usage block, with the full path from orn on. The example
  // text is copied as it stands, without that prefix and with both of its lines.
  EXPECT_EQ(pages.at("orn_objectstore_instance_create.md"),
            "## orn objectstore instance create\n\n"
            "Create an ObjectStore instance\n\n"
            "```\n"
            "orn objectstore instance create NAME [flags]\n"
            "```\n\n"
            "### Examples\n\n"
            "```\n"
            "objectstore instance create my-store --dry-run\n"
            "second line\n"
            "```\n\n"
            "### Options\n\n"
            "```\n"
            "      --dry-run   Only print what would be done\n"
            "  -h, --help      help for create\n"
            "```\n\n"
            "### Options inherited from parent commands\n\n"
            "```\n" +
                std::string(kVerboseListing) +
                "```\n\n"
                "### SEE ALSO\n\n"
                "* [orn objectstore instance](orn_objectstore_instance.md)\t - ObjectStore "
                "Instance commands\n"
                "\n");
  for (const auto& [name, content] : pages) {
    SCOPED_TRACE(name);
    // These two pages are skipped because the flag is defined on the plugin's root: the host is
    // above it, and the root itself lists the flag as its own.
    if (name == "orn.md" || name == "orn_objectstore.md") continue;
    EXPECT_NE(content.find("### Options inherited from parent commands\n\n```\n" +
                           std::string(kVerboseListing) + "```\n\n"),
              std::string::npos);
  }

  // The plugin root is a tree root again and the tree still runs.
  EXPECT_EQ(t->root->Parent(), nullptr);
  // The page titles began with orn; once the run is over the path starts at the plugin's root
  // again.
  EXPECT_EQ(t->root->CommandPath(), "objectstore");
  t->out.str("");
  EXPECT_TRUE(t->Run({"version"}).ok());
  EXPECT_EQ(t->out.str(), "v0.0.3\n");
}

// An empty value falls back to docs/cli/commands, relative to the current directory. The test
// therefore creates that path in its own directory and moves there for the run.
TEST_F(GenDocsTest, EmptyDirectoryValueMeansTheDefault) {
  fs::create_directories(dir_ / "docs" / "cli" / "commands");
  // The current directory belongs to the whole process. It is put back right after the run, before
  // the first ASSERT, because a failing ASSERT leaves the test at once and would skip the restore.
  const fs::path saved = fs::current_path();
  fs::current_path(dir_);
  auto t = testing::NewTestPlugin();
  base::Status status = t->Run({"generate-docs", "--docs-dir="});
  fs::current_path(saved);
  ASSERT_TRUE(status.ok()) << status.error().message();
  // The same nine pages as for the plain plugin tree.
  EXPECT_EQ(Pages(dir_ / "docs" / "cli" / "commands").size(), 9u);
}

// The default directory is not created on demand: with an empty current directory the run fails,
// and the message shows the relative path as it is.
TEST_F(GenDocsTest, DefaultDirectoryMissingFails) {
  const fs::path saved = fs::current_path();
  fs::current_path(dir_);
  auto t = testing::NewTestPlugin();
  base::Status status = t->Run({"generate-docs"});
  fs::current_path(saved);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(),
            "error reading docs output directory 'docs/cli/commands', make sure directory exists "
            "or provide docs output directory as input value to '--docs-dir' flag: stat "
            "docs/cli/commands: no such file or directory");
}

TEST_F(GenDocsTest, PageThatCannotBeWrittenEndsTheRunAndKeepsEarlierPages) {
  // A directory with the name of the host page makes that one write fail. The eight other pages
  // are already there by then, so the page of a command is written after those of the commands
  // below it.
  fs::create_directories(dir_ / "orn.md");
  auto t = testing::NewTestPlugin();
  base::Status status = t->Run({"generate-docs", "--docs-dir", dir_.string()});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(),
            "error generating docs \"open " + (dir_ / "orn.md").string() + ": is a directory\"");
  EXPECT_EQ(Pages(dir_).size(), 9u);  // eight pages and the blocking directory
  // The plugin's root is detached from the host on the error path as well.
  EXPECT_EQ(t->root->Parent(), nullptr);
}

// A mapped command appears in both places: the nine pages of the plugin tree stay, and store with
// its two children adds three, giving twelve.
TEST_F(GenDocsTest, MappedCommandsAreDocumentedAtTheirDestinations) {
  PluginDescriptor descriptor = testing::ObjectStoreDescriptor();
  // The fields are source path, destination path, overrides, description and aliases; the source
  // path is relative to the plugin's root.
  descriptor.command_map = {{"instance", "store", "", "Stores", {"st"}}};
  auto t = testing::NewTestPlugin(descriptor);
  base::Status status = t->Run({"generate-docs", "--docs-dir", dir_.string()});
  ASSERT_TRUE(status.ok()) << status.error().message();
  const auto pages = Pages(dir_);
  EXPECT_EQ(Names(pages),
            (std::vector<std::string>{
                "orn.md", "orn_objectstore.md", "orn_objectstore_instance.md",
                "orn_objectstore_instance_create.md", "orn_objectstore_instance_list.md",
                "orn_objectstore_internal.md", "orn_objectstore_internal_get.md",
                "orn_objectstore_service.md", "orn_objectstore_service_version.md", "orn_store.md",
                "orn_store_create.md", "orn_store_list.md"}));
  // The description of the map entry replaces the one of the instance command.
  EXPECT_EQ(pages.at("orn.md"),
            "## orn\n\n"
            "The main ORN CLI\n\n"
            "### Options\n\n"
            "```\n"
            "  -h, --help   help for orn\n"
            "```\n\n"
            "### SEE ALSO\n\n"
            "* [orn objectstore](orn_objectstore.md)\t - Objectstore instance operations\n"
            "* [orn store](orn_store.md)\t - Stores\n"
            "\n");
  // The children keep their own descriptions, and their paths now run through store.
  EXPECT_EQ(pages.at("orn_store.md"),
            "## orn store\n\n"
            "Stores\n\n"
            "### Options\n\n"
            "```\n"
            "  -h, --help   help for store\n"
            "```\n\n"
            "### SEE ALSO\n\n"
            "* [orn](orn.md)\t - The main ORN CLI\n"
            "* [orn store create](orn_store_create.md)\t - Create an ObjectStore instance\n"
            "* [orn store list](orn_store_list.md)\t - List ObjectStore Instances\n"
            "\n");
  // No inherited options here: the copy hangs directly below orn, outside the plugin's root that
  // defines the verbose flag.
  EXPECT_EQ(pages.at("orn_store_list.md"),
            "## orn store list\n\n"
            "List ObjectStore Instances\n\n"
            "```\n"
            "orn store list [flags]\n"
            "```\n\n"
            "### Options\n\n"
            "```\n"
            "  -h, --help            help for list\n"
            "  -o, --output string   Output format (default \"table\")\n"
            "```\n\n"
            "### SEE ALSO\n\n"
            "* [orn store](orn_store.md)\t - Stores\n"
            "\n");
  // The plugin's own tree keeps its commands (and gained the help command
  // its page added).
  std::vector<std::string> uses;
  for (cli::Command* child : t->instance->ChildrenSorted()) uses.push_back(child->use);
  EXPECT_EQ(uses, (std::vector<std::string>{"create NAME", "help [command]", "list"}));
  // Renaming applies to the mapped copy, so the plugin's own command is still called instance.
  EXPECT_EQ(t->instance->use, "instance");
  // No entry maps the plugin's root in this test, so it stays visible; the next test shows the
  // other case.
  EXPECT_FALSE(t->root->hidden);
}

TEST_F(GenDocsTest, MappedPluginRootIsHiddenAndItsCopyDocumented) {
  PluginDescriptor descriptor = testing::ObjectStoreDescriptor();
  // An empty source path stands for the plugin's root itself, so the whole tree is mapped to os.
  // Both descriptions are empty, so the commands' own texts must be used.
  descriptor.command_map = {{"", "os", "", "", {}}, {"instance", "store", "", "", {}}};
  auto t = testing::NewTestPlugin(descriptor);
  // The order is read from the plugin's own descriptor, because the run sorts its map in place: by
  // descending source path, "instance" comes before the empty path although it was given second.
  PluginDescriptor* live = &t->descriptor;
  base::Status status = t->Run({"generate-docs", "--docs-dir", dir_.string()});
  ASSERT_TRUE(status.ok()) << status.error().message();
  EXPECT_EQ(live->command_map[0].source_command_path, "instance");
  EXPECT_EQ(live->command_map[1].source_command_path, "");
  // The original root is hidden once it is mapped, so there is no page under orn_objectstore and
  // its copy is documented as orn_os.
  EXPECT_TRUE(t->root->hidden);
  const auto pages = Pages(dir_);
  EXPECT_EQ(Names(pages),
            (std::vector<std::string>{"orn.md", "orn_os.md", "orn_os_instance.md",
                                      "orn_os_instance_create.md", "orn_os_instance_list.md",
                                      "orn_os_internal.md", "orn_os_internal_get.md",
                                      "orn_os_service.md", "orn_os_service_version.md",
                                      "orn_store.md", "orn_store_create.md", "orn_store_list.md"}));
  // With empty descriptions in the map, each line shows the text of the command it was made from.
  EXPECT_EQ(pages.at("orn.md"),
            "## orn\n\n"
            "The main ORN CLI\n\n"
            "### Options\n\n"
            "```\n"
            "  -h, --help   help for orn\n"
            "```\n\n"
            "### SEE ALSO\n\n"
            "* [orn os](orn_os.md)\t - Objectstore instance operations\n"
            "* [orn store](orn_store.md)\t - ObjectStore Instance commands\n"
            "\n");
  // The copy of the root brings the verbose flag along, so commands below os inherit it, unlike
  // those below store.
  EXPECT_EQ(pages.at("orn_os_service_version.md"),
            "## orn os service version\n\n"
            "Show the object-store service version\n\n"
            "```\n"
            "orn os service version [flags]\n"
            "```\n\n"
            "### Options\n\n"
            "```\n"
            "  -h, --help   help for version\n"
            "```\n\n"
            "### Options inherited from parent commands\n\n"
            "```\n" +
                std::string(kVerboseListing) +
                "```\n\n"
                "### SEE ALSO\n\n"
                "* [orn os service](orn_os_service.md)\t - ObjectStore service commands\n"
                "\n");
}

// For a tree whose root is not the host, titles and usage lines keep the plain path, while link
// targets get orn_ in front: "tool sub" links to orn_tool_sub.md.
TEST(GenMarkdownTest, PagesOutsideTheHostTreeLinkUnderTheHostPrefix) {
  cli::Command tool("tool");
  tool.short_desc = "A tool";
  // A long description that differs from the short one gets its own Synopsis section.
  tool.long_desc = "Longer words.";
  // Having a run function is what gives the page its usage line.
  tool.run = testing::Succeed();
  auto sub = std::make_unique<cli::Command>("sub ARG");
  sub->short_desc = "Sub";
  sub->run = testing::Succeed();
  // The tree takes ownership; the returned pointer is kept so that the child's page can be made as
  // well.
  cli::Command* added = tool.AddCommand(std::move(sub));
  // A hidden command must not be listed among the related ones, even though it can be run.
  auto hidden = std::make_unique<cli::Command>("secret");
  hidden->hidden = true;
  hidden->run = testing::Succeed();
  tool.AddCommand(std::move(hidden));
  // This one has neither a run function nor children, so it is a mere help topic and is left out
  // of the list too.
  auto topic = std::make_unique<cli::Command>("topic");
  topic->short_desc = "A help topic";
  tool.AddCommand(std::move(topic));

  EXPECT_EQ(GenMarkdown(tool),
            "## tool\n\n"
            "A tool\n\n"
            "### Synopsis\n\n"
            "Longer words.\n\n"
            "```\n"
            "tool [flags]\n"
            "```\n\n"
            "### Options\n\n"
            "```\n"
            "  -h, --help   help for tool\n"
            "```\n\n"
            "### SEE ALSO\n\n"
            "* [tool sub](orn_tool_sub.md)\t - Sub\n"
            "\n");
  EXPECT_EQ(GenMarkdown(*added),
            "## tool sub\n\n"
            "Sub\n\n"
            "```\n"
            "tool sub ARG [flags]\n"
            "```\n\n"
            "### Options\n\n"
            "```\n"
            "  -h, --help   help for sub\n"
            "```\n\n"
            "### SEE ALSO\n\n"
            "* [tool](orn_tool.md)\t - A tool\n"
            "\n");
}

// Without a run function there is no usage block, and without relatives no SEE ALSO section. The
// empty description still takes up its paragraph, hence four line breaks in a row after the title;
// the help option is listed even here.
TEST(GenMarkdownTest, LoneCommandWithoutFlagsOrRelatives) {
  cli::Command lone("lone");
  lone.short_desc = "";
  EXPECT_EQ(GenMarkdown(lone),
            "## lone\n\n\n\n### Options\n\n```\n  -h, --help   help for lone\n```\n\n");
}

// The host already holds a. Destination "a b c" therefore reuses a, adds a placeholder b and puts
// the command there as c. A destination that is blank or already taken leaves the host as it was.
TEST(MapCommandTest, PlacesCommandsAtTheirDestinations) {
  const struct {
    std::string name;
    CommandMapEntry entry;
    std::vector<std::string> want_paths;  // every command below the host root
    // Left empty in the rows where nothing may be placed.
    std::string want_use;
    std::string want_short;
    std::vector<std::string> want_aliases;
  } cases[] = {
      {"placeholders for missing names",
       {"x", "a b c", "", "", {}},
       {"orn a", "orn a b", "orn a b c"},
       "c",
       "old",
       {"y"}},
      {"entry description and aliases",
       {"x", "z", "", "new", {"k", "l"}},
       {"orn a", "orn z"},
       "z",
       "new",
       {"z", "k", "l"}},
      {"existing destination: nothing placed", {"x", "a", "", "", {}}, {"orn a"}, "", "", {}},
      {"empty destination: nothing placed", {"x", "  ", "", "", {}}, {"orn a"}, "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cli::Command host("orn");
    host.AddCommand(std::make_unique<cli::Command>("a"));
    auto cmd = std::make_unique<cli::Command>("x ARG");
    // Hidden at the source on purpose: the placed command must be visible.
    cmd->hidden = true;
    cmd->short_desc = "old";
    // Kept when the entry has no aliases. Otherwise they are replaced by the destination name
    // followed by the entry's own, as in z, k, l.
    cmd->aliases = {"y"};
    // The command is moved in, so below it can be found only by walking the host.
    MapCommand(host, std::move(cmd), &c.entry);

    std::vector<std::string> paths;
    cli::Command* placed = nullptr;
    // The function is held in a std::function so that it can call itself by name. It visits a
    // command before its children, which gives the order of the wanted paths.
    std::function<void(cli::Command&)> walk = [&](cli::Command& node) {
      for (cli::Command* child : node.ChildrenSorted()) {
        paths.push_back(child->CommandPath());
        // The placed command is recognised by its description because its name changes. Neither a
        // nor a placeholder has one, so they cannot be mistaken for it.
        if (child->short_desc == "old" || child->short_desc == "new") placed = child;
        walk(*child);
      }
    };
    walk(host);
    EXPECT_EQ(paths, c.want_paths);
    if (c.want_use.empty()) {
      EXPECT_EQ(placed, nullptr);
      continue;
    }
    ASSERT_NE(placed, nullptr);
    // The source was "x ARG"; placing it replaces the whole use text, so the argument part is
    // gone.
    EXPECT_EQ(placed->use, c.want_use);
    EXPECT_FALSE(placed->hidden);
    EXPECT_EQ(placed->short_desc, c.want_short);
    EXPECT_EQ(placed->aliases, c.want_aliases);
  }
}

// The entry's description and aliases belong to the command at the end of the path, q, and must
// not show up on the placeholder p.
TEST(MapCommandTest, PlaceholdersCarryOnlyTheirName) {
  cli::Command host("orn");
  CommandMapEntry entry{"x", "p q", "", "d", {"al"}};
  MapCommand(host, std::make_unique<cli::Command>("x"), &entry);
  ASSERT_EQ(host.Commands().size(), 1u);
  cli::Command* p = host.Commands()[0];
  EXPECT_EQ(p->use, "p");
  EXPECT_EQ(p->short_desc, "");
  EXPECT_TRUE(p->aliases.empty());
  EXPECT_FALSE(p->Runnable());
  // Without an entry there is no destination, so the host keeps its single child.
  MapCommand(host, std::make_unique<cli::Command>("y"), nullptr);
  EXPECT_EQ(host.Commands().size(), 1u);
}

// The copy must be a separate tree: equal names and texts, but different nodes at each level, with
// the source left whole.
TEST(CloneChildCommandsTest, CopiesTheSubtreeAndItsHelpCommand) {
  cli::Command source("p");
  cli::Command* x = source.AddCommand(std::make_unique<cli::Command>("x"));
  cli::Command* y = x->AddCommand(std::make_unique<cli::Command>("y Y"));
  y->short_desc = "why";
  // Adds the help command as a child of the source, which also remembers it as its help command;
  // both links have to be rebuilt in the copy.
  source.InitDefaultHelpCmd();
  ASSERT_NE(source.HelpCommand(), nullptr);

  std::unique_ptr<cli::Command> copy = source.CloneShallow();
  // Fills the shallow copy with copies of the children, down through all levels.
  CloneChildCommands(*copy, source);

  std::vector<std::string> names;
  for (cli::Command* child : copy->ChildrenSorted()) names.push_back(child->use);
  EXPECT_EQ(names, (std::vector<std::string>{"help [command]", "x"}));
  ASSERT_NE(copy->HelpCommand(), nullptr);
  EXPECT_EQ(copy->HelpCommand()->Parent(), copy.get());
  // The copy must point to its own help command. Sharing the source's would tie it to a node that
  // the source owns.
  EXPECT_NE(copy->HelpCommand(), source.HelpCommand());
  // Index 1 is x, because "help [command]" sorts before it.
  cli::Command* x_copy = copy->ChildrenSorted()[1];
  EXPECT_NE(x_copy, x);
  ASSERT_EQ(x_copy->Commands().size(), 1u);
  // A new node one level further down shows that grandchildren are copied as well, not shared.
  EXPECT_NE(x_copy->Commands()[0], y);
  EXPECT_EQ(x_copy->Commands()[0]->short_desc, "why");
  // The source keeps all its children.
  EXPECT_EQ(source.Commands().size(), 2u);
  EXPECT_EQ(x->Commands().size(), 1u);
  EXPECT_EQ(x->Commands()[0], y);
}

TEST(RebuildOrnCommandTreeTest, SortsTheMapAndSkipsUnknownSources) {
  // The tree takes a plain pointer and does not own the plugin's root; the unique_ptr on the next
  // line does, and frees it at the end of the test.
  cli::Command* plugin_root = new cli::Command("objectstore");
  std::unique_ptr<cli::Command> owner(plugin_root);
  plugin_root->AddCommand(std::make_unique<cli::Command>("instance"))->short_desc = "inst";
  PluginDescriptor descriptor;
  // Only instance exists below the plugin's root. The other three sources match no command and
  // must be passed over without an error.
  descriptor.command_map = {{"a", "d1", "", "", {}},
                            {"instance", "d2", "", "", {}},
                            {"nothing here", "d3", "", "", {}},
                            {"b", "d4", "", "", {}}};
  {
    // The tree lives in a block of its own so that its destruction, which detaches the plugin's
    // root, can be checked afterwards.
    auto tree =
        RebuildOrnCommandTree(std::make_unique<cli::Command>("orn"), plugin_root, &descriptor);
    EXPECT_EQ(plugin_root->Parent(), &tree->root());
    std::vector<std::string> names;
    for (cli::Command* child : tree->root().ChildrenSorted()) names.push_back(child->use);
    // Just d2 was placed. The plugin's root stands beside it under its own name, since no entry
    // maps it.
    EXPECT_EQ(names, (std::vector<std::string>{"d2", "objectstore"}));
  }
  // Destroying the tree clears the parent link, which would otherwise point to a host that no
  // longer exists.
  EXPECT_EQ(plugin_root->Parent(), nullptr);
  std::vector<std::string> order;
  for (const auto& entry : descriptor.command_map) order.push_back(entry.source_command_path);
  // The map was sorted in place by descending source path, and that order stays in the caller's
  // descriptor after the tree is gone.
  EXPECT_EQ(order, (std::vector<std::string>{"nothing here", "instance", "b", "a"}));
}

}  // namespace
}  // namespace plugin
