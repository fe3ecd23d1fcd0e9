#ifndef OBJECTSTORE_KUBE_OPTIONS_H_
#define OBJECTSTORE_KUBE_OPTIONS_H_

// The standard option records of resource requests and their two wire
// forms: URL query parameters (list, get, create, update and patch
// options) and the JSON body of a delete request.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "kube/meta.h"
#include "kube/scheme.h"

namespace kube {

struct ListOptions {
  std::string label_selector;
  std::string field_selector;
  bool watch = false;
  bool allow_watch_bookmarks = false;
  std::string resource_version;
  std::string resource_version_match;
  std::optional<int64_t> timeout_seconds;
  int64_t limit = 0;
  std::string continue_token;
  std::optional<bool> send_initial_events;

  friend bool operator==(const ListOptions&, const ListOptions&) = default;
};

struct GetOptions {
  std::string resource_version;

  friend bool operator==(const GetOptions&, const GetOptions&) = default;
};

struct CreateOptions {
  std::vector<std::string> dry_run;
  std::string field_manager;
  std::string field_validation;

  friend bool operator==(const CreateOptions&, const CreateOptions&) = default;
};

struct UpdateOptions {
  std::vector<std::string> dry_run;
  std::string field_manager;
  std::string field_validation;

  friend bool operator==(const UpdateOptions&, const UpdateOptions&) = default;
};

struct PatchOptions {
  std::vector<std::string> dry_run;
  std::optional<bool> force;
  std::string field_manager;
  std::string field_validation;

  friend bool operator==(const PatchOptions&, const PatchOptions&) = default;
};

struct Preconditions {
  std::optional<std::string> uid;
  std::optional<std::string> resource_version;

  friend bool operator==(const Preconditions&, const Preconditions&) = default;
};

struct DeleteOptions {
  std::optional<int64_t> grace_period_seconds;
  std::optional<Preconditions> preconditions;
  std::optional<bool> orphan_dependents;
  std::optional<std::string> propagation_policy;
  std::vector<std::string> dry_run;
  std::optional<bool> ignore_store_read_error_with_cluster_breaking_potential;

  friend bool operator==(const DeleteOptions&, const DeleteOptions&) = default;
};

/// Query parameters in request order; a list option gives one parameter
/// per item.
using QueryParams = std::vector<std::pair<std::string, std::string>>;

/// Each non-empty field as its standard query parameter, in the order
/// dryRun, fieldManager, fieldValidation, force, labelSelector,
/// fieldSelector, resourceVersion, resourceVersionMatch, timeoutSeconds,
/// limit, continue, allowWatchBookmarks, sendInitialEvents, watch. Empty
/// options give none.
QueryParams ToQueryParams(const ListOptions& o);
QueryParams ToQueryParams(const GetOptions& o);
QueryParams ToQueryParams(const CreateOptions& o);
QueryParams ToQueryParams(const UpdateOptions& o);
QueryParams ToQueryParams(const PatchOptions& o);

/// The body of a delete request, labelled with kind "DeleteOptions" and the
/// client's group version: empty options give
/// {"kind":"DeleteOptions","apiVersion":"<group>/<version>"}.
base::Json ToJson(const DeleteOptions& o, const GroupVersion& gv);

/// The standard metadata registration for one group version: the option
/// kinds and "WatchEvent" under `gv`, and "Status" under the group-less
/// "v1".
base::Status AddMetaToGroupVersion(Scheme& scheme, const GroupVersion& gv);

/// The change notification of a watch: its type and the object as sent.
struct WatchEvent {
  std::string type;
  base::Json object;

  friend bool operator==(const WatchEvent&, const WatchEvent&) = default;
};

}  // namespace kube

#endif  // OBJECTSTORE_KUBE_OPTIONS_H_
