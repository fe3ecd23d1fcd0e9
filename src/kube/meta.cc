#include "kube/meta.h"

#include <fmt/format.h>

#include <utility>

#include "base/text_format.h"

namespace kube {

// Only the group decides about the slash: group "apps" with an empty version gives "apps/", which
// ParseGroupVersion splits back into the same pair.
std::string GroupVersion::String() const { return group.empty() ? version : group + "/" + version; }

// "" gives an empty pair rather than an error, "v1" gives an empty group with version "v1",
// "apps/v1" gives both parts, and "a/b/c" fails.
base::Result<GroupVersion> ParseGroupVersion(std::string_view text) {
  if (text.empty()) return GroupVersion{};
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) return GroupVersion{"", std::string(text)};
  // The search resumes just past the first slash. If that slash ends the text, the start equals
  // the length and find reports no match, so "apps/" is accepted.
  if (text.find('/', slash + 1) != std::string_view::npos) {
    return base::Error("unexpected GroupVersion string: " + std::string(text));
  }
  return GroupVersion{std::string(text.substr(0, slash)), std::string(text.substr(slash + 1))};
}

GroupVersionKind TypeMeta::GetGroupVersionKind() const {
  base::Result<GroupVersion> gv = ParseGroupVersion(api_version);
  // The parse error is dropped, so the caller sees the same empty group and version as for an
  // empty api_version. Code that must tell the two apart has to call ParseGroupVersion itself.
  if (!gv.ok()) return {"", "", kind};
  return {gv->group, gv->version, kind};
}

// Both fields are overwritten, so an empty gvk clears them and AppendTypeMeta then writes neither
// key.
void TypeMeta::SetGroupVersionKind(const GroupVersionKind& gvk) {
  api_version = gvk.group_version().String();
  kind = gvk.kind;
}

// Encoding.

namespace {

void AddString(base::Json& obj, const char* key, const std::string& v) {
  if (!v.empty()) obj.Add(key, base::Json::String(v));
}

// Tests presence, not the value: an explicit false is written as false.
void AddOptionalBool(base::Json& obj, const char* key, const std::optional<bool>& v) {
  if (v) obj.Add(key, base::Json::Bool(*v));
}

base::Json StringMapJson(const StringMap& m) {
  base::Json obj = base::Json::Object();
  for (const auto& [k, v] : m) obj.Add(k, base::Json::String(v));  // std::map: sorted keys
  return obj;
}

// A present but empty map is left out just like an absent one, so that difference does not survive
// encoding.
void AddStringMap(base::Json& obj, const char* key, const std::optional<StringMap>& m) {
  if (m && !m->empty()) obj.Add(key, StringMapJson(*m));
}

template <typename T>
void AddList(base::Json& obj, const char* key, const std::optional<std::vector<T>>& items) {
  if (!items || items->empty()) return;
  base::Json arr = base::Json::Array();
  for (const T& item : *items) {
    // Strings are wrapped here; any other element type needs a ToJson overload. The branch not
    // taken is discarded at compile time, so std::string needs none.
    if constexpr (std::is_same_v<T, std::string>) {
      arr.Push(base::Json::String(item));
    } else {
      arr.Push(ToJson(item));
    }
  }
  obj.Add(key, std::move(arr));
}

}  // namespace

// Adds to the caller's object instead of returning one, so a caller that wants these two keys in
// front must call it first.
void AppendTypeMeta(base::Json& object, const TypeMeta& meta) {
  AddString(object, "kind", meta.kind);
  AddString(object, "apiVersion", meta.api_version);
}

base::Json ToJson(const Time& t) {
  return t.IsZero() ? base::Json::Null() : base::Json::String(t.String());
}

base::Json ToJson(const OwnerReference& ref) {
  // apiVersion, kind, name and uid are always written.
  base::Json obj = base::Json::Object();
  // Added directly rather than through AddString, so an empty value still shows up as "".
  obj.Add("apiVersion", base::Json::String(ref.api_version));
  obj.Add("kind", base::Json::String(ref.kind));
  obj.Add("name", base::Json::String(ref.name));
  obj.Add("uid", base::Json::String(ref.uid));
  AddOptionalBool(obj, "controller", ref.controller);
  AddOptionalBool(obj, "blockOwnerDeletion", ref.block_owner_deletion);
  return obj;
}

