#ifndef OBJECTSTORE_PLUGIN_DOCTREE_H_
#define OBJECTSTORE_PLUGIN_DOCTREE_H_

// The host-shaped command tree the documentation generator works on: a root
// standing for `orn`, the plugin root below it, and a copy of every mapped
// command (with a copy of its subtree) at its command-map destination.

#include <memory>

#include "plugin/descriptor.h"

namespace cli {
class Command;
}

namespace plugin {

/// Owns the host root and its mapped copies for one documentation run. The
/// plugin root is only lent to it: it stands below the host root while this
/// object lives and is detached again (a tree root once more) when it goes.
class OrnCommandTree {
 public:
  OrnCommandTree(std::unique_ptr<cli::Command> host_root, cli::Command* plugin_root);
  ~OrnCommandTree();
  OrnCommandTree(const OrnCommandTree&) = delete;
  OrnCommandTree& operator=(const OrnCommandTree&) = delete;

  cli::Command& root() const { return *host_root_; }

 private:
  std::unique_ptr<cli::Command> host_root_;
  cli::Command* plugin_root_;
};

/// Attaches `plugin_root` (which must be a tree root) below `host_root` and,
/// when `descriptor` has a command map, sorts the map in place by source
/// path in descending byte order and places a copy of each entry's source
/// command and subtree at its destination (MapCommand). A source that is
/// the plugin root itself leaves the plugin root hidden, so only its mapped
/// copy is documented. Entries whose source names no command are skipped.
std::unique_ptr<OrnCommandTree> RebuildOrnCommandTree(std::unique_ptr<cli::Command> host_root,
                                                      cli::Command* plugin_root,
                                                      PluginDescriptor* descriptor);

/// Gives `copy` its own copies of the subtree below `source`, depth first,
/// children taken in name order. A copied child with the use line
/// "help [command]" becomes the copy's help command. The source tree keeps
/// all its children.
void CloneChildCommands(cli::Command& copy, const cli::Command& source);

/// Places `cmd` at `entry`'s destination below `host_root`: missing
/// intermediate names become bare placeholder commands; at the last name the
/// command is unhidden, takes the entry's description (when set), the
/// aliases destination name + entry aliases (when the entry has aliases) and
/// the use line of the last name alone. Nothing is placed (and `cmd` is
/// dropped) when the entry is absent, its destination empty or already
/// present, or an intermediate name cannot be walked.
void MapCommand(cli::Command& host_root, std::unique_ptr<cli::Command> cmd,
                const CommandMapEntry* entry);

}  // namespace plugin

#endif  // OBJECTSTORE_PLUGIN_DOCTREE_H_
