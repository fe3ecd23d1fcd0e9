#ifndef OBJECTSTORE_TESTS_UNIT_PLUGIN_TEST_TREE_H_
#define OBJECTSTORE_TESTS_UNIT_PLUGIN_TEST_TREE_H_

// A plugin built by NewPlugin with a small tree of groups and commands shaped
// like objectstore's, run in-process with both streams captured.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "plugin/descriptor.h"
#include "plugin/plugin.h"

namespace plugin::testing {

inline PluginDescriptor ObjectStoreDescriptor() {
  PluginDescriptor d;
  d.name = "objectstore";
  d.description = "Objectstore instance operations";
  d.version = "v0.0.3";
  d.group = "Manage";
  return d;
}

inline cli::RunFunc Succeed() {
  return [](cli::Command&, const std::vector<std::string>&) { return base::Ok(); };
}

struct TestPlugin {
  /// Held here so its address stays valid for info and post-install.
  PluginDescriptor descriptor;
  std::unique_ptr<Plugin> plugin;
  std::ostringstream out;
  std::ostringstream err;

  cli::Command* root = nullptr;
  cli::Command* instance = nullptr;  // aliases inst; create, list
  cli::Command* create = nullptr;    // "create NAME", alias new, example, --dry-run
  cli::Command* list = nullptr;      // --output/-o (default "table")
  cli::Command* service = nullptr;   // version
  cli::Command* version = nullptr;
  cli::Command* internal = nullptr;  // get
  cli::Command* get = nullptr;

  /// Runs a command line; output lands in `out` and `err`.
  base::Status Run(const std::vector<std::string>& args) { return plugin->Execute(args); }
};

/// NewPlugin of `descriptor` plus instance (create, list), service (version)
/// and internal (get). Aborts the test binary when NewPlugin fails.
inline std::unique_ptr<TestPlugin> NewTestPlugin(
    PluginDescriptor descriptor = ObjectStoreDescriptor()) {
  auto t = std::make_unique<TestPlugin>();
  t->descriptor = std::move(descriptor);
  base::Result<Plugin> built = NewPlugin(&t->descriptor);
  if (!built.ok()) std::abort();
  t->plugin = std::make_unique<Plugin>(std::move(built).value());
  t->root = t->plugin->cmd.get();
  t->root->SetOut(&t->out);
  t->root->SetErr(&t->err);

  auto instance = std::make_unique<cli::Command>("instance");
  instance->short_desc = "ObjectStore Instance commands";
  instance->aliases = {"inst"};
  auto create = std::make_unique<cli::Command>("create NAME");
  create->short_desc = "Create an ObjectStore instance";
  create->aliases = {"new"};
  create->example = "objectstore instance create my-store --dry-run\nsecond line";
  create->run = Succeed();
  create->Flags().Bool("dry-run", cli::kNoShorthand, false, "Only print what would be done");
  auto list = std::make_unique<cli::Command>("list");
  list->short_desc = "List ObjectStore Instances";
  list->run = Succeed();
  list->Flags().String("output", 'o', "table", "Output format");
  t->create = instance->AddCommand(std::move(create));
  t->list = instance->AddCommand(std::move(list));

  auto service = std::make_unique<cli::Command>("service");
  service->short_desc = "ObjectStore service commands";
  auto version = std::make_unique<cli::Command>("version");
  version->short_desc = "Show the object-store service version";
  version->run = Succeed();
  t->version = service->AddCommand(std::move(version));

  auto internal = std::make_unique<cli::Command>("internal");
  internal->short_desc = "ObjectStore internal commands";
  auto get = std::make_unique<cli::Command>("get");
  get->short_desc = "Get the internal configuration";
  get->run = Succeed();
  t->get = internal->AddCommand(std::move(get));

  t->instance = t->root->AddCommand(std::move(instance));
  t->service = t->root->AddCommand(std::move(service));
  t->internal = t->root->AddCommand(std::move(internal));
  return t;
}

}  // namespace plugin::testing

#endif  // OBJECTSTORE_TESTS_UNIT_PLUGIN_TEST_TREE_H_
