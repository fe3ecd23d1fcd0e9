/*
 * Renders a command tree as documentation pages. The command's run function checks the output
 * folder and hands its parent to GenerateDocs, which hangs that root below a temporary "orn" root
 * so that paths and links read as the host shows them. GenMarkdownTree then walks the tree,
 * GenMarkdown renders each command and WritePage stores the text. The folder name lives in one
 * process-wide string that the flag writes and the run function reads.
 */
#include "plugin/docs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "base/file.h"
#include "base/text_format.h"
#include "cli/command.h"
#include "cli/completion.h"
#include "plugin/descriptor.h"
#include "plugin/doctree.h"
#include "plugin/manpage.h"

namespace plugin {
namespace {

/// Bound to --docs-dir; one per process like the command's flag.
std::string& DocsDir() {
  // Static because the flag keeps a pointer to it, so it must outlive the function that builds the
  // command.
  static std::string dir;
  return dir;
}

/// "stat docs: no such file or directory": the call, the path and the

std::string Underscored(std::string path) {
  for (char& c : path) {
    if (c == ' ') c = '_';
  }
  return path;
}

/// The link to a command path's page: paths below the host keep their
/// name; any other is placed under the host's prefix.
std::string LinkFor(const std::string& command_path) {
  std::string target = Underscored(command_path) + ".md";
  // Both "orn os list" and "os list" end up as "orn_os_list.md".
  if (target.rfind("orn", 0) == 0) return target;
  return "orn_" + target;
}

// Used both for the links on a page and for the walk that writes pages, so a child is linked by
// the same rule that gives it a page.
bool Listed(const cli::Command& child) {
  return child.IsAvailableCommand() && !child.IsAdditionalHelpTopicCommand();
}

std::string SeeAlsoLine(const std::string& path, const std::string& short_desc) {
  return "* [" + path + "](" + LinkFor(path) + ")\t - " + short_desc + "\n";
}

/// The version the manual pages name: the descriptor's.
std::string ManVersion(const PluginDescriptor* descriptor) {
  return descriptor == nullptr ? std::string() : descriptor->version;
}

std::string GenDocsRunMessage(std::string_view dir) {
  return "error reading docs output directory '" + std::string(dir) +
         "', make sure directory exists or provide docs output directory as input value to "
         "'--docs-dir' flag";
}

base::Status RunGenDocs(cli::Command& self, PluginDescriptor* descriptor) {
  std::string& dir = DocsDir();
  // Reached when the flag is given an empty value, since the flag's own default is already this
  // folder.
  if (dir.empty()) dir = kDefaultDocsDir;

  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) {
    return base::Error(GenDocsRunMessage(dir) + ": " + base::SysErrorText("stat", dir, errno));
  }
  // The stat call succeeded here, so there is no system error to append.
  if (!S_ISDIR(st.st_mode)) return base::Error(GenDocsRunMessage(dir));

  // GenerateDocs refuses a root that has a parent, so this command must stand directly below the
  // plugin root, or be a root itself.
  cli::Command* plugin_root = self.HasParent() ? self.Parent() : &self;
  return GenerateDocs(*plugin_root, descriptor, dir, DocsFormat::kMarkdown);
}

}  // namespace

base::Status GenerateDocs(cli::Command& plugin_root, PluginDescriptor* descriptor,
                          const std::string& dir, DocsFormat format) {
  if (plugin_root.HasParent()) {
    return base::Error("error generating docs " +
                       base::Quote("the plugin root already stands below another command"));
  }
  auto host_root = std::make_unique<cli::Command>("orn");
  host_root->short_desc = "The main ORN CLI";
  host_root->disable_autogen_tag = true;
  // While this object lives the plugin root stands below "orn"; its destructor detaches it on the
  // error return as well as on success.
  std::unique_ptr<OrnCommandTree> tree =
      RebuildOrnCommandTree(std::move(host_root), &plugin_root, descriptor);

  base::Status generated =
      format == DocsFormat::kMan
          ? GenManTree(tree->root(), dir, plugin_root.Name() + " " + ManVersion(descriptor))
          : GenMarkdownTree(tree->root(), dir);
  if (!generated.ok()) {
    return base::Error("error generating docs " + base::Quote(generated.error().message()));
  }
  return base::Ok();
}

