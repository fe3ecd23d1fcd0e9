/*
 * Assembles the plugin's command tree and runs one command line on it. Main creates the
 * descriptor, NewObjectStorePlugin has the frame build a plugin around it and then changes the
 * tree, and the outcome of Execute becomes the exit status. The descriptor is passed on by
 * address, so it must stay alive for as long as commands can run.
 */
#include "objectstore/entry/entry.h"

#include <utility>

#include "log/logger.h"
#include "objectstore/instance/commands.h"
#include "objectstore/internal/commands.h"
#include "objectstore/service/commands.h"
#include "plugin/buildinfo/buildinfo.h"

namespace objectstore {

plugin::PluginDescriptor NewDescriptor() {
  plugin::PluginDescriptor d;
  d.name = "objectstore";
  d.description = "Objectstore instance operations";
  d.group = "Manage";
  d.version = std::string(plugin::buildinfo::Version());
  d.build_sha = std::string(plugin::buildinfo::SHA());
  return d;
}

std::unique_ptr<cli::Command> NewCustomInfoCmd(const plugin::PluginDescriptor* descriptor) {
  auto cmd = std::make_unique<cli::Command>("info");
  cmd->short_desc = "Plugin info";
  cmd->hidden = true;
  // Only the pointer is captured; the descriptor is read when the command runs, so later changes
  // to it show in the output.
  cmd->run = [descriptor](cli::Command& c, const std::vector<std::string>&) -> base::Status {
    base::Result<std::string> json = plugin::EncodePluginInfo(
        {*descriptor, std::string(kPluginRuntimeVersion), plugin::BinaryArch()});
    if (!json.ok()) return json.error();
    c.Println(*json);
    return base::Ok();
  };
  return cmd;
}

base::Result<plugin::Plugin> NewObjectStorePlugin(plugin::PluginDescriptor* descriptor) {
  base::Result<plugin::Plugin> built = plugin::NewPlugin(descriptor);
  if (!built.ok()) return built.error();
  plugin::Plugin p = std::move(built).value();
  // The frame's info has to go before the entry's is added, or two children would share the name.
  // The loop ends with the removal and does not touch `child` again.
  for (cli::Command* child : p.cmd->ChildrenSorted()) {
    if (child->Name() == "info") {
      p.cmd->RemoveCommand(child);
      break;
    }
  }
  std::vector<std::unique_ptr<cli::Command>> children;
  children.push_back(NewCustomInfoCmd(descriptor));
  children.push_back(instance::NewInstanceCommand());
  children.push_back(service::NewServiceCommand());
  children.push_back(internal::NewInternalCommand());
  p.cmd->AddCommands(std::move(children));
  return p;
}

int Main(const std::vector<std::string>& args) {
  // One descriptor per process: the frame keeps its address for info and
  // post-install.
  static plugin::PluginDescriptor descriptor = NewDescriptor();
  base::Result<plugin::Plugin> p = NewObjectStorePlugin(&descriptor);
  // Fatal ends the process, which the next line relies on when it uses `p` unchecked.
  if (!p.ok()) logging::Fatal(p.error(), "");
  return p->Execute(args).ok() ? 0 : 1;
}

}  // namespace objectstore
