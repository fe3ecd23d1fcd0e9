/*
 * Turns the wire records into JSON and back. To encode, ToJson builds a tree, with AppendFields
 * walking a field table and Value choosing the form by type, and the Encode functions write that
 * tree as text. To decode, a decoder is bound to a record: AddFields gives each row's key a
 * handler for that member, and DecodeWith runs the decoder on a parsed tree. Handlers keep
 * pointers into the record, so it must stay in place until decoding ends.
 */
#include "apis/objectstore/v1alpha1/json.h"

#include <utility>

#include "apis/objectstore/fields.h"
#include "kube/meta.h"
#include "kube/quantity.h"

namespace apis::objectstore::v1alpha1 {
namespace {

base::Json StringList(const std::vector<std::string>& items) {
  base::Json arr = base::Json::Array();
  for (const std::string& s : items) arr.Push(base::Json::String(s));
  return arr;
}

// Values by type, for the tables' rows (apis/objectstore/fields.h).

bool IsEmpty(const std::string& v) { return v.empty(); }
// An absent value and a present but empty one count the same, so a left-out field does not tell
// which it was.
template <typename T>
bool IsEmpty(const std::optional<T>& v) {
  return !v || v->empty();
}

base::Json Value(const std::string& v) { return base::Json::String(v); }
base::Json Value(bool v) { return base::Json::Bool(v); }
base::Json Value(const kube::Quantity& v) { return kube::ToJson(v); }
// Dereferences without a check: the `conditions` row is marked kLeftOut, so AppendFields returns
// before an absent list gets here. The row must keep that mark.
base::Json Value(const std::optional<std::vector<Condition>>& conditions) {
  base::Json arr = base::Json::Array();
  for (const Condition& c : *conditions) arr.Push(ToJson(c));
  return arr;
}
// Needs the kLeftOut mark of its row, as the conditions do. Inside the map an absent list gives
// null and an empty one [], so the two stay distinct.
base::Json Value(const std::optional<ServiceMap>& services) {
  base::Json obj = base::Json::Object();
  for (const auto& [name, list] : *services) {  // std::map: sorted keys
    obj.Add(name, list ? StringList(*list) : base::Json::Null());
  }
  return obj;
}

// The kLeftOut mark works only for types that have an IsEmpty; a bool has none, so `enableTLS` is
// written when false too. An empty `regionID` is skipped, an empty `regionName` is written. The
// return leaves the lambda alone, so the next row still follows.
template <typename Record, typename Fields>
void AppendFields(base::Json& obj, const Record& record, const Fields& fields) {
  fields::ForEach(fields, [&](const auto& field) {
    const auto& value = record.*field.member;
    if constexpr (requires { IsEmpty(value); }) {
      if (field.empty == fields::Empty::kLeftOut && IsEmpty(value)) return;
    }
    obj.Add(std::string(field.key), Value(value));
  });
}

// null gives the zero quantity; any other error is the parser's message.
base::ObjectDecoder::Handler QuantityField(kube::Quantity* out) {
  return [out](const base::Json& value, base::DecodeContext&) -> base::Status {
    base::Result<kube::Quantity> q = kube::QuantityFromJson(value);
    // Returns before the assignment, so a failed parse leaves the member unchanged.
    if (!q.ok()) return q.error();
    *out = std::move(q).value();
    return base::Ok();
  };
}

// Services: null makes the map absent; members are added to the map, a
// null member value is an absent list.
base::ObjectDecoder::Handler ServicesField(std::optional<ServiceMap>* out) {
  return [out](const base::Json& value, base::DecodeContext& ctx) -> base::Status {
    if (value.is_null()) {
      out->reset();
      return base::Ok();
    }
    if (!value.is_object()) {
      ctx.Mismatch(value, "map[string][]string");
      return base::Ok();
    }
    // An existing map is kept and added to: with `a` present, a value holding only `b` leaves
    // both.
    if (!out->has_value()) out->emplace();
    for (const auto& [name, list] : value.members()) {
      // The lookup creates a missing entry as an absent list, so a new name whose value has the
      // wrong type still ends up in the map; an entry that was there keeps its old list.
      std::optional<std::vector<std::string>>& entry = (**out)[name];
      if (list.is_null()) {
        entry.reset();
        continue;
      }
      if (!list.is_array()) {
        ctx.Mismatch(list, "[]string");
        continue;
      }
      std::vector<std::string> items;
      // Null and wrongly typed items become empty texts instead of being dropped, so positions
      // hold: ["a", null, 5] gives three items, "a", "" and "", with a mismatch reported for the 5
      // alone.
      for (const base::Json& item : list.items()) {
        if (!item.is_string() && !item.is_null()) ctx.Mismatch(item, "string");
        items.push_back(item.is_string() ? item.text() : std::string());
      }
      entry = std::move(items);
    }
    return base::Ok();
  };
}

base::ObjectDecoder::Handler Handler(std::string* v) { return base::StringField(v); }
base::ObjectDecoder::Handler Handler(bool* v) { return base::BoolField(v); }
base::ObjectDecoder::Handler Handler(kube::Quantity* v) { return QuantityField(v); }
base::ObjectDecoder::Handler Handler(std::optional<std::vector<Condition>>* v) {
  return base::OptionalRecordListField<Condition>(v, ConditionDecoder);
}
base::ObjectDecoder::Handler Handler(std::optional<ServiceMap>* v) { return ServicesField(v); }

template <typename Record, typename Fields>
void AddFields(base::ObjectDecoder& d, Record& record, const Fields& fields) {
  fields::ForEach(fields, [&](const auto& field) {
    d.Field(std::string(field.key), Handler(&(record.*field.member)));
  });
}

// `bind` ties a decoder to the local record, which outlives the decoder's run. On failure the
// caller gets the error alone, not a half-filled record.
template <typename T>
base::Result<T> DecodeWith(const base::Json& json, base::ObjectDecoder (*bind)(T&)) {
  T record;
  if (base::Status st = bind(record).Decode(json); !st.ok()) return st.error();
  return record;
}

// The error can come from the parser or from the decoder; a parse error returns before a record is
// made.
template <typename T>
base::Result<T> ParseAndDecode(std::string_view text, base::ObjectDecoder (*bind)(T&)) {
  base::Result<base::Json> json = base::ParseJson(text);
  if (!json.ok()) return json.error();
  return DecodeWith<T>(*json, bind);
}

}  // namespace

base::Json ToJson(const Condition& c) {
  base::Json obj = base::Json::Object();
  AppendFields(obj, c, fields::kCondition<Condition>);
  return obj;
}

void AppendObjectStoreSpec(base::Json& obj, const ObjectStoreSpec& spec) {
  AppendFields(obj, spec, fields::kSpec<ObjectStoreSpec>);
}

base::Json ToJson(const ObjectStoreSpec& spec) {
  base::Json obj = base::Json::Object();
  AppendObjectStoreSpec(obj, spec);
  return obj;
}

base::Json ToJson(const ObjectStoreStatus& status) {
  base::Json obj = base::Json::Object();
  AppendFields(obj, status, fields::kStatus<ObjectStoreStatus>);
  return obj;
}

base::Json ToJson(const ObjectStore& o) {
  base::Json obj = base::Json::Object();
  kube::AppendTypeMeta(obj, o.type_meta);
  obj.Add("metadata", kube::ToJson(o.metadata));
  obj.Add("spec", ToJson(o.spec));
  obj.Add("status", ToJson(o.status));
  return obj;
}

base::Json ToJson(const ObjectStoreList& list) {
  base::Json obj = base::Json::Object();
  kube::AppendTypeMeta(obj, list.type_meta);
  obj.Add("metadata", kube::ToJson(list.metadata));
  // A present but empty list takes this branch and gives [], not null.
  if (list.items) {
    base::Json arr = base::Json::Array();
    for (const ObjectStore& o : *list.items) arr.Push(ToJson(o));
    obj.Add("items", std::move(arr));
  } else {
    obj.Add("items", base::Json::Null());
  }
  return obj;
}

void AddObjectStoreSpecFields(base::ObjectDecoder& d, ObjectStoreSpec& s) {
  AddFields(d, s, fields::kSpec<ObjectStoreSpec>);
}

base::ObjectDecoder ConditionDecoder(Condition& c) {
  base::ObjectDecoder d("Condition");
  AddFields(d, c, fields::kCondition<Condition>);
  return d;
}

base::ObjectDecoder ObjectStoreSpecDecoder(ObjectStoreSpec& spec) {
  base::ObjectDecoder d("ObjectStoreSpec");
  AddObjectStoreSpecFields(d, spec);
  return d;
}

base::ObjectDecoder ObjectStoreStatusDecoder(ObjectStoreStatus& s) {
  base::ObjectDecoder d("ObjectStoreStatus");
  AddFields(d, s, fields::kStatus<ObjectStoreStatus>);
  return d;
}

base::ObjectDecoder ObjectStoreDecoder(ObjectStore& o) {
  base::ObjectDecoder d("ObjectStore");
  kube::AddTypeMetaFields(d, o.type_meta);
  d.Field("metadata", base::RecordField(kube::ObjectMetaDecoder(o.metadata)))
      .Field("spec", base::RecordField(ObjectStoreSpecDecoder(o.spec)))
      .Field("status", base::RecordField(ObjectStoreStatusDecoder(o.status)));
  return d;
}

base::ObjectDecoder ObjectStoreListDecoder(ObjectStoreList& list) {
  base::ObjectDecoder d("ObjectStoreList");
  kube::AddTypeMetaFields(d, list.type_meta);
  // The metadata exists already, so its decoder is bound at once. The items do not, so the decoder
  // function itself is passed, to be bound to each item.
  d.Field("metadata", base::RecordField(kube::ListMetaDecoder(list.metadata)))
      .Field("items", base::OptionalRecordListField<ObjectStore>(&list.items, ObjectStoreDecoder));
  return d;
}

// Takes a tree that is already parsed; the Decode functions below start from text.
base::Result<Condition> ConditionFromJson(const base::Json& json) {
  return DecodeWith<Condition>(json, ConditionDecoder);
}

base::Result<ObjectStoreSpec> ObjectStoreSpecFromJson(const base::Json& json) {
  return DecodeWith<ObjectStoreSpec>(json, ObjectStoreSpecDecoder);
}

base::Result<ObjectStoreStatus> ObjectStoreStatusFromJson(const base::Json& json) {
  return DecodeWith<ObjectStoreStatus>(json, ObjectStoreStatusDecoder);
}

base::Result<ObjectStore> ObjectStoreFromJson(const base::Json& json) {
  return DecodeWith<ObjectStore>(json, ObjectStoreDecoder);
}

base::Result<ObjectStoreList> ObjectStoreListFromJson(const base::Json& json) {
  return DecodeWith<ObjectStoreList>(json, ObjectStoreListDecoder);
}

std::string EncodeObjectStore(const ObjectStore& obj) { return base::EncodeCompact(ToJson(obj)); }

std::string EncodeObjectStoreList(const ObjectStoreList& list) {
  return base::EncodeCompact(ToJson(list));
}

base::Result<ObjectStore> DecodeObjectStore(std::string_view text) {
  return ParseAndDecode<ObjectStore>(text, ObjectStoreDecoder);
}

base::Result<ObjectStoreList> DecodeObjectStoreList(std::string_view text) {
  return ParseAndDecode<ObjectStoreList>(text, ObjectStoreListDecoder);
}

}  // namespace apis::objectstore::v1alpha1
