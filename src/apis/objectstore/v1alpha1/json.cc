#include "apis/objectstore/v1alpha1/json.h"

#include <utility>

#include "kube/meta.h"
#include "kube/quantity.h"

namespace apis::objectstore::v1alpha1 {
namespace {

void AddString(base::Json& obj, const char* key, const std::string& v) {
  obj.Add(key, base::Json::String(v));
}

void AddNonEmpty(base::Json& obj, const char* key, const std::string& v) {
  if (!v.empty()) AddString(obj, key, v);
}

base::Json StringList(const std::vector<std::string>& items) {
  base::Json arr = base::Json::Array();
  for (const std::string& s : items) arr.Push(base::Json::String(s));
  return arr;
}

// null gives the zero quantity; any other error is the parser's message.
base::ObjectDecoder::Handler QuantityField(kube::Quantity* out) {
  return [out](const base::Json& value, base::DecodeContext&) -> base::Status {
    base::Result<kube::Quantity> q = kube::QuantityFromJson(value);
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
    if (!out->has_value()) out->emplace();
    for (const auto& [name, list] : value.members()) {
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
      for (const base::Json& item : list.items()) {
        if (!item.is_string() && !item.is_null()) ctx.Mismatch(item, "string");
        items.push_back(item.is_string() ? item.text() : std::string());
      }
      entry = std::move(items);
    }
    return base::Ok();
  };
}

template <typename T>
base::Result<T> DecodeWith(const base::Json& json, base::ObjectDecoder (*bind)(T&)) {
  T record;
  if (base::Status st = bind(record).Decode(json); !st.ok()) return st.error();
  return record;
}

template <typename T>
base::Result<T> ParseAndDecode(std::string_view text, base::ObjectDecoder (*bind)(T&)) {
  base::Result<base::Json> json = base::ParseJson(text);
  if (!json.ok()) return json.error();
  return DecodeWith<T>(*json, bind);
}

}  // namespace

base::Json ToJson(const Condition& c) {
  base::Json obj = base::Json::Object();
  AddString(obj, "type", c.type);
  AddString(obj, "status", c.status);
  AddNonEmpty(obj, "reason", c.reason);
  AddNonEmpty(obj, "message", c.message);
  return obj;
}

void AppendObjectStoreSpec(base::Json& obj, const ObjectStoreSpec& spec) {
  AddString(obj, "regionName", spec.region_name);
  AddNonEmpty(obj, "regionID", spec.region_id);
  AddString(obj, "vpcName", spec.vpc_name);
  obj.Add("capacity", kube::ToJson(spec.capacity));
  obj.Add("enableTLS", base::Json::Bool(spec.enable_tls));
  AddNonEmpty(obj, "cert", spec.cert);
  AddNonEmpty(obj, "key", spec.key);
  AddString(obj, "performanceClass", spec.performance_class);
}

base::Json ToJson(const ObjectStoreSpec& spec) {
  base::Json obj = base::Json::Object();
  AppendObjectStoreSpec(obj, spec);
  return obj;
}

base::Json ToJson(const ObjectStoreStatus& status) {
  base::Json obj = base::Json::Object();
  if (status.conditions && !status.conditions->empty()) {
    base::Json arr = base::Json::Array();
    for (const Condition& c : *status.conditions) arr.Push(ToJson(c));
    obj.Add("conditions", std::move(arr));
  }
  AddNonEmpty(obj, "certStatus", status.cert_status);
  if (status.services && !status.services->empty()) {
    base::Json services = base::Json::Object();
    for (const auto& [name, list] : *status.services) {  // std::map: sorted keys
      services.Add(name, list ? StringList(*list) : base::Json::Null());
    }
    obj.Add("services", std::move(services));
  }
  AddNonEmpty(obj, "oseEndpoint", status.ose_endpoint);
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
  d.Field("regionName", base::StringField(&s.region_name))
      .Field("regionID", base::StringField(&s.region_id))
      .Field("vpcName", base::StringField(&s.vpc_name))
      .Field("capacity", QuantityField(&s.capacity))
      .Field("enableTLS", base::BoolField(&s.enable_tls))
      .Field("cert", base::StringField(&s.cert))
      .Field("key", base::StringField(&s.key))
      .Field("performanceClass", base::StringField(&s.performance_class));
}

base::ObjectDecoder ConditionDecoder(Condition& c) {
  base::ObjectDecoder d("Condition");
  d.Field("type", base::StringField(&c.type))
      .Field("status", base::StringField(&c.status))
      .Field("reason", base::StringField(&c.reason))
      .Field("message", base::StringField(&c.message));
  return d;
}

base::ObjectDecoder ObjectStoreSpecDecoder(ObjectStoreSpec& spec) {
  base::ObjectDecoder d("ObjectStoreSpec");
  AddObjectStoreSpecFields(d, spec);
  return d;
}

base::ObjectDecoder ObjectStoreStatusDecoder(ObjectStoreStatus& s) {
  base::ObjectDecoder d("ObjectStoreStatus");
  d.Field("conditions", base::OptionalRecordListField<Condition>(&s.conditions, ConditionDecoder))
      .Field("certStatus", base::StringField(&s.cert_status))
      .Field("services", ServicesField(&s.services))
      .Field("oseEndpoint", base::StringField(&s.ose_endpoint));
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
  d.Field("metadata", base::RecordField(kube::ListMetaDecoder(list.metadata)))
      .Field("items", base::OptionalRecordListField<ObjectStore>(&list.items, ObjectStoreDecoder));
  return d;
}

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
