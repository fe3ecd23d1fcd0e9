/*
 * Describes a GET of the internal configuration path and leaves sending or printing it to
 * cloud::RunCloudCall, whose status becomes the command's result.
 */
#include "objectstore/cloud/cloud_call.h"
#include "objectstore/internal/commands.h"

namespace objectstore::internal {

std::unique_ptr<cli::Command> NewInternalGetCommand(clients::ClientFactory factory) {
  auto cmd = std::make_unique<cli::Command>("get");
  cmd->short_desc = "Get the configration for Kesa Object Store service/instance";
  auto options = std::make_shared<GetOptions>();
  cmd->Flags().BoolVar(&options->dry_run, "dry-run", cli::kNoShorthand, false,
                       "print curl command");
  cmd->run = [options, factory = std::move(factory)](cli::Command& c,
                                                     const std::vector<std::string>&) {
    return RunGet(*options, factory, c.OutOrStdout());
  };
  return cmd;
}

base::Status RunGet(const GetOptions& options, const clients::ClientFactory& factory,
                    std::ostream& out) {
  // The client is created before dry_run is looked at, so a dry run also fails when the factory
  // does.
  base::Result<clients::APIClient> client = factory.api();
  if (!client.ok()) return client.error();
  cloud::CloudCall call;
  call.method = "GET";
  call.path = kInternalConfigPath;
  // Passed on, not acted on here: RunCloudCall gets the same call and client in both modes.
  call.dry_run = options.dry_run;
  return cloud::RunCloudCall(call, *client, out);
}

}  // namespace objectstore::internal
