#ifndef OBJECTSTORE_PLUGIN_DESCRIPTOR_H_
#define OBJECTSTORE_PLUGIN_DESCRIPTOR_H_

// The plugin's identity record as the host `orn` reads it: the descriptor,
// its command-map entries, the defaults and validation the frame applies,
// and the compact JSON form printed by the hidden `info` commands.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace plugin {

/// Name of the host command group the plugin is listed under ("Manage").
using CmdGroup = std::string;
/// Kind of shell completion the plugin offers; the host gives the meanings.
using PluginCompletionType = int;
/// A function without arguments run by `post-install`.
using Hook = std::function<base::Status()>;

/// Where one plugin command is shown in the host's tree.
struct CommandMapEntry {
  /// Blank-separated path below the plugin root; empty = the root itself.
  std::string source_command_path;  // "srcPath"
  /// Blank-separated host path, without the host's own name.
  std::string destination_command_path;  // "dstPath"
  /// Passed through to the host unchanged.
  std::string overrides;  // "overrides"
  /// Short description at the destination; empty = the source command's.
  std::string description;  // "description"
  /// Aliases at the destination; empty = the source command's.
  std::vector<std::string> aliases;  // "aliases", only when non-empty
};

/// The plugin's identity record. Field order is the order of the JSON form.
struct PluginDescriptor {
  std::string name;         // "name", required
  std::string description;  // "description", required
  /// "v" + semantic version, or "dev".
  std::string version;                       // "version", required
  std::string build_sha;                     // "buildSHA"
  std::string release_type;                  // "releaseType", default "ga"
  std::string digest;                        // "digest"
  CmdGroup group;                            // "group", required
  std::string doc_url;                       // "docURL"
  bool hidden = false;                       // "hidden", only when true
  PluginCompletionType completion_type = 0;  // "completionType"
  std::vector<std::string> completion_args;  // "completionArgs", only when non-empty
  std::string completion_command;            // "completionCmd", only when non-empty
  /// Become the root command's aliases.
  std::vector<std::string> aliases;  // "aliases", only when non-empty
  Hook post_install_hook;            // never written
  /// Kept sorted by key, which is the order the JSON form needs.
  std::map<std::string, bool> default_feature_flags;  // "defaultFeatureFlags", only when non-empty
  std::vector<CommandMapEntry> command_map;           // "commandMap", only when non-empty
};

/// The record printed by `info`: the descriptor's fields at the top level,
/// then the runtime version and the architecture.
struct PluginInfo {
  PluginDescriptor descriptor;
  std::string plugin_runtime_version;  // "pluginRuntimeVersion"
  /// The host's naming ("amd64" for 64-bit x86).
  std::string binary_arch;  // "binaryArch"
};

/// Blank release type (empty or white space only) becomes "ga"; an unset
/// hook becomes one that does nothing and succeeds.
void ApplyDefaultConfig(PluginDescriptor& descriptor);

/// Every validation failure, in the order checked (empty when valid).
/// A descriptor named "builder" is accepted without further checks.
std::vector<base::Error> ValidationFailures(const PluginDescriptor& descriptor);

/// Success, or one error whose text is all failures joined by "; ".
base::Status ValidatePlugin(const PluginDescriptor& descriptor);

/// The descriptor as a JSON object (omissions and key order as `info` prints).
base::Json DescriptorJson(const PluginDescriptor& descriptor);
base::Json CommandMapEntryJson(const CommandMapEntry& entry);
base::Json PluginInfoJson(const PluginInfo& info);

/// Compact one-line JSON of the record, without a trailing newline.
base::Result<std::string> EncodePluginInfo(const PluginInfo& info);

/// The build architecture in the host's naming ("amd64", "arm64", ...).
std::string BinaryArch();

}  // namespace plugin

#endif  // OBJECTSTORE_PLUGIN_DESCRIPTOR_H_
