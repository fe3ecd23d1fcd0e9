/*
 * Copies records between the wire version and the internal one, in both directions. The public
 * overloads hand over to templates on the source and target types, so each direction runs the same
 * code. An object's metadata is assigned directly, while its spec and status go through
 * CopyFields, which walks the two versions' field tables side by side and lets the field's type
 * pick a CopyValue overload.
 */
#include "apis/objectstore/v1alpha1/conversion.h"

#include <optional>
#include <utility>
#include <vector>

#include "apis/objectstore/fields.h"

namespace apis::objectstore::v1alpha1 {
namespace {

// Every record's table has a row for each of its members, in both
// versions: a member without one would be lost by every conversion and by
// the JSON form.
static_assert(
    fields::CoversEveryMember<Condition>(fields::kCondition<Condition>) &&
    fields::CoversEveryMember<objectstore::Condition>(fields::kCondition<objectstore::Condition>));
// kSpec has eight rows, so both spec records must take exactly eight initializers; a ninth member
// in either one stops the build until it has a row.
static_assert(fields::CoversEveryMember<ObjectStoreSpec>(fields::kSpec<ObjectStoreSpec>) &&
              fields::CoversEveryMember<objectstore::ObjectStoreSpec>(
                  fields::kSpec<objectstore::ObjectStoreSpec>));
static_assert(fields::CoversEveryMember<ObjectStoreStatus>(fields::kStatus<ObjectStoreStatus>) &&
              fields::CoversEveryMember<objectstore::ObjectStoreStatus>(
                  fields::kStatus<objectstore::ObjectStoreStatus>));

// A value of the same type in both versions is copied as it is.
template <typename T>
void CopyValue(const T& in, T& out) {
  out = in;
}

// Declared ahead of CopyFields, whose call would not find it otherwise. The template above needs
// one type on both sides, so it cannot take lists whose item types differ. A list with the same
// item type in both versions would match both templates equally and not compile.
template <typename In, typename Out>
void CopyValue(const std::optional<std::vector<In>>& in, std::optional<std::vector<Out>>& out);

// Rows are paired by position, not by key. This holds because callers pass the same table template
// for both sides, so a row names the same field in each.
template <typename In, typename Out, typename InFields, typename OutFields>
void CopyFields(const In& in, Out& out, const InFields& in_fields, const OutFields& out_fields) {
  fields::ForEachPair(in_fields, out_fields, [&](const auto& from, const auto& to) {
    CopyValue(in.*from.member, out.*to.member);
  });
}

template <typename In, typename Out>
void CopyCondition(const In& in, Out& out) {
  CopyFields(in, out, fields::kCondition<In>, fields::kCondition<Out>);
}

// Conditions are converted item by item; an absent list stays absent.
template <typename In, typename Out>
void CopyValue(const std::optional<std::vector<In>>& in, std::optional<std::vector<Out>>& out) {
  if (!in) {
    out.reset();
    return;
  }
  // The new list replaces the old one whole; an empty list stays present and empty.
  std::vector<Out> items(in->size());
  for (size_t i = 0; i < in->size(); ++i) CopyCondition((*in)[i], items[i]);
  out = std::move(items);
}

template <typename In, typename Out>
void CopySpec(const In& in, Out& out) {
  CopyFields(in, out, fields::kSpec<In>, fields::kSpec<Out>);
}

template <typename In, typename Out>
base::Status CopyStatus(const In& in, Out& out) {
  CopyFields(in, out, fields::kStatus<In>, fields::kStatus<Out>);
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
  if (!in.items) {
    out.items.reset();
    return base::Ok();
  }
  // The target's own item type, read off the member: optional, then vector, then record.
  std::vector<typename decltype(out.items)::value_type::value_type> items(in.items->size());
  for (size_t i = 0; i < in.items->size(); ++i) {
    // On a failed item `out` keeps its old items, though its metadata has already been replaced.
    if (base::Status st = CopyObjectStore((*in.items)[i], items[i]); !st.ok()) return st;
  }
  out.items = std::move(items);
  return base::Ok();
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

// Passes on the result of CopyStatus, whereas copying a spec has no result to report.
base::Status ConvertToInternal(const ObjectStoreStatus& in, objectstore::ObjectStoreStatus& out) {
  return CopyStatus(in, out);
}

base::Status ConvertFromInternal(const objectstore::ObjectStoreStatus& in, ObjectStoreStatus& out) {
  return CopyStatus(in, out);
}

}  // namespace apis::objectstore::v1alpha1
