/*
 * Builds a temporary command tree with a plugin's root below a host root, then adds copies of
 * plugin commands where the command map places them. Each map entry is resolved to a source
 * command, which is cloned with its subtree and handed to the step that walks the destination
 * path. The plugin root is only lent to the tree, so the tree must be destroyed while that root
 * still exists.
 */
#include "plugin/doctree.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "plugin/invocation.h"

namespace plugin {

OrnCommandTree::OrnCommandTree(std::unique_ptr<cli::Command> host_root, cli::Command* plugin_root)
    : host_root_(std::move(host_root)), plugin_root_(plugin_root) {
  // Borrowed: the plugin's own owner keeps it; the destructor hands it back.
  host_root_->AddCommand(std::unique_ptr<cli::Command>(plugin_root_));
}

OrnCommandTree::~OrnCommandTree() {
  // Detaching must happen in the destructor body: the host root is destroyed right after it and
  // would delete the plugin root along with its other children.
  std::unique_ptr<cli::Command> lent = host_root_->RemoveCommand(plugin_root_);
  lent.release();  // NOLINT(bugprone-unused-return-value): still owned by the plugin
}

std::unique_ptr<OrnCommandTree> RebuildOrnCommandTree(std::unique_ptr<cli::Command> host_root,
                                                      cli::Command* plugin_root,
                                                      PluginDescriptor* descriptor) {
  auto tree = std::make_unique<OrnCommandTree>(std::move(host_root), plugin_root);
  if (descriptor == nullptr || descriptor->command_map.empty()) return tree;

  // Descending source paths put deeper paths before their ancestors and the
  // plugin root's own entry (the empty path) last.
  std::sort(descriptor->command_map.begin(), descriptor->command_map.end(),
            [](const CommandMapEntry& a, const CommandMapEntry& b) {
              // For example "bucket list" comes before "bucket", and "" after both. The
              // descriptor's own vector is reordered, which its owner can see.
              return a.source_command_path > b.source_command_path;
            });
  for (const CommandMapEntry& entry : descriptor->command_map) {
    cli::Command* source =
        FindSubCommandByHierarchy(plugin_root, SplitPath(entry.source_command_path),
                                  MatchOnCommandName)
            .command;
    // An entry whose source path matches no command is skipped without an error.
    if (source == nullptr) continue;
    // A copy is mapped because the original must stay in the plugin's own tree, and several
    // entries may name the same source.
    std::unique_ptr<cli::Command> copy = source->CloneShallow();
    CloneChildCommands(*copy, *source);
    MapCommand(tree->root(), std::move(copy), &entry);
    // The root now has a mapped place, so the original is hidden; this comes after the copy is
    // taken.
    if (source == plugin_root) plugin_root->hidden = true;
  }
  return tree;
}

void CloneChildCommands(cli::Command& copy, const cli::Command& source) {
  for (cli::Command* child : source.ChildrenSorted()) {
    std::unique_ptr<cli::Command> child_copy = child->CloneShallow();
    CloneChildCommands(*child_copy, *child);
    // The help command is recognised by its exact use text. The copy must point to its own cloned
    // help command, not to the one the source owns.
    const bool is_help = child->use == "help [command]";
    cli::Command* added = copy.AddCommand(std::move(child_copy));
    if (is_help) copy.SetHelpCommand(added);
  }
}

void MapCommand(cli::Command& host_root, std::unique_ptr<cli::Command> cmd,
                const CommandMapEntry* entry) {
  if (entry == nullptr || cmd == nullptr) return;
  const std::vector<std::string> destination = SplitPath(entry->destination_command_path);
  // Looks up ever longer prefixes: for "storage bucket list" first "storage", then "storage
  // bucket", then the full path. An empty destination skips the loop, and the command is dropped.
  for (size_t i = 1; i <= destination.size(); ++i) {
    const std::vector<std::string> names(destination.begin(),
                                         destination.begin() + static_cast<std::ptrdiff_t>(i));
    const HierarchyMatch match = FindSubCommandByHierarchy(&host_root, names, MatchOnCommandName);
    if (match.parent == nullptr) return;
    // An existing command is left as it is. If that happens at the full path, the loop ends and
    // the new command is discarded, so the first one there wins.
    if (match.command != nullptr) continue;
    const std::string& name = destination[i - 1];
    if (i < destination.size()) {
      // A missing level in the middle becomes a group with only a name, and the next round finds
      // it as a parent.
      match.parent->AddCommand(std::make_unique<cli::Command>(name));
      continue;
    }
    cmd->hidden = false;
    if (!entry->description.empty()) cmd->short_desc = entry->description;
    if (!entry->aliases.empty()) {
      // The destination name goes first: "list" with alias "ls" gives "list", "ls". Without entry
      // aliases the source's own are kept.
      std::vector<std::string> aliases{name};
      aliases.insert(aliases.end(), entry->aliases.begin(), entry->aliases.end());
      cmd->aliases = std::move(aliases);
    }
    // Replaces the whole use text, so argument hints from the source's use line do not carry over.
    cmd->use = name;
    match.parent->AddCommand(std::move(cmd));
    return;
  }
}

}  // namespace plugin
