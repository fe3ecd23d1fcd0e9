/*
 * Builds the command tree for a plugin from its descriptor and runs it. NewPlugin fills in
 * defaults, validates, then assembles the root and its built-ins. Some descriptor values are
 * copied into the tree at that point, while info and post-install keep the pointer and read the
 * descriptor when they run. Execute first spreads target annotations through the finished tree,
 * then hands the arguments to the root command.
 */
#include "plugin/plugin.h"

#include <utility>

#include "plugin/buildinfo/buildinfo.h"
#include "plugin/docs.h"
#include "plugin/help.h"
#include "plugin/invocation.h"
#include "plugin/lint/lint.h"

namespace plugin {
namespace {

constexpr std::string_view kTargetAnnotation = "target";

/// A hidden built-in that accepts and ignores any arguments.
std::unique_ptr<cli::Command> NewBuiltin(std::string use, std::string short_desc,
                                         cli::RunFunc run) {
  auto cmd = std::make_unique<cli::Command>(std::move(use));
  cmd->short_desc = std::move(short_desc);
  cmd->hidden = true;
  cmd->args = cli::ArbitraryArgs();
  cmd->run = std::move(run);
  return cmd;
}

/// Writes `text` and a newline; `describe` and `version` capture the text
/// when the root is built, so later descriptor changes do not reach them.
std::unique_ptr<cli::Command> NewPrintCmd(std::string use, std::string short_desc,
                                          std::string text) {
  return NewBuiltin(std::move(use), std::move(short_desc),
                    [text = std::move(text)](cli::Command& cmd, const std::vector<std::string>&) {
                      cmd.Println(text);
                      return base::Ok();
                    });
}

}  // namespace

// The function-local static gives the --verbose flag an address that stays valid for the life of
// the process. Plugins built in the same process share this one value.
int32_t& Loglevel() {
  static int32_t level = 0;
  return level;
}

std::string RootDisplayName(const PluginDescriptor& descriptor) {
  std::string name = descriptor.name;
  for (const CommandMapEntry& entry : descriptor.command_map) {
    // No break, so a later entry with an empty source path overrides an earlier one: destinations
    // "a" then "b" give "b".
    if (entry.source_command_path.empty()) name = entry.destination_command_path;
  }
  return name;
}

std::string GetPluginRuntimeVersion() { return std::string(buildinfo::RuntimeVersion()); }

std::unique_ptr<cli::Command> NewInfoCmd(PluginDescriptor* descriptor) {
  return NewBuiltin(
      "info", "Plugin info",
      [descriptor](cli::Command& cmd, const std::vector<std::string>&) -> base::Status {
        // Has to come before the encoding below, which reads the command map from the same
        // descriptor.
        UpdateCommandLevelMapEntries(cmd, descriptor);
        base::Result<std::string> json =
            EncodePluginInfo({*descriptor, GetPluginRuntimeVersion(), BinaryArch()});
        if (!json.ok()) return json.error();
        cmd.Println(*json);
        return base::Ok();
      });
}

std::unique_ptr<cli::Command> NewPostInstallCmd(PluginDescriptor* descriptor) {
  auto cmd = NewBuiltin("post-install", "Run post install configuration for a plugin",
                        [descriptor](cli::Command&, const std::vector<std::string>&) {
                          // The hook is looked up when the command runs, so one set after
                          // NewPlugin still takes effect. Without a hook the command succeeds and
                          // does nothing.
                          if (!descriptor->post_install_hook) return base::Ok();
                          return descriptor->post_install_hook();
                        });
  cmd->long_desc = cmd->short_desc;
  cmd->silence_usage = true;
  return cmd;
}

std::unique_ptr<cli::Command> NewRootCmd(PluginDescriptor* descriptor) {
  auto root = std::make_unique<cli::Command>(descriptor->name);
  root->short_desc = descriptor->description;
  root->aliases = descriptor->aliases;
  // Computed once here; command-map entries added to the descriptor later do not change the
  // display name.
  root->annotations[std::string(cli::kCommandDisplayNameAnnotation)] = RootDisplayName(*descriptor);
  root->disable_autogen_tag = true;
  root->hidden_default_completion = true;
  root->usage_func = PrintHelp;
  root->AddCommand(NewPrintCmd("describe", "Describes the plugin", descriptor->description));
  root->AddCommand(NewPrintCmd("version", "Version the plugin", descriptor->version));
  root->AddCommand(NewInfoCmd(descriptor));
  return root;
}

base::Result<Plugin> NewPlugin(PluginDescriptor* descriptor) {
  // Writes the defaults into the caller's descriptor, and does so before validation, so the check
  // sees the completed values. The caller's descriptor stays changed even when validation fails.
  ApplyDefaultConfig(*descriptor);
  if (base::Status valid = ValidatePlugin(*descriptor); !valid.ok()) {
    return valid.error().Wrap("invalid PluginDescriptor specified");
  }
  Plugin plugin(NewRootCmd(descriptor));
  plugin.cmd->AddCommand(lint::NewLintCommand());
  plugin.cmd->AddCommand(NewGenDocsCommand(descriptor));
  plugin.cmd->AddCommand(NewPostInstallCmd(descriptor));
  plugin.cmd->PersistentFlags().Int32Var(&Loglevel(), "verbose", cli::kNoShorthand, 0,
                                         "Sets the log level between 0 to 9 for this command "
                                         "invocation.");
  return plugin;
}

void PropagateTargetAnnotation(cli::Command& cmd) {
  const std::string key(kTargetAnnotation);
  if (cli::Command* parent = cmd.Parent()) {
    auto from = parent->annotations.find(key);
    // The test is for the key, not its value, so a child with an empty "target" keeps it. With "a"
    // on the root and "b" on a group, commands below the group get "b" and the others "a".
    if (from != parent->annotations.end() && !cmd.annotations.contains(key)) {
      cmd.annotations[key] = from->second;
    }
  }
  // Recursing only after this command has its value lets a grandchild inherit through a child that
  // had none.
  for (cli::Command* child : cmd.ChildrenSorted()) PropagateTargetAnnotation(*child);
}

base::Status Plugin::Execute(const std::vector<std::string>& args) {
  // Done here rather than in NewPlugin because groups are added in between and would miss the
  // copy. Repeating it is harmless: commands that already hold a value are skipped.
  PropagateTargetAnnotation(*cmd);
  return cmd->Execute(args);
}

}  // namespace plugin
