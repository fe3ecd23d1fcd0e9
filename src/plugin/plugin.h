#ifndef OBJECTSTORE_PLUGIN_PLUGIN_H_
#define OBJECTSTORE_PLUGIN_PLUGIN_H_

// Turns a PluginDescriptor into a ready command tree: a root named after the
// plugin, the frame's hidden built-ins (describe, version, info, lint,
// generate-docs, post-install) and the persistent --verbose flag. The
// plugin's own groups are added by its entry before Execute.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"
#include "plugin/descriptor.h"

namespace plugin {

/// Value of the persistent --verbose flag. Nothing reads it: the logger
/// takes its threshold from its own setting.
int32_t& Loglevel();

/// Owns the command tree.
class Plugin {
 public:
  explicit Plugin(std::unique_ptr<cli::Command> root) : cmd(std::move(root)) {}

  /// Copies "target" annotations down the tree, then runs the command line
  /// `args` (without the program name). No error when the command succeeded
  /// or help was shown; the facility has already reported any error.
  base::Status Execute(const std::vector<std::string>& args);

  /// The root command.
  std::unique_ptr<cli::Command> cmd;
};

/// Applies the defaults, validates ("invalid PluginDescriptor specified:
/// ..." on failure, nothing built) and builds the root with its built-ins.
/// `descriptor` must outlive the plugin: info and post-install read it when
/// they run.
base::Result<Plugin> NewPlugin(PluginDescriptor* descriptor);

/// The root command alone, with describe, version and info.
std::unique_ptr<cli::Command> NewRootCmd(PluginDescriptor* descriptor);

/// Display name of the root: the destination of the last command-map entry
/// whose source is the root itself, else the plugin's name.
std::string RootDisplayName(const PluginDescriptor& descriptor);

/// The frame's info command: completes the command map, prints pluginInfo.
std::unique_ptr<cli::Command> NewInfoCmd(PluginDescriptor* descriptor);

/// Runs the descriptor's post-install hook; usage not printed on error.
std::unique_ptr<cli::Command> NewPostInstallCmd(PluginDescriptor* descriptor);

/// The recorded version of the plugin runtime; empty when the build records
/// none. This build always carries its build values, so it never fails.
std::string GetPluginRuntimeVersion();

/// Copies each parent's "target" annotation to children without one, parents
/// first, in name order, so a value reaches every descendant without its own.
void PropagateTargetAnnotation(cli::Command& cmd);

}  // namespace plugin

#endif  // OBJECTSTORE_PLUGIN_PLUGIN_H_