std::string GenMarkdown(cli::Command& cmd) {
  // Both calls change the command, so they must come before its flags and children are read below.
  cmd.InitDefaultHelpCmd();
  cmd.InitDefaultHelpFlag();

  const std::string path = cmd.CommandPath();
  std::string page = "## " + path + "\n\n";
  page += cmd.short_desc + "\n\n";
  if (!cmd.long_desc.empty()) page += "### Synopsis\n\n" + cmd.long_desc + "\n\n";
  if (cmd.Runnable()) page += "```\n" + cmd.UseLine() + "\n```\n\n";
  if (cmd.HasExample()) page += "### Examples\n\n```\n" + cmd.example + "\n```\n\n";

  cli::FlagSet local = cmd.LocalFlags();
  // The closing fence follows the flag text directly, which relies on that text ending in a line
  // break.
  if (local.HasAvailableFlags()) page += "### Options\n\n```\n" + local.FlagUsages() + "```\n\n";
  cli::FlagSet inherited = cmd.InheritedFlags();
  if (inherited.HasAvailableFlags()) {
    page +=
        "### Options inherited from parent commands\n\n```\n" + inherited.FlagUsages() + "```\n\n";
  }

  // Gathered first because the heading is written only if there is a parent or at least one listed
  // child.
  std::vector<cli::Command*> listed;
  for (cli::Command* child : cmd.ChildrenSorted()) {
    if (Listed(*child)) listed.push_back(child);
  }
  if (cmd.HasParent() || !listed.empty()) {
    page += "### SEE ALSO\n\n";
    if (cmd.HasParent()) {
      cli::Command* parent = cmd.Parent();
      page += SeeAlsoLine(parent->CommandPath(), parent->short_desc);
    }
    for (cli::Command* child : listed) {
      page += SeeAlsoLine(path + " " + child->Name(), child->short_desc);
    }
    page += "\n";
  }
  return page;
}

base::Status GenMarkdownTree(cli::Command& cmd, const std::string& dir) {
  for (cli::Command* child : cmd.ChildrenSorted()) {
    if (!Listed(*child)) continue;
    // A failure below returns before this command's own page is made; pages already written stay
    // on disk.
    base::Status done = GenMarkdownTree(*child, dir);
    if (!done.ok()) return done;
  }
  const std::string page = GenMarkdown(cmd);
  // For dir "./docs" and path "orn os" this gives "docs/orn_os.md"; the tidying is textual and
  // does not touch the file system.
  const std::string file =
      (std::filesystem::path(dir) / (Underscored(cmd.CommandPath()) + ".md")).lexically_normal();
  return WritePage(file, page);
}

base::Status WritePage(const std::string& file, std::string_view page) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return base::Error(base::SysErrorText("open", file, errno));
  size_t done = 0;
  // One write may take only part of the page, so the loop resumes at the offset reached; an empty
  // page skips it and leaves an empty file.
  while (done < page.size()) {
    const ssize_t n = ::write(fd, page.data() + done, page.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      return base::Error(base::SysErrorText("write", file, err));
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts as well.
  if (::close(fd) != 0) return base::Error(base::SysErrorText("close", file, errno));
  return base::Ok();
}

std::unique_ptr<cli::Command> NewGenDocsCommand(PluginDescriptor* descriptor) {
  auto cmd = std::make_unique<cli::Command>("generate-docs");
  cmd->short_desc = "Generate Markdown documentation for all subcommands";
  cmd->hidden = true;
  cmd->Flags()
      .StringVar(&DocsDir(), "docs-dir", 'd', kDefaultDocsDir, "destination for docs output")
      .complete = cli::DirectoryCompletions();
  cmd->run = [descriptor](cli::Command& self, const std::vector<std::string>&) {
    return RunGenDocs(self, descriptor);
  };
  return cmd;
}

}  // namespace plugin
