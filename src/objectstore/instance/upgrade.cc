/*
 * Looks up the named instance and then ends with a not-implemented error, so a run changes nothing
 * on the server. The constructor declares the argument and the dry-run flag, and its handler
 * passes both to RunUpgrade in one options copy. The only successful outcome is a dry run, which
 * prints its line and returns before any client exists.
 */
#include <ostream>

#include "base/text_format.h"
#include "objectstore/instance/commands.h"
#include "objectstore/instance/completion.h"

namespace objectstore::instance {

std::unique_ptr<cli::Command> NewInstanceUpgradeCommand(clients::ClientFactory factory) {
  auto cmd = std::make_unique<cli::Command>("upgrade [instance name]");
  cmd->complete_args = InstanceNameCompletion(factory);
  cmd->short_desc = "Upgrade an ObjectStore instance to the latest version";
  cmd->long_desc =
      "Upgrade an ObjectStore instance to the latest available version.\n"
      "\n"
      "NOTE: This command is not yet implemented. The EAS does not currently expose\n"
      "an upgrade endpoint. Implement once the kesa-eas provider supports upgrade.";
  cmd->args = cli::ExactArgs(1);
  auto options = std::make_shared<UpgradeOptions>();
  cmd->Flags().BoolVar(&options->dry_run, "dry-run", cli::kNoShorthand, false,
                       "Print the request without executing");
  cmd->run = [options, factory = std::move(factory)](cli::Command& c,
                                                     const std::vector<std::string>& args) {
    UpgradeOptions given = *options;
    // Relies on the ExactArgs(1) rule set above; with an empty list, at(0) would throw.
    given.name = args.at(0);
    return RunUpgrade(given, factory, c.OutOrStdout());
  };
  return cmd;
}

base::Status RunUpgrade(const UpgradeOptions& options, const clients::ClientFactory& factory,
                        std::ostream& out) {
  const std::string& name = options.name;
  if (options.dry_run) {
    out << "dry-run: upgrade objectstore " << base::Quote(name) << "\n";
    return base::Ok();
  }
  // The lookup comes before the final error, so a client that cannot be created or an instance
  // that cannot be fetched is reported first.
  base::Result<clients::EASClient> client = factory.eas();
  if (!client.ok()) return client.error().Wrap("failed to create EAS client");
  // Any failure to fetch counts as "not found", whatever its cause.
  if (auto store = client->GetObjectStore(name); !store.ok()) {
    return store.error().Wrap("objectstore " + base::Quote(name) + " not found");
  }
  // The server has no upgrade operation to call.
  return base::Error("upgrade is not yet implemented — pending EAS API definition");
}

}  // namespace objectstore::instance
