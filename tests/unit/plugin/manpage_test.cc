// The manual pages (made at build time by tools/manpages): the same commands, use
// lines, examples and flag listings as the Markdown pages of the same tree,
// and roff that prints the text as written.
#include "plugin/manpage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "plugin/docs.h"
#include "test_tree.h"

namespace plugin {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> Pages(const fs::path& dir) {
  std::map<std::string, std::string> pages;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    pages[entry.path().filename().string()] = ss.str();
  }
  return pages;
}

/// The text a roff escape of ours stands for.
std::string Unroff(std::string text) {
  const std::pair<std::string, std::string> escapes[] = {{"\\-", "-"}, {"\\e", "\\"}, {"\\&", ""}};
  for (const auto& [from, to] : escapes) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, from.size(), to);
      at += to.size();
    }
  }
  return text;
}

/// The text between `start` and the next `end` after it; "" without `start`.
std::string Between(const std::string& text, const std::string& start, const std::string& end) {
  const size_t from = text.find(start);
  if (from == std::string::npos) return "";
  const size_t to = text.find(end, from + start.size());
  return text.substr(from + start.size(), to - from - start.size());
}

/// A man page's section: its lines up to the next .SH (unescaped), or the
/// verbatim block in it.
std::string ManSection(const std::string& page, const std::string& title) {
  std::string body = Between(page, ".SH " + title + "\n", "\n.SH ");
  if (body.rfind(".nf\n", 0) == 0) body = Between(body, ".nf\n", ".fi");
  return Unroff(body);
}

/// The code block after a Markdown heading ("" for none); `heading` empty:
/// the use-line block, the first block ahead of any "### " heading but
/// Synopsis.
std::string MarkdownBlock(const std::string& page, const std::string& heading) {
  if (!heading.empty()) return Between(page, "### " + heading + "\n\n```\n", "```\n");
  std::string head = page.substr(0, page.find("\n### ", page.find("### Synopsis") + 1));
  return Between(head, "```\n", "```\n");
}

/// "orn_objectstore_instance_create.md" -> "objectstore-instance-create.1".
std::string ManNameOf(std::string markdown_name) {
  markdown_name = markdown_name.substr(4, markdown_name.size() - 7);
  for (char& c : markdown_name) {
    if (c == '_') c = '-';
  }
  return markdown_name + ".1";
}

class ManPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("manpage_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "md");
    fs::create_directories(dir_ / "man");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

// Every Markdown page below the host root has a manual page, and nothing
// else has one; each says the same: name line, use line, examples, flags
// and the commands it refers to. With and without a command map.
TEST_F(ManPageTest, PagesFollowTheMarkdownPages) {
  PluginDescriptor mapped = testing::ObjectStoreDescriptor();
  mapped.command_map = {{"instance", "store", "", "Stores", {"st"}}};
  const struct {
    std::string name;
    PluginDescriptor descriptor;
  } cases[] = {{"plugin tree", testing::ObjectStoreDescriptor()}, {"mapped", mapped}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "md");
    fs::remove_all(dir_ / "man");
    fs::create_directories(dir_ / "md");
    fs::create_directories(dir_ / "man");
    auto markdown_plugin = testing::NewTestPlugin(c.descriptor);
    ASSERT_TRUE(markdown_plugin->Run({"generate-docs", "-d", (dir_ / "md").string()}).ok());
    auto man_plugin = testing::NewTestPlugin(c.descriptor);
    base::Status status = GenerateDocs(*man_plugin->root, &man_plugin->descriptor,
                                       (dir_ / "man").string(), DocsFormat::kMan);
    ASSERT_TRUE(status.ok()) << status.error().message();

    const auto markdown = Pages(dir_ / "md");
    const auto man = Pages(dir_ / "man");
    std::vector<std::string> want_names;
    for (const auto& [name, page] : markdown) {
      if (name != "orn.md") want_names.push_back(ManNameOf(name));
    }
    std::sort(want_names.begin(), want_names.end());
    std::vector<std::string> got_names;
    for (const auto& [name, page] : man) got_names.push_back(name);
    EXPECT_EQ(got_names, want_names);

    for (const auto& [md_name, md] : markdown) {
      if (md_name == "orn.md") continue;
      SCOPED_TRACE(md_name);
      const std::string name = ManNameOf(md_name);
      ASSERT_TRUE(man.count(name));
      const std::string& page = man.at(name);
      const std::string stem = name.substr(0, name.size() - 2);
      const std::string short_desc = Between(md, "\n\n", "\n\n");
      EXPECT_EQ(ManSection(page, "NAME"), stem + " - " + short_desc);
      EXPECT_EQ(ManSection(page, "SYNOPSIS"), MarkdownBlock(md, ""));
      EXPECT_FALSE(MarkdownBlock(md, "Options").empty());
      EXPECT_EQ(ManSection(page, "OPTIONS"), MarkdownBlock(md, "Options"));
      EXPECT_EQ(ManSection(page, "OPTIONS INHERITED FROM PARENT COMMANDS"),
                MarkdownBlock(md, "Options inherited from parent commands"));
      EXPECT_EQ(ManSection(page, "EXAMPLES"), MarkdownBlock(md, "Examples"));
      // SEE ALSO: the Markdown links less the host root's page.
      std::string want_refs;
      const std::string see_also = Between(md, "### SEE ALSO\n\n", "\n\n");
      for (size_t at = see_also.find("]("); at != std::string::npos;
           at = see_also.find("](", at + 1)) {
        const std::string link = see_also.substr(at + 2, see_also.find(')', at) - at - 2);
        if (link == "orn.md") continue;
        const std::string ref = ManNameOf(link);
        want_refs +=
            (want_refs.empty() ? "" : ",\n") + ("\\fB" + ref.substr(0, ref.size() - 2)) + "\\fR(1)";
      }
      EXPECT_EQ(ManSection(page, "SEE ALSO"), want_refs.empty() ? "" : want_refs + "\n");
    }
  }
}

