#include "objectstore/instance/completion.h"

#include <utility>

#include "clientset/clientset.h"
#include "clientset/list_decode.h"
#include "clientset/objectstore.h"
#include "kube/rest_config.h"

namespace objectstore::instance {

base::Result<std::vector<std::string>> ListInstanceNames(std::chrono::milliseconds bound) {
  base::Result<kube::RestConfig> config = kube::LoadDefaultRestConfig();
  if (!config.ok()) return config.error();
  config->timeout = bound;
  base::Result<clientset::Clientset> cs = clientset::Clientset::NewForConfig(*config);
  if (!cs.ok()) return cs.error();
  // The request `instance list` sends, its items decoded one at a time as
  // they arrive so a long list costs little more than its reply text.
  std::vector<std::string> names;
  clientset::ObjectStoreListVisitor visitor;
  visitor.on_item = [&names](apis::objectstore::v1alpha1::ObjectStore&& o) {
    names.push_back(std::move(o.metadata.name));
    return base::Ok();
  };
  visitor.on_restart = [&names] { names.clear(); };
  base::Status st = cs->KesaV1alpha1().ObjectStores()->ListEach(kube::ListOptions{}, visitor);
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
