#ifndef OBJECTSTORE_PLUGIN_DOCS_H_
#define OBJECTSTORE_PLUGIN_DOCS_H_

// The hidden `generate-docs` command: one Markdown page per visible command,
// generated from a host-shaped tree (doctree.h) whose root stands for `orn`.

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace cli {
class Command;
}

namespace plugin {

struct PluginDescriptor;

/// Default output directory of `generate-docs`.
inline constexpr char kDefaultDocsDir[] = "docs/cli/commands";
/// Values of its --format flag: one Markdown page per command (the
/// default), or one manual page per command (manpage.h).
inline constexpr char kMarkdownFormat[] = "markdown";
inline constexpr char kManFormat[] = "man";

/// The `generate-docs` command with its `--docs-dir`/`-d` and `--format` flags. It keeps
/// `descriptor` (which must outlive it) and reads its command map when it
/// runs; the pages are made for the tree of the command's parent.
std::unique_ptr<cli::Command> NewGenDocsCommand(PluginDescriptor* descriptor);

/// The Markdown page of `cmd`. Adds the help command (when `cmd` has
/// children) and the -h/--help flag first, so the flag shows under Options.
/// Layout: "## PATH", the short description, Synopsis (long description),
/// the use line in a code fence (runnable commands), Examples, Options,
/// Options inherited from parent commands, SEE ALSO (parent, then the
/// children that are available and not help topics, in name order). A link
/// is the path with blanks as "_" and ".md"; one not starting with "orn"
/// gets the prefix "orn_".
std::string GenMarkdown(cli::Command& cmd);

/// Writes the pages of `cmd` and its listed descendants (children first, in
/// name order; hidden ones and help topics are skipped) into `dir`, one file
/// per command named after its path with blanks as "_" and ".md". Stops at
/// the first file that cannot be written, with the system's error.
base::Status GenMarkdownTree(cli::Command& cmd, const std::string& dir);

/// Writes `page` as the whole of `file` (created or truncated, mode 0666
/// less the umask), with the system's error of the call that failed.
base::Status WritePage(const std::string& file, std::string_view page);

}  // namespace plugin

#endif  // OBJECTSTORE_PLUGIN_DOCS_H_
