#include "objectstore/internal/get.h"

#include "objectstore/clients/api_client.h"

namespace objectstore::internal {

std::unique_ptr<cli::Command> NewInternalGetCommand() {
  auto cmd = std::make_unique<cli::Command>("get");
  cmd->short_desc = "Get the configration for Kesa Object Store service/instance";
  cmd->Flags().Bool("dry-run", cli::kNoShorthand, false, "print curl command");
  cmd->run = [](cli::Command& c, const std::vector<std::string>&) -> base::Status {
    base::Result<bool> dry_run = c.Flags().GetBool("dry-run");
    base::Result<common::APIClient> client = common::NewAPIClient();
    if (!client.ok()) return client.error();
    common::RequestOptions options;
    options.version = "40.0";
    if (dry_run.ok() && *dry_run) {
      client->PrintCurl(c.OutOrStdout(), "GET", kInternalConfigPath, options);
      return base::Ok();
    }
    base::Result<std::string> body = client->DoRequest("GET", kInternalConfigPath, options);
    if (!body.ok()) return body.error().Wrap("Request failed");
    c.Print(common::FormatReplyBody(*body));
    return base::Ok();
  };
  return cmd;
}

}  // namespace objectstore::internal
