#ifndef OBJECTSTORE_OBJECTSTORE_ENTRY_ENTRY_H_
#define OBJECTSTORE_OBJECTSTORE_ENTRY_ENTRY_H_

// The objectstore plugin: its descriptor, the frame's tree with the entry's
// own info command and the instance, service and internal groups, and the
// run of one command line.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/command.h"
#include "plugin/descriptor.h"
#include "plugin/plugin.h"

namespace objectstore {

/// The runtime version the entry's info reports, whatever the build records.
inline constexpr std::string_view kPluginRuntimeVersion = "v1.1.3";

/// The plugin's descriptor with the build version and SHA copied in.
plugin::PluginDescriptor NewDescriptor();

/// The entry's info: the descriptor as it is (command map not completed),
/// kPluginRuntimeVersion and the build architecture, as one JSON line.
std::unique_ptr<cli::Command> NewCustomInfoCmd(const plugin::PluginDescriptor* descriptor);

/// NewPlugin, then the frame's info replaced by the entry's and the groups
/// added. `descriptor` must outlive the plugin.
base::Result<plugin::Plugin> NewObjectStorePlugin(plugin::PluginDescriptor* descriptor);

/// Runs one command line (without the program name) and gives the exit
/// status: 0 on success, 1 on any error. A descriptor the frame rejects ends
/// the process through the logger's Fatal.
int Main(const std::vector<std::string>& args);

}  // namespace objectstore

#endif  // OBJECTSTORE_OBJECTSTORE_ENTRY_ENTRY_H_
