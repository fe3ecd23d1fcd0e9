#include "objectstore/internal/set.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/file.h"
#include "base/json_decode.h"
#include "cli/completion.h"
#include "objectstore/clients/api_client.h"
#include "objectstore/internal/get.h"

namespace objectstore::internal {
base::Result<SetInternalRequest> DecodeSetInternalRequest(std::string_view text) {
  base::Result<base::Json> json = base::ParseJson(text);
  if (!json.ok()) return json.error();
  SetInternalRequest request;
  // The key is required: a file without it (the wrong file, most likely)
  // would otherwise send 0 and zero the setting without a word.
  bool given = false;
  base::ObjectDecoder::Handler decode_int = base::Int64Field(&request.instances_per_cluster);
  base::ObjectDecoder d("SetInternalRequest");
  d.Field("instancesPerCluster",
          [&given, decode_int](const base::Json& value, base::DecodeContext& ctx) {
            if (!value.is_null()) given = true;
            return decode_int(value, ctx);
          });
  if (base::Status st = d.Decode(*json); !st.ok()) return st.error();
  if (!given) return base::Error("missing required key \"instancesPerCluster\"");
  return request;
}

base::Json ToJson(const SetInternalRequest& request) {
  base::Json j = base::Json::Object();
  j.Add("instancesPerCluster", base::Json::Int(request.instances_per_cluster));
  return j;
}

std::unique_ptr<cli::Command> NewInternalSetCommand() {
  auto cmd = std::make_unique<cli::Command>("set");
  cmd->short_desc = "Configure internal options for Kesa Object Store service/instance";
  cmd->Flags().String("file", 'f', "", "Path to JSON file (-f)").complete = cli::FileCompletions();
  cmd->Flags().Bool("dry-run", cli::kNoShorthand, false, "print curl command");
  (void)cmd->MarkFlagRequired("file");
  cmd->run = [](cli::Command& c, const std::vector<std::string>&) -> base::Status {
    base::Result<bool> dry_run = c.Flags().GetBool("dry-run");
    base::Result<std::string> path = c.Flags().GetString("file");
    std::string file = path.ok() ? *path : std::string();
    // The kubeconfig is checked before the file is looked at.
    base::Result<common::APIClient> client = common::NewAPIClient();
    if (!client.ok()) return client.error();
    base::Result<std::string> content = base::ReadFile(file);
    if (!content.ok()) return content.error().Wrap("Error reading file " + file);
    base::Result<SetInternalRequest> request = DecodeSetInternalRequest(*content);
    if (!request.ok()) return request.error().Wrap("Error parsing JSON");
    common::RequestOptions options;
    options.version = "40.0";
    options.payload = ToJson(*request);
    if (dry_run.ok() && *dry_run) {
      client->PrintCurl(c.OutOrStdout(), "PUT", kInternalConfigPath, options);
      return base::Ok();
    }
    base::Result<std::string> body = client->DoRequest("PUT", kInternalConfigPath, options);
    if (!body.ok()) return body.error().Wrap("Request failed");
    c.Print(common::FormatReplyBody(*body));
    return base::Ok();
  };
  return cmd;
}

}  // namespace objectstore::internal
