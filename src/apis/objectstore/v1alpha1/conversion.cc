#include "apis/objectstore/v1alpha1/conversion.h"

#include <optional>
#include <vector>

namespace apis::objectstore::v1alpha1 {
namespace {

// Lists are converted item by item through `convert`; an absent list stays
// absent.
template <typename In, typename Out, typename F>
base::Status ConvertList(const std::optional<std::vector<In>>& in,
                         std::optional<std::vector<Out>>& out, F convert) {
  if (!in) {
    out.reset();
    return base::Ok();
  }
  std::vector<Out> items(in->size());
  for (size_t i = 0; i < in->size(); ++i) {
    if (base::Status st = convert((*in)[i], items[i]); !st.ok()) return st;
  }
  out = std::move(items);
  return base::Ok();
}

// The same fields in either direction.
template <typename In, typename Out>
void CopyCondition(const In& in, Out& out) {
  out.type = in.type;
  out.status = in.status;
  out.reason = in.reason;
  out.message = in.message;
}

template <typename In, typename Out>
void CopySpec(const In& in, Out& out) {
  out.region_name = in.region_name;
  out.region_id = in.region_id;
  out.vpc_name = in.vpc_name;
  out.capacity = in.capacity;
  out.enable_tls = in.enable_tls;
  out.cert = in.cert;
  out.key = in.key;
  out.performance_class = in.performance_class;
}

template <typename In, typename Out>
base::Status CopyStatus(const In& in, Out& out) {
  base::Status st = ConvertList(in.conditions, out.conditions, [](const auto& a, auto& b) {
    CopyCondition(a, b);
    return base::Ok();
  });
  if (!st.ok()) return st;
  out.cert_status = in.cert_status;
  out.services = in.services;
  out.ose_endpoint = in.ose_endpoint;
  return base::Ok();
}

template <typename In, typename Out>
base::Status CopyObjectStore(const In& in, Out& out) {
  out.metadata = in.metadata;
  CopySpec(in.spec, out.spec);
  return CopyStatus(in.status, out.status);
}

template <typename In, typename Out>
base::Status CopyList(const In& in, Out& out) {
  out.metadata = in.metadata;
  return ConvertList(in.items, out.items,
                     [](const auto& a, auto& b) { return CopyObjectStore(a, b); });
}

}  // namespace

base::Status ConvertToInternal(const Condition& in, objectstore::Condition& out) {
  CopyCondition(in, out);
  return base::Ok();
}

base::Status ConvertFromInternal(const objectstore::Condition& in, Condition& out) {
  CopyCondition(in, out);
  return base::Ok();
}

base::Status ConvertToInternal(const ObjectStore& in, objectstore::ObjectStore& out) {
  return CopyObjectStore(in, out);
}

base::Status ConvertFromInternal(const objectstore::ObjectStore& in, ObjectStore& out) {
  return CopyObjectStore(in, out);
}

base::Status ConvertToInternal(const ObjectStoreList& in, objectstore::ObjectStoreList& out) {
  return CopyList(in, out);
}

base::Status ConvertFromInternal(const objectstore::ObjectStoreList& in, ObjectStoreList& out) {
  return CopyList(in, out);
}

base::Status ConvertToInternal(const ObjectStoreSpec& in, objectstore::ObjectStoreSpec& out) {
  CopySpec(in, out);
  return base::Ok();
}

base::Status ConvertFromInternal(const objectstore::ObjectStoreSpec& in, ObjectStoreSpec& out) {
  CopySpec(in, out);
  return base::Ok();
}

base::Status ConvertToInternal(const ObjectStoreStatus& in, objectstore::ObjectStoreStatus& out) {
  return CopyStatus(in, out);
}

base::Status ConvertFromInternal(const objectstore::ObjectStoreStatus& in, ObjectStoreStatus& out) {
  return CopyStatus(in, out);
}

}  // namespace apis::objectstore::v1alpha1
