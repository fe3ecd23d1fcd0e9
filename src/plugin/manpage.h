#ifndef OBJECTSTORE_PLUGIN_MANPAGE_H_
#define OBJECTSTORE_PLUGIN_MANPAGE_H_

// The installed manual: the same pages as the Markdown ones (docs.h),
// from the same host-shaped tree, as section 1 manual pages in roff, so the
// manual says what the Markdown reference and --help say.

#include <string>
#include <string_view>

#include "base/error.h"

namespace cli {
class Command;
}

namespace plugin {

/// The page name of a command below the host root: its path without the
/// host's name, blanks as "-" ("orn objectstore instance get" gives
/// "objectstore-instance-get").
std::string ManPageName(const cli::Command& cmd);

/// The manual page of `cmd` (which stands below a host root). Adds the help
/// command and flag first, as GenMarkdown does. Sections: NAME (page name
/// and short description), SYNOPSIS (the use line, runnable commands only),
/// DESCRIPTION (long description, else the short one), OPTIONS, OPTIONS
/// INHERITED FROM PARENT COMMANDS, EXAMPLES, SEE ALSO (the parent unless it
/// is the host root, then the listed children in name order). The use line,
/// examples and flag listings are kept line for line, as in the Markdown.
/// `source` is the .TH footer naming the program and its version.
std::string GenManPage(cli::Command& cmd, std::string_view source);

/// Writes "<name>.1" for every listed descendant of the host root `root`
/// (children first, in name order; hidden ones and help topics skipped)
/// into `dir`. The host root gets none: it is not this program. Stops at
/// the first file that cannot be written, with the system's error.
base::Status GenManTree(cli::Command& root, const std::string& dir, std::string_view source);

}  // namespace plugin

#endif  // OBJECTSTORE_PLUGIN_MANPAGE_H_
