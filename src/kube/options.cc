/*
 * Writes the option records in their two wire forms and registers the standard kinds with a
 * scheme. The query forms fill a ParamWriter and then take its list, so the order of the calls is
 * the order of the parameters. Delete options become a JSON body instead. Values are passed on as
 * given, without checks or URL escaping.
 */
#include "kube/options.h"

#include <functional>
#include <string>
#include <vector>

namespace kube {
namespace {

// Collects parameters, leaving out empty values. Callers add fields in the
// one order shared by all option records.
class ParamWriter {
 public:
  void Add(const char* name, const std::string& value) {
    if (!value.empty()) params_.emplace_back(name, value);
  }
  // Repeats the name for each item: "a" and "b" under dryRun give dryRun=a and dryRun=b. Unlike
  // the string overload, it keeps empty items.
  void Add(const char* name, const std::vector<std::string>& values) {
    for (const std::string& v : values) params_.emplace_back(name, v);
  }
  void Add(const char* name, const std::optional<bool>& value) {
    if (value) params_.emplace_back(name, *value ? "true" : "false");
  }
  // For flags where false means "not set". It has its own name because a plain bool would convert
  // to both optional overloads and make the call to Add ambiguous.
  void AddTrue(const char* name, bool value) {
    if (value) params_.emplace_back(name, "true");
  }
  // A present 0 is written as "0"; use AddNonZero where 0 means "not set".
  void Add(const char* name, const std::optional<int64_t>& value) {
    if (value) params_.emplace_back(name, std::to_string(*value));
  }
  void AddNonZero(const char* name, int64_t value) {
    if (value != 0) params_.emplace_back(name, std::to_string(value));
  }
  // Moves the list out, so it must be the last call on a writer.
  QueryParams Take() { return std::move(params_); }

 private:
  QueryParams params_;
};

QueryParams WriteOptions(const std::vector<std::string>& dry_run, const std::string& field_manager,
                         const std::string& field_validation) {
  ParamWriter w;
  w.Add("dryRun", dry_run);
  w.Add("fieldManager", field_manager);
  w.Add("fieldValidation", field_validation);
  return w.Take();
}

}  // namespace

QueryParams ToQueryParams(const ListOptions& o) {
  ParamWriter w;
  w.Add("labelSelector", o.label_selector);
  w.Add("fieldSelector", o.field_selector);
  w.Add("resourceVersion", o.resource_version);
  w.Add("resourceVersionMatch", o.resource_version_match);
  // A present timeout of 0 gives timeoutSeconds=0, while a limit of 0 below gives no parameter.
  w.Add("timeoutSeconds", o.timeout_seconds);
  w.AddNonZero("limit", o.limit);
  w.Add("continue", o.continue_token);
  w.AddTrue("allowWatchBookmarks", o.allow_watch_bookmarks);
  // An explicit false is sent here, whereas a false `watch` or `allow_watch_bookmarks` leaves no
  // trace.
  w.Add("sendInitialEvents", o.send_initial_events);
  w.AddTrue("watch", o.watch);
  return w.Take();
}

QueryParams ToQueryParams(const GetOptions& o) {
  ParamWriter w;
  w.Add("resourceVersion", o.resource_version);
  return w.Take();
}

QueryParams ToQueryParams(const CreateOptions& o) {
  return WriteOptions(o.dry_run, o.field_manager, o.field_validation);
}

QueryParams ToQueryParams(const UpdateOptions& o) {
  return WriteOptions(o.dry_run, o.field_manager, o.field_validation);
}

QueryParams ToQueryParams(const PatchOptions& o) {
  ParamWriter w;
  w.Add("dryRun", o.dry_run);
  w.Add("fieldManager", o.field_manager);
  w.Add("fieldValidation", o.field_validation);
  // Comes after the three shared parameters; an explicit false is sent as force=false.
  w.Add("force", o.force);
  return w.Take();
}

base::Json ToJson(const DeleteOptions& o, const GroupVersion& gv) {
  base::Json obj = base::Json::Object();
  obj.Add("kind", base::Json::String("DeleteOptions"));
  // For a group version with an empty group this is the version alone, such as "v1".
  obj.Add("apiVersion", base::Json::String(gv.String()));
  // Presence decides, so a grace period of 0 reaches the body as 0 instead of being left out.
  if (o.grace_period_seconds) {
    obj.Add("gracePeriodSeconds", base::Json::Int(*o.grace_period_seconds));
  }
  // Present preconditions with neither field set still give "preconditions":{}. An empty uid that
  // is present is written as "".
  if (o.preconditions) {
    base::Json pre = base::Json::Object();
    if (o.preconditions->uid) pre.Add("uid", base::Json::String(*o.preconditions->uid));
    if (o.preconditions->resource_version) {
      pre.Add("resourceVersion", base::Json::String(*o.preconditions->resource_version));
    }
    obj.Add("preconditions", std::move(pre));
  }
  if (o.orphan_dependents) obj.Add("orphanDependents", base::Json::Bool(*o.orphan_dependents));
  if (o.propagation_policy) {
    obj.Add("propagationPolicy", base::Json::String(*o.propagation_policy));
  }
  if (!o.dry_run.empty()) {
    base::Json arr = base::Json::Array();
    for (const std::string& v : o.dry_run) arr.Push(base::Json::String(v));
    obj.Add("dryRun", std::move(arr));
  }
  if (o.ignore_store_read_error_with_cluster_breaking_potential) {
    obj.Add("ignoreStoreReadErrorWithClusterBreakingPotential",
            base::Json::Bool(*o.ignore_store_read_error_with_cluster_breaking_potential));
  }
  return obj;
}

base::Status AddMetaToGroupVersion(Scheme& scheme, const GroupVersion& gv) {
  // The lambdas capture by reference, which holds because they run only inside this call.
  const std::vector<std::function<base::Status()>> steps = {
      [&] { return scheme.AddKnownType<WatchEvent>(gv, "WatchEvent"); },
      [&] { return scheme.AddKnownType<ListOptions>(gv, "ListOptions"); },
      [&] { return scheme.AddKnownType<GetOptions>(gv, "GetOptions"); },
      [&] { return scheme.AddKnownType<DeleteOptions>(gv, "DeleteOptions"); },
      [&] { return scheme.AddKnownType<CreateOptions>(gv, "CreateOptions"); },
      [&] { return scheme.AddKnownType<UpdateOptions>(gv, "UpdateOptions"); },
      [&] { return scheme.AddKnownType<PatchOptions>(gv, "PatchOptions"); },
      [&] {
        // Ignores `gv`, so calling this function for several group versions repeats the same
        // "Status" registration on the scheme.
        return scheme.AddKnownType<Status>(GroupVersion{"", "v1"}, "Status");
      },
  };
  for (const auto& step : steps) {
    // Stops at the first failure; kinds registered by earlier steps are not taken back here.
    if (base::Status st = step(); !st.ok()) return st;
  }
  return base::Ok();
}

}  // namespace kube