base::Json ToJson(const ManagedFieldsEntry& entry) {
  base::Json obj = base::Json::Object();
  AddString(obj, "manager", entry.manager);
  AddString(obj, "operation", entry.operation);
  AddString(obj, "apiVersion", entry.api_version);
  // Only presence is tested: a present zero time is written as null, which OptionalTimeField reads
  // back as absent.
  if (entry.time) obj.Add("time", ToJson(*entry.time));
  AddString(obj, "fieldsType", entry.fields_type);
  // Copied in as it stands, without looking at fields_type; a present empty object is kept.
  if (entry.fields_v1) obj.Add("fieldsV1", *entry.fields_v1);
  AddString(obj, "subresource", entry.subresource);
  return obj;
}

base::Json ToJson(const ObjectMeta& meta) {
  base::Json obj = base::Json::Object();
  AddString(obj, "name", meta.name);
  AddString(obj, "generateName", meta.generate_name);
  AddString(obj, "namespace", meta.namespace_name);
  AddString(obj, "selfLink", meta.self_link);
  AddString(obj, "uid", meta.uid);
  AddString(obj, "resourceVersion", meta.resource_version);
  if (meta.generation != 0) obj.Add("generation", base::Json::Int(meta.generation));
  // This field is not an optional, so the zero time stands for "not set". Without the test ToJson
  // would add the key with a null value.
  if (!meta.creation_timestamp.IsZero()) {
    obj.Add("creationTimestamp", ToJson(meta.creation_timestamp));
  }
  if (meta.deletion_timestamp) obj.Add("deletionTimestamp", ToJson(*meta.deletion_timestamp));
  // A present period of 0 is written as 0 and stays distinct from an absent one, unlike generation
  // above, where 0 means no key.
  if (meta.deletion_grace_period_seconds) {
    obj.Add("deletionGracePeriodSeconds", base::Json::Int(*meta.deletion_grace_period_seconds));
  }
  AddStringMap(obj, "labels", meta.labels);
  AddStringMap(obj, "annotations", meta.annotations);
  AddList(obj, "ownerReferences", meta.owner_references);
  AddList(obj, "finalizers", meta.finalizers);
  AddList(obj, "managedFields", meta.managed_fields);
  return obj;
}

base::Json ToJson(const ListMeta& meta) {
  base::Json obj = base::Json::Object();
  AddString(obj, "selfLink", meta.self_link);
  AddString(obj, "resourceVersion", meta.resource_version);
  AddString(obj, "continue", meta.continue_token);
  // A present count of 0 is written; only an absent count drops the key.
  if (meta.remaining_item_count) {
    obj.Add("remainingItemCount", base::Json::Int(*meta.remaining_item_count));
  }
  return obj;
}

namespace {

// This is not a ToJson overload, so AddList cannot encode causes and the details encoder loops
// over them itself.
base::Json CauseJson(const StatusCause& cause) {
  base::Json obj = base::Json::Object();
  AddString(obj, "reason", cause.reason);
  AddString(obj, "message", cause.message);
  AddString(obj, "field", cause.field);
  return obj;
}

}  // namespace

base::Json ToJson(const StatusDetails& details) {
  base::Json obj = base::Json::Object();
  AddString(obj, "name", details.name);
  AddString(obj, "group", details.group);
  AddString(obj, "kind", details.kind);
  AddString(obj, "uid", details.uid);
  // Follows the same rule as AddList: an absent and an empty list both give no key.
  if (details.causes && !details.causes->empty()) {
    base::Json arr = base::Json::Array();
    for (const StatusCause& c : *details.causes) arr.Push(CauseJson(c));
    obj.Add("causes", std::move(arr));
  }
  if (details.retry_after_seconds != 0) {
    obj.Add("retryAfterSeconds", base::Json::Int(details.retry_after_seconds));
  }
  return obj;
}

base::Json ToJson(const Status& status) {
  base::Json obj = base::Json::Object();
  AppendTypeMeta(obj, status.type_meta);
  // Added without a test, so empty list metadata still gives "metadata":{}.
  obj.Add("metadata", ToJson(status.metadata));
  AddString(obj, "status", status.status);
  AddString(obj, "message", status.message);
  AddString(obj, "reason", status.reason);
  // Present details with no content give "details":{}, since only presence counts here.
  if (status.details) obj.Add("details", ToJson(*status.details));
  if (status.code != 0) obj.Add("code", base::Json::Int(status.code));
  return obj;
}

