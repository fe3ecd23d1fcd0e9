/*
 * Fills in, checks and serialises a plugin's identity record. ApplyDefaultConfig edits the
 * descriptor in place, while validation and encoding only read it and do not apply the defaults
 * themselves, so a caller that wants them must apply them first. ValidatePlugin folds the list
 * from ValidationFailures into one error. The JSON is built in layers: the descriptor's members,
 * then the runtime members after them, then the compact text.
 */
#include "plugin/descriptor.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/build_arch.h"
#include "base/semver.h"
#include "base/strings.h"
#include "base/text_format.h"

namespace plugin {
namespace {

base::Json StringList(const std::vector<std::string>& items) {
  base::Json list = base::Json::Array();
  for (const std::string& item : items) list.Push(base::Json::String(item));
  return list;
}

// The order of the Add calls is the key order of the output. Strings such as the digest are
// written even when empty, whereas the hidden flag, the lists, the flag map and the completion
// command appear only when set, so a reader must take an absent key as false or empty.
void AddDescriptorMembers(base::Json& out, const PluginDescriptor& d) {
  out.Add("name", base::Json::String(d.name));
  out.Add("description", base::Json::String(d.description));
  out.Add("version", base::Json::String(d.version));
  out.Add("buildSHA", base::Json::String(d.build_sha));
  out.Add("releaseType", base::Json::String(d.release_type));
  out.Add("digest", base::Json::String(d.digest));
  out.Add("group", base::Json::String(d.group));
  out.Add("docURL", base::Json::String(d.doc_url));
  if (d.hidden) out.Add("hidden", base::Json::Bool(true));
  out.Add("completionType", base::Json::Int(d.completion_type));
  if (!d.completion_args.empty()) out.Add("completionArgs", StringList(d.completion_args));
  if (!d.completion_command.empty()) {
    out.Add("completionCmd", base::Json::String(d.completion_command));
  }
  if (!d.aliases.empty()) out.Add("aliases", StringList(d.aliases));
  if (!d.default_feature_flags.empty()) {
    base::Json flags = base::Json::Object();
    // std::map iterates in ascending byte order of the keys.
    for (const auto& [key, on] : d.default_feature_flags) flags.Add(key, base::Json::Bool(on));
    out.Add("defaultFeatureFlags", std::move(flags));
  }
  if (!d.command_map.empty()) {
    base::Json entries = base::Json::Array();
    for (const CommandMapEntry& e : d.command_map) entries.Push(CommandMapEntryJson(e));
    out.Add("commandMap", std::move(entries));
  }
}

}  // namespace

void ApplyDefaultConfig(PluginDescriptor& descriptor) {
  const std::string& type = descriptor.release_type;
  // all_of is true for an empty range, so an empty type and one of blanks alone both become "ga";
  // " beta" is kept as it is, blank included.
  if (std::all_of(type.begin(), type.end(), base::IsAsciiSpace)) descriptor.release_type = "ga";
  if (!descriptor.post_install_hook) {
    descriptor.post_install_hook = [] { return base::Ok(); };
  }
}

std::vector<base::Error> ValidationFailures(const PluginDescriptor& d) {
  std::vector<base::Error> failures;
  if (d.name == "builder") return failures;
  const std::string name = base::Quote(d.name);
  if (d.name.empty()) failures.emplace_back("plugin name cannot be empty");
  if (d.version.empty())
    failures.push_back(base::Errorf("plugin {}: version cannot be empty", name));
  // This test is separate from the one for emptiness, so an empty version comes through here too;
  // the literal "dev" passes without being a semantic version.
  if (!base::IsValidSemver(d.version) && d.version != "dev") {
    failures.push_back(base::Errorf("plugin {}: version {} is not a valid semantic version", name,
                                    base::Quote(d.version)));
  }
  if (d.description.empty()) {
    failures.push_back(base::Errorf("plugin {}: description cannot be empty", name));
  }
  if (d.group.empty()) failures.push_back(base::Errorf("plugin {}: group cannot be empty", name));
  return failures;
}

base::Status ValidatePlugin(const PluginDescriptor& descriptor) {
  std::vector<base::Error> failures = ValidationFailures(descriptor);
  if (failures.empty()) return base::Ok();
  std::string text;
  for (const base::Error& e : failures) {
    // The separator goes in only once there is text, so it never leads: a missing description and
    // group read "plugin ...: description cannot be empty; plugin ...: group cannot be empty".
    if (!text.empty()) text += "; ";
    text += e.message();
  }
  return base::Error(std::move(text));
}

base::Json CommandMapEntryJson(const CommandMapEntry& e) {
  base::Json out = base::Json::Object();
  out.Add("srcPath", base::Json::String(e.source_command_path));
  out.Add("dstPath", base::Json::String(e.destination_command_path));
  out.Add("overrides", base::Json::String(e.overrides));
  out.Add("description", base::Json::String(e.description));
  if (!e.aliases.empty()) out.Add("aliases", StringList(e.aliases));
  return out;
}

base::Json DescriptorJson(const PluginDescriptor& descriptor) {
  base::Json out = base::Json::Object();
  AddDescriptorMembers(out, descriptor);
  return out;
}

base::Json PluginInfoJson(const PluginInfo& info) {
  // Starting from the finished descriptor object keeps its members at the top level, with the two
  // below after them.
  base::Json out = DescriptorJson(info.descriptor);
  out.Add("pluginRuntimeVersion", base::Json::String(info.plugin_runtime_version));
  out.Add("binaryArch", base::Json::String(info.binary_arch));
  return out;
}

base::Result<std::string> EncodePluginInfo(const PluginInfo& info) {
  return base::TryEncodeCompact(PluginInfoJson(info));
}

std::string BinaryArch() { return std::string(base::BuildArch()); }

}  // namespace plugin
