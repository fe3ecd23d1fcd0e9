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
/// The page formats: one Markdown page per command (what `generate-docs`
/// writes), or one section 1 manual page per command (manpage.h; made at
/// build time by tools/manpages, never by the shipped command tree).
enum class DocsFormat { kMarkdown, kMan };

/// The `generate-docs` command with its `--docs-dir`/`-d` flag. It keeps
/// `descriptor` (which must outlive it) and reads its command map when it
/// runs; the pages are made for the tree of the command's parent.
std::unique_ptr<cli::Command> NewGenDocsCommand(PluginDescriptor* descriptor);

/// The pages of `plugin_root` (a root, not yet below another command) as
/// the host shows it: a host root "orn" is made, the plugin root placed
/// below it with the descriptor's command map, and every listed page of
/// that tree written into the existing folder `dir`. The plugin root is
/// moved back out of the host tree before this returns. A failure is
/// "error generating docs %q" with the failure's message.
base::Status GenerateDocs(cli::Command& plugin_root, PluginDescriptor* descriptor,
                          const std::string& dir, DocsFormat format);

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