// Decoding.

void AddTypeMetaFields(base::ObjectDecoder& decoder, TypeMeta& meta) {
  // The decoder keeps pointers into `meta`, not copies of its strings.
  decoder.Field("kind", base::StringField(&meta.kind))
      .Field("apiVersion", base::StringField(&meta.api_version));
}

namespace {

// Reads a time string; a non-string is a mismatch against "Time".
base::Status ReadTime(const base::Json& value, base::DecodeContext& ctx, Time& out,
                      bool& assigned) {
  // Cleared first, so that each early return below leaves it false.
  assigned = false;
  if (!value.is_string()) {
    // The mismatch goes to ctx and the function still returns OK, with `out` untouched; `assigned`
    // is how the caller learns of it. A string that fails to parse is returned as an error
    // instead.
    ctx.Mismatch(value, "Time");
    return base::Ok();
  }
  base::Result<Time> t = Time::Parse(value.text());
  if (!t.ok()) return t.error();
  out = *t;
  assigned = true;
  return base::Ok();
}

// Also passed by name as the element binder for owner reference lists, so its signature has to
// stay a function from a record reference to a decoder.
base::ObjectDecoder OwnerReferenceDecoder(OwnerReference& ref) {
  base::ObjectDecoder d("OwnerReference");
  d.Field("apiVersion", base::StringField(&ref.api_version))
      .Field("kind", base::StringField(&ref.kind))
      .Field("name", base::StringField(&ref.name))
      .Field("uid", base::StringField(&ref.uid))
      .Field("controller", base::OptionalBoolField(&ref.controller))
      .Field("blockOwnerDeletion", base::OptionalBoolField(&ref.block_owner_deletion));
  return d;
}

base::ObjectDecoder ManagedFieldsEntryDecoder(ManagedFieldsEntry& e) {
  base::ObjectDecoder d("ManagedFieldsEntry");
  d.Field("manager", base::StringField(&e.manager))
      .Field("operation", base::StringField(&e.operation))
      .Field("apiVersion", base::StringField(&e.api_version))
      .Field("time", OptionalTimeField(&e.time))
      .Field("fieldsType", base::StringField(&e.fields_type))
      .Field("fieldsV1", base::OptionalJsonField(&e.fields_v1))
      .Field("subresource", base::StringField(&e.subresource));
  return d;
}

base::ObjectDecoder StatusCauseDecoder(StatusCause& c) {
  base::ObjectDecoder d("StatusCause");
  d.Field("reason", base::StringField(&c.reason))
      .Field("message", base::StringField(&c.message))
      .Field("field", base::StringField(&c.field));
  return d;
}

// Here `d` is the record and `dec` the decoder, while the neighbouring functions use `d` for the
// decoder.
base::ObjectDecoder StatusDetailsDecoder(StatusDetails& d) {
  base::ObjectDecoder dec("StatusDetails");
  dec.Field("name", base::StringField(&d.name))
      .Field("group", base::StringField(&d.group))
      .Field("kind", base::StringField(&d.kind))
      .Field("uid", base::StringField(&d.uid))
      .Field("causes", base::OptionalRecordListField<StatusCause>(&d.causes, StatusCauseDecoder))
      .Field("retryAfterSeconds", base::Int32Field(&d.retry_after_seconds));
  return dec;
}

template <typename T>
base::Result<T> DecodeWith(const base::Json& json, base::ObjectDecoder (*bind)(T&)) {
  T record;
  // The decoder is a temporary that is gone before `record` is returned, so its pointers never
  // outlive their target. On failure the partly filled record is dropped and only the error is
  // returned.
  if (base::Status st = bind(record).Decode(json); !st.ok()) return st.error();
  return record;
}

}  // namespace

base::ObjectDecoder::Handler TimeField(Time* out) {
  return [out](const base::Json& value, base::DecodeContext& ctx) -> base::Status {
    if (value.is_null()) return base::Ok();
    // Needs no initial value because ReadTime sets it on entry. It is ignored here, since ReadTime
    // leaves *out alone unless it has a parsed time.
    bool assigned;
    return ReadTime(value, ctx, *out, assigned);
  };
}

