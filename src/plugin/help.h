#ifndef OBJECTSTORE_PLUGIN_HELP_H_
#define OBJECTSTORE_PLUGIN_HELP_H_

// The plugin's usage text, in the host's terms: every usage line starts with
// "orn", and a command reached through a command mapping is shown under the
// name the user typed. Installed as the root's usage function, so every
// command's usage and help output comes from here. The invocation context is
// read from the environment by each piece that needs it.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cli/command.h"
#include "plugin/invocation.h"

namespace plugin {

/// The whole usage text of `cmd`: usage lines, aliases, examples, available
/// commands, flags, global flags, additional help topics and the footer.
std::string PrintHelp(cli::Command& cmd);

/// "Usage:" and the usage line (runnable) and/or "  orn PATH [command]"
/// (with available children).
std::string FormatUsageHelpSection(cli::Command& cmd);

/// The command's use line as the user invoked it (no " [flags]" when mapped).
std::string UseLineEx(cli::Command& cmd, const std::optional<InvocationContext>& context);

/// The command's path as the user invoked it.
std::string CommandPathEx(cli::Command& cmd, const std::optional<InvocationContext>& context);

/// The aliases line: the shown name, then the aliases, joined by ", ".
std::string AliasesWithMappedName(cli::Command& cmd);

/// "\nUse \"orn PATH [command] --help\" ..." for a command with available children; else "".
std::string FormatHelpFooter(cli::Command& cmd);

/// One entry of the help-function table offered to usage renderers. The
/// usage function itself calls PrintHelp directly; the table is constant
/// data, so it costs nothing at start-up.
struct TemplateFunc {
  std::string_view name;
  std::variant<std::string (*)(cli::Command&),          // printHelp
               std::string (*)(std::string_view, int),  // rpad
               std::string (*)(std::string_view),       // bold, underline, trimTrailingWhitespaces
               bool (*)(std::string_view, std::string_view)>  // beginsWith
      fn;
};

/// "printHelp", "rpad", "bold", "underline", "trimTrailingWhitespaces", "beginsWith".
const std::array<TemplateFunc, 6>& TemplateFuncs();

/// The entry of that name, or null.
const TemplateFunc* FindTemplateFunc(std::string_view name);

}  // namespace plugin

#endif  // OBJECTSTORE_PLUGIN_HELP_H_
