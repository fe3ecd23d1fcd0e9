#include "objectstore/instance/completion.h"

#include <utility>

#include "clientset/clientset.h"
#include "clientset/list_decode.h"
#include "clientset/rest.h"
#include "kube/rest_config.h"

namespace objectstore::instance {

base::Result<std::vector<std::string>> ListInstanceNames(std::chrono::milliseconds bound) {
  base::Result<kube::RestConfig> config = kube::LoadDefaultRestConfig();
  if (!config.ok()) return config.error();
  config->timeout = bound;
  base::Result<clientset::Clientset> cs = clientset::Clientset::NewForConfig(*config);
  if (!cs.ok()) return cs.error();
  // The request `instance list` sends, its items walked one at a time so a
  // long list costs little more than its reply text.
  clientset::RestRequest request;
  request.verb = "GET";
  request.resource = "objectstores";
  request.timeout = bound;
  base::Result<clientset::RestResponse> reply = cs->KesaV1alpha1().RESTClient().Do(request);
  if (!reply.ok()) return reply.error();
  std::vector<std::string> names;
  base::Status st = clientset::ForEachObjectStoreListItem(
      reply->body,
      [&names](const apis::objectstore::v1alpha1::ObjectStore& o) {
        names.push_back(o.metadata.name);
        return base::Ok();
      },
      nullptr);
  if (!st.ok()) return st.error();
  return names;
}

bool IsCompletableName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

cli::Completions CompleteInstanceName(cli::Command&, const std::vector<std::string>& args,
                                      std::string_view to_complete) {
  cli::Completions out;
  if (!args.empty()) return out;  // the one name is already there
  base::Result<std::vector<std::string>> names = ListInstanceNames(kNameCompletionBound);
  if (!names.ok()) return out;
  for (std::string& name : *names) {
    if (IsCompletableName(name) && name.starts_with(to_complete)) {
      out.candidates.push_back(std::move(name));
    }
  }
  return out;
}

}  // namespace objectstore::instance
