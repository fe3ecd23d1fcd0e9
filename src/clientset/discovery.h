#ifndef OBJECTSTORE_CLIENTSET_DISCOVERY_H_
#define OBJECTSTORE_CLIENTSET_DISCOVERY_H_

// What the server says about itself: its version and the API groups and
// resources it serves. Rooted at the server address, with no API path or
// group version. The REST client is built on the first request, so a
// clientset that never asks costs nothing (and runs no credential plugin
// a second time).

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "clientset/rest.h"
#include "kube/rest_config.h"

namespace clientset {

/// The reply of GET /version.
struct VersionInfo {
  std::string major;
  std::string minor;
  std::string git_version;
  std::string git_commit;
  std::string git_tree_state;
  std::string build_date;
  std::string go_version;
  std::string compiler;
  std::string platform;

  friend bool operator==(const VersionInfo&, const VersionInfo&) = default;
};

class DiscoveryClient {
 public:
  explicit DiscoveryClient(kube::RestConfig config);

  /// GET /version.
  base::Result<VersionInfo> ServerVersion() const;
  /// GET /apis: the APIGroupList as sent.
  base::Result<base::Json> ServerGroups() const;
  /// GET /apis/<group>/<version> (/api/v1 for the core "v1"): the
  /// APIResourceList as sent.
  base::Result<base::Json> ServerResourcesForGroupVersion(const std::string& group_version) const;
  /// The REST client rooted at the server, built on first use.
  base::Result<RestClient> RESTClient() const;

 private:
  base::Result<base::Json> GetJson(const std::string& path) const;

  kube::RestConfig config_;
  mutable std::once_flag once_;
  mutable std::optional<base::Result<RestClient>> client_;
};

}  // namespace clientset

#endif  // OBJECTSTORE_CLIENTSET_DISCOVERY_H_
