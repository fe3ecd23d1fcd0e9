#include "objectstore/service/version.h"

#include "base/gofmt.h"
#include "objectstore/clients/api_client.h"
#include "objectstore/output/output_format.h"

namespace objectstore::service {

std::unique_ptr<cli::Command> NewServiceVersionCommand() {
  auto cmd = std::make_unique<cli::Command>("version");
  cmd->short_desc = "Get Kesa object store service version";
  cmd->Flags().Bool("dry-run", cli::kNoShorthand, false, "print curl command");
  cmd->Flags().String("output", 'o', "table", "Output format: table or json").complete =
      common::OutputFormatCompletions();
  cmd->run = [](cli::Command& c, const std::vector<std::string>&) -> base::Status {
    base::Result<bool> dry_run = c.Flags().GetBool("dry-run");
    base::Result<std::string> output = c.Flags().GetString("output");
    base::Result<common::APIClient> client = common::NewAPIClient();
    if (!client.ok()) return client.error();
    common::RequestOptions options;
    options.version = "40.0";
    if (dry_run.ok() && *dry_run) {
      client->PrintCurl(c.OutOrStdout(), "GET", kServicePath, options);
      return base::Ok();
    }
    base::Result<std::string> body = client->DoRequest("GET", kServicePath, options);
    if (!body.ok()) return body.error().Wrap("Request failed");
    if (output.ok() && *output == "json") {
      c.Print(common::FormatReplyBody(*body));
    } else {
      // The body as received, but unable to drive the terminal.
      c.Print(base::EscapeTerminalText(*body) + "\n");
    }
    return base::Ok();
  };
  return cmd;
}

}  // namespace objectstore::service
