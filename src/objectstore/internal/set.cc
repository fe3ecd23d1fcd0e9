#include <cstdint>
#include <string>
#include <string_view>

#include "base/file.h"
#include "base/json_decode.h"
#include "cli/completion.h"
#include "objectstore/cloud/cloud_call.h"
#include "objectstore/internal/commands.h"

namespace objectstore::internal {

namespace {

/// The body of `internal set`: only this setting is ever sent.
struct SetInternalRequest {
  int64_t instances_per_cluster = 0;
};

/// Decodes the file's JSON text: only "instancesPerCluster" (any letter
/// case) is read, and it must be an integer; a file without it (or with
/// null) sends 0. Nothing may follow the value.
base::Result<SetInternalRequest> DecodeSetInternalRequest(std::string_view text) {
  base::Result<base::Json> json = base::ParseJson(text);
  if (!json.ok()) return json.error();
  SetInternalRequest request;
  base::ObjectDecoder d("SetInternalRequest");
  d.Field("instancesPerCluster", base::Int64Field(&request.instances_per_cluster));
  if (base::Status st = d.Decode(*json); !st.ok()) return st.error();
  return request;
}

/// {"instancesPerCluster":<n>}
base::Json ToJson(const SetInternalRequest& request) {
  base::Json j = base::Json::Object();
  j.Add("instancesPerCluster", base::Json::Int(request.instances_per_cluster));
  return j;
}

}  // namespace

std::unique_ptr<cli::Command> NewInternalSetCommand(clients::ClientFactory factory) {
  auto cmd = std::make_unique<cli::Command>("set");
  cmd->short_desc = "Configure internal options for Kesa Object Store service/instance";
  auto options = std::make_shared<SetOptions>();
  cmd->Flags().StringVar(&options->file, "file", 'f', "", "Path to JSON file (-f)").complete =
      cli::FileCompletions();
  cmd->Flags().BoolVar(&options->dry_run, "dry-run", cli::kNoShorthand, false,
                       "print curl command");
  // The flag was defined just above, so marking it cannot fail.
  (void)cmd->MarkFlagRequired("file");
  cmd->run = [options, factory = std::move(factory)](cli::Command& c,
                                                     const std::vector<std::string>&) {
    return RunSet(*options, factory, c.OutOrStdout());
  };
  return cmd;
}

base::Status RunSet(const SetOptions& options, const clients::ClientFactory& factory,
                    std::ostream& out) {
  base::Result<clients::APIClient> client = factory.api();
  if (!client.ok()) return client.error();
  base::Result<SetInternalRequest> request =
      base::ReadFile(options.file, kMaxSettingsFileBytes)
          .Wrap("Error reading file " + options.file)
          .Then([](const std::string& content) {
            return DecodeSetInternalRequest(content).Wrap("Error parsing JSON");
          });
  if (!request.ok()) return request.error();
  cloud::CloudCall call;
  call.method = "PUT";
  call.path = kInternalConfigPath;
  call.payload = ToJson(*request);
  call.dry_run = options.dry_run;
  return cloud::RunCloudCall(call, *client, out);
}

}  // namespace objectstore::internal
