#include <ostream>

#include "base/gofmt.h"
#include "objectstore/clients/eas_client.h"
#include "objectstore/instance/commands.h"
#include "objectstore/instance/completion.h"
#include "objectstore/instance/flag_values.h"

namespace objectstore::instance {

std::unique_ptr<cli::Command> NewInstanceUpgradeCommand() {
  auto cmd = std::make_unique<cli::Command>("upgrade [instance name]");
  cmd->complete_args = CompleteInstanceName;
  cmd->short_desc = "Upgrade an ObjectStore instance to the latest version";
  cmd->long_desc =
      "Upgrade an ObjectStore instance to the latest available version.\n"
      "\n"
      "NOTE: This command is not yet implemented. The EAS does not currently expose\n"
      "an upgrade endpoint. Implement once the kesa-eas provider supports upgrade.";
  cmd->args = cli::ExactArgs(1);
  cmd->Flags().Bool("dry-run", cli::kNoShorthand, false, "Print the request without executing");

  cmd->run = [](cli::Command& c, const std::vector<std::string>& args) -> base::Status {
    const std::string& name = args.at(0);
    if (BoolFlag(c, "dry-run")) {
      c.OutOrStdout() << "dry-run: upgrade objectstore " << base::Quote(name) << "\n";
      return base::Ok();
    }
    base::Result<common::EASClient> client = common::NewEASClient();
    if (!client.ok()) return client.error().Wrap("failed to create EAS client");
    // Any failure to fetch counts as "not found", whatever its cause.
    if (auto store = client->GetObjectStore(name); !store.ok()) {
      return store.error().Wrap("objectstore " + base::Quote(name) + " not found");
    }
    // The server has no upgrade operation to call.
    return base::Error("upgrade is not yet implemented — pending EAS API definition");
  };
  return cmd;
}

}  // namespace objectstore::instance
