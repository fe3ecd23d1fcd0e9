#ifndef OBJECTSTORE_PLUGIN_INVOCATION_H_
#define OBJECTSTORE_PLUGIN_INVOCATION_H_

// How the host reached the plugin (three environment variables), and the
// tree searches that help rendering and documentation share to show a
// command under the name the user invoked it by.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/command.h"
#include "plugin/descriptor.h"

namespace plugin {

/// What the host told the plugin about the user's command line.
class InvocationContext {
 public:
  InvocationContext(std::string invoked_group, std::string invoked_command,
                    std::string source_command_path);

  /// ORN_CLI_INVOKED_GROUP: host words before the invoked command; may be empty.
  const std::string& invoked_group() const { return invoked_group_; }
  /// ORN_CLI_INVOKED_COMMAND: the word that reached the plugin.
  const std::string& invoked_command() const { return invoked_command_; }
  /// ORN_CLI_COMMAND_MAPPED_FROM: source path of the map entry used; empty
  /// when the plugin was reached without mapping.
  const std::string& source_command_path() const { return source_command_path_; }

  /// Whether the host reached the plugin through a command-map entry.
  bool IsMapped() const { return !source_command_path_.empty(); }

  /// "orn" and the invoked group and command, blank-joined ("orn store").
  std::string CLIInvocationString() const;
  /// CLIInvocationString followed by the names from the mapped command down
  /// to `cmd`; the bare invocation string when `cmd` lies outside it.
  std::string CLIInvocationStringForCommand(cli::Command& cmd) const;
  /// The invoked command word.
  std::string InvokedCommandName() const;
  /// The invoked group's words, blank-joined (no host name).
  std::string InvokedGroupPath() const;
  /// The mapped source path's words, blank-joined.
  std::string MappedSourceCommandPath() const;

 private:
  std::string invoked_group_;
  std::string invoked_command_;
  std::string source_command_path_;
};

/// The context from the environment, read afresh on every call; none when
/// both ORN_CLI_INVOKED_GROUP and ORN_CLI_INVOKED_COMMAND are unset or empty.
std::optional<InvocationContext> GetInvocationContext();

/// The words of a path: split at runs of white space, empty pieces dropped.
std::vector<std::string> SplitPath(std::string_view path);

/// The texts that are not blank (kept untrimmed), joined by single blanks.
std::string BuildInvocationString(const std::vector<std::string>& texts);

/// Whether the command's name equals `name`, byte for byte.
bool MatchOnCommandName(const cli::Command& cmd, std::string_view name);

using CommandMatcher = std::function<bool(const cli::Command&, std::string_view)>;

/// Result of FindSubCommandByHierarchy; either pointer may be null.
struct HierarchyMatch {
  cli::Command* command = nullptr;
  /// Parent of the found command, or where a missing last name would go.
  cli::Command* parent = nullptr;
};

/// Walks `names` down from `start` through children in name order: the
/// last name is tested with `matcher`, the ones before it by exact name.
/// No names: `start` and its parent. Last name unmatched: no command, the
/// place as parent. An earlier name unmatched: neither.
HierarchyMatch FindSubCommandByHierarchy(cli::Command* start, const std::vector<std::string>& names,
                                         const CommandMatcher& matcher);

/// Names from the command at `mapped_path` (below the root; empty = the
/// root) down to `cmd`, top first, the anchor itself excluded. Fails with
/// "fail to locate mapped command path '<mapped_path>'" when `cmd` is not
/// at or below it.
base::Result<std::vector<std::string>> HierarchyFromMappedCommandPath(std::string_view mapped_path,
                                                                      cli::Command& cmd);

/// Fills each command-map entry's empty description and aliases from its
/// source command, looked up from the parent of `cmd` (the root) by names
/// and aliases. Entries with an empty or unknown source path are untouched.
void UpdateCommandLevelMapEntries(cli::Command& cmd, PluginDescriptor* descriptor);

}  // namespace plugin

#endif  // OBJECTSTORE_PLUGIN_INVOCATION_H_