TEST_F(ManPageTest, PageText) {
  auto t = testing::NewTestPlugin();
  ASSERT_TRUE(GenerateDocs(*t->root, &t->descriptor, dir_.string(), DocsFormat::kMan).ok());
  EXPECT_EQ(Pages(dir_).at("objectstore-instance-create.1"),
            ".TH \"OBJECTSTORE\\-INSTANCE\\-CREATE\" \"1\" \"\" \"objectstore v0.0.3\" "
            "\"User Commands\"\n"
            ".SH NAME\n"
            "objectstore\\-instance\\-create \\- Create an ObjectStore instance\n"
            ".SH SYNOPSIS\n"
            ".nf\n"
            "orn objectstore instance create NAME [flags]\n"
            ".fi\n"
            ".SH DESCRIPTION\n"
            "Create an ObjectStore instance\n"
            ".SH OPTIONS\n"
            ".nf\n"
            "      \\-\\-dry\\-run   Only print what would be done\n"
            "  \\-h, \\-\\-help      help for create\n"
            ".fi\n"
            ".SH OPTIONS INHERITED FROM PARENT COMMANDS\n"
            ".nf\n"
            "      \\-\\-verbose int32   Sets the log level between 0 to 9 for this command "
            "invocation.\n"
            ".fi\n"
            ".SH EXAMPLES\n"
            ".nf\n"
            "objectstore instance create my\\-store \\-\\-dry\\-run\n"
            "second line\n"
            ".fi\n"
            ".SH SEE ALSO\n"
            "\\fBobjectstore\\-instance\\fR(1)\n");
}

// Text that roff would take as requests or escapes prints as written:
// a leading "." or "'", a backslash; an empty line starts a paragraph and
// an indented line starts a line of its own.
TEST_F(ManPageTest, DescriptionsAreEscapedAndKeepTheirParagraphs) {
  cli::Command host("orn");
  auto tool = std::make_unique<cli::Command>("tool");
  tool->short_desc = "A tool";
  tool->long_desc = ".first line\n'quoted\nC:\\path and a-b\n\n  indented\nfilled";
  tool->run = testing::Succeed();
  cli::Command* raw = tool.get();
  host.AddCommand(std::move(tool));
  EXPECT_EQ(ManPageName(*raw), "tool");
  const std::string page = GenManPage(*raw, "tool v1");
  EXPECT_EQ(Between(page, ".SH DESCRIPTION\n", ".SH "),
            "\\&.first line\n"
            "\\&'quoted\n"
            "C:\\epath and a\\-b\n"
            ".PP\n"
            ".br\n"
            "  indented\n"
            "filled\n");
  EXPECT_EQ(Between(page, ".SH NAME\n", ".SH "), "tool \\- A tool\n");
  EXPECT_EQ(page.find("SEE ALSO"), std::string::npos);  // the host has no page
}

}  // namespace
}  // namespace plugin
