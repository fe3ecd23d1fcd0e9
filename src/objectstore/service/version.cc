/*
 * Builds the version subcommand and, when it runs, turns its parsed flags into one GET call sent
 * through a client from the factory.
 */
#include "objectstore/cloud/cloud_call.h"
#include "objectstore/output/output_format.h"
#include "objectstore/service/commands.h"

namespace objectstore::service {

std::unique_ptr<cli::Command> NewServiceVersionCommand(clients::ClientFactory factory) {
  auto cmd = std::make_unique<cli::Command>("version");
  cmd->short_desc = "Get Kesa object store service version";
  // Shared ownership keeps the options alive: the flags write through raw pointers into this
  // object, and the run closure below holds the reference that outlasts this function.
  auto options = std::make_shared<VersionOptions>();
  cmd->Flags().BoolVar(&options->dry_run, "dry-run", cli::kNoShorthand, false,
                       "print curl command");
  cmd->Flags()
      .StringVar(&options->output, "output", 'o', "table", "Output format: table or json")
      .complete = output::OutputFormatCompletions();
  cmd->run = [options, factory = std::move(factory)](cli::Command& c,
                                                     const std::vector<std::string>&) {
    return RunVersion(*options, factory, c.OutOrStdout());
  };
  return cmd;
}

base::Status RunVersion(const VersionOptions& options, const clients::ClientFactory& factory,
                        std::ostream& out) {
  base::Result<clients::APIClient> client = factory.api();
  if (!client.ok()) return client.error();
  cloud::CloudCall call;
  call.method = "GET";
  call.path = kServicePath;
  call.dry_run = options.dry_run;
  // The match is exact, so "JSON" or "yaml" also prints the reply as received.
  if (options.output != "json") call.reply_form = cloud::ReplyForm::kAsReceived;
  return RunCloudCall(call, *client, out);
}

}  // namespace objectstore::service
