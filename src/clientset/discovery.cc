/*
 * Answers questions about the server by fetching fixed paths and parsing the JSON bodies. The
 * three queries go through GetJson, which gets its client from RESTClient, so one client, built on
 * first use, serves them all. ServerVersion decodes the reply into a struct; the other two return
 * the parsed tree as it is.
 */
#include "clientset/discovery.h"

#include <utility>

#include "base/json_decode.h"

namespace clientset {

DiscoveryClient::DiscoveryClient(kube::RestConfig config) : config_(std::move(config)) {}

base::Result<RestClient> DiscoveryClient::RESTClient() const {
  // A failed build is kept as well: later calls return the same error without trying again.
  // Concurrent first callers wait here until client_ is set.
  std::call_once(once_, [this] { client_.emplace(RestClient::New(config_, "", "", "")); });
  // call_once above has set it.
  return *client_;  // NOLINT(bugprone-unchecked-optional-access)
}

base::Result<base::Json> DiscoveryClient::GetJson(const std::string& path) const {
  base::Result<RestClient> client = RESTClient();
  if (!client.ok()) return client.error();
  RestRequest r;
  r.absolute_path = path;
  base::Result<RestResponse> reply = client->Do(r);
  if (!reply.ok()) return reply.error();
  return base::ParseJson(reply->body);
}

base::Result<VersionInfo> DiscoveryClient::ServerVersion() const {
  base::Result<base::Json> json = GetJson("/version");
  if (!json.ok()) return json.error();
  VersionInfo info;
  base::ObjectDecoder d("Info");
  d.Field("major", base::StringField(&info.major))
      .Field("minor", base::StringField(&info.minor))
      .Field("gitVersion", base::StringField(&info.git_version))
      .Field("gitCommit", base::StringField(&info.git_commit))
      .Field("gitTreeState", base::StringField(&info.git_tree_state))
      .Field("buildDate", base::StringField(&info.build_date))
      .Field("goVersion", base::StringField(&info.go_version))
      .Field("compiler", base::StringField(&info.compiler))
      .Field("platform", base::StringField(&info.platform));
  // The fields write through pointers into info, so a failed decode may leave it partly filled;
  // only the error is returned then.
  if (base::Status st = d.Decode(*json); !st.ok()) {
    return st.error().Wrap("unable to parse the server version");
  }
  return info;
}

base::Result<base::Json> DiscoveryClient::ServerGroups() const { return GetJson("/apis"); }

base::Result<base::Json> DiscoveryClient::ServerResourcesForGroupVersion(
    const std::string& group_version) const {
  // The match is exact: "apps/v1" goes to /apis/apps/v1.
  if (group_version == "v1") return GetJson("/api/v1");
  return GetJson("/apis/" + group_version);
}

}  // namespace clientset