base::ObjectDecoder::Handler OptionalTimeField(std::optional<Time>* out) {
  return [out](const base::Json& value, base::DecodeContext& ctx) -> base::Status {
    if (value.is_null()) {
      out->reset();
      return base::Ok();
    }
    // Parsing goes into a local, so a mismatch or bad text leaves the optional as it was instead
    // of making it a present zero time.
    Time t;
    bool assigned;
    if (base::Status st = ReadTime(value, ctx, t, assigned); !st.ok()) return st;
    if (assigned) *out = t;
    return base::Ok();
  };
}

// The creation time uses TimeField, where null changes nothing, while the deletion time uses
// OptionalTimeField, where null clears it. The record lists take a binding function rather than a
// finished decoder, because their elements do not exist yet.
base::ObjectDecoder ObjectMetaDecoder(ObjectMeta& m) {
  base::ObjectDecoder d("ObjectMeta");
  d.Field("name", base::StringField(&m.name))
      .Field("generateName", base::StringField(&m.generate_name))
      .Field("namespace", base::StringField(&m.namespace_name))
      .Field("selfLink", base::StringField(&m.self_link))
      .Field("uid", base::StringField(&m.uid))
      .Field("resourceVersion", base::StringField(&m.resource_version))
      .Field("generation", base::Int64Field(&m.generation))
      .Field("creationTimestamp", TimeField(&m.creation_timestamp))
      .Field("deletionTimestamp", OptionalTimeField(&m.deletion_timestamp))
      .Field("deletionGracePeriodSeconds",
             base::OptionalInt64Field(&m.deletion_grace_period_seconds))
      .Field("labels", base::OptionalStringMapField(&m.labels))
      .Field("annotations", base::OptionalStringMapField(&m.annotations))
      .Field("ownerReferences", base::OptionalRecordListField<OwnerReference>(
                                    &m.owner_references, OwnerReferenceDecoder))
      .Field("finalizers", base::OptionalStringListField(&m.finalizers))
      .Field("managedFields", base::OptionalRecordListField<ManagedFieldsEntry>(
                                  &m.managed_fields, ManagedFieldsEntryDecoder));
  return d;
}

base::ObjectDecoder ListMetaDecoder(ListMeta& m) {
  base::ObjectDecoder d("ListMeta");
  d.Field("selfLink", base::StringField(&m.self_link))
      .Field("resourceVersion", base::StringField(&m.resource_version))
      .Field("continue", base::StringField(&m.continue_token))
      .Field("remainingItemCount", base::OptionalInt64Field(&m.remaining_item_count));
  return d;
}

base::ObjectDecoder StatusDecoder(Status& s) {
  base::ObjectDecoder d("Status");
  AddTypeMetaFields(d, s.type_meta);
  // `metadata` is a plain member, so its decoder can be bound at once; `details` may be absent, so
  // its binding function is passed instead.
  d.Field("metadata", base::RecordField(ListMetaDecoder(s.metadata)))
      .Field("status", base::StringField(&s.status))
      .Field("message", base::StringField(&s.message))
      .Field("reason", base::StringField(&s.reason))
      .Field("details", base::OptionalRecordField<StatusDetails>(&s.details, StatusDetailsDecoder))
      .Field("code", base::Int32Field(&s.code));
  return d;
}

base::Result<ObjectMeta> ObjectMetaFromJson(const base::Json& json) {
  return DecodeWith<ObjectMeta>(json, ObjectMetaDecoder);
}

base::Result<ListMeta> ListMetaFromJson(const base::Json& json) {
  return DecodeWith<ListMeta>(json, ListMetaDecoder);
}

// The kind and apiVersion are read as data and not compared with anything here, so a caller that
// needs a certain kind must check type_meta.
base::Result<Status> StatusFromJson(const base::Json& json) {
  return DecodeWith<Status>(json, StatusDecoder);
}

std::string TypeMetaUnmarshalError(std::string_view json_kind, std::string_view field) {
  std::string text = "couldn't get version/kind; json parse error: json: cannot unmarshal " +
                     std::string(json_kind);
  if (!field.empty())
    return text + " into Go struct field ." + std::string(field) + " of type string";
  return text +
         " into Go value of type struct { APIVersion string \"json:\\\"apiVersion,omitempty\\\"\"; "
         "Kind string \"json:\\\"kind,omitempty\\\"\" }";
}

}  // namespace kube
