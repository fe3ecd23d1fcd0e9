#ifndef OBJECTSTORE_KUBE_META_H_
#define OBJECTSTORE_KUBE_META_H_

// The standard metadata records of Kubernetes API objects (type, object,
// list and status metadata) with their JSON form. Records are plain values;
// copying one is its deep copy. Where the wire tells "absent" from "empty"
// the field is an optional. Encoders write keys in the standard order and
// omit empty values the way the API server does; decoders follow the
// program's JSON-to-record rules (base/json_decode.h).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/json_decode.h"
#include "kube/time.h"

namespace kube {

struct GroupVersion {
  std::string group;
  std::string version;

  /// "group/version", or the version alone when the group is empty.
  std::string String() const;
  friend auto operator<=>(const GroupVersion&, const GroupVersion&) = default;
};

/// Reads "group/version", "version" or "" back; more than one slash fails
/// with "unexpected GroupVersion string: <text>".
base::Result<GroupVersion> ParseGroupVersion(std::string_view text);

struct GroupVersionKind {
  std::string group;
  std::string version;
  std::string kind;

  GroupVersion group_version() const { return {group, version}; }
  friend auto operator<=>(const GroupVersionKind&, const GroupVersionKind&) = default;
};

/// The "kind" and "apiVersion" pair at the top level of an object.
struct TypeMeta {
  std::string kind;
  std::string api_version;

  /// Parses api_version; an unparsable one gives only the kind.
  GroupVersionKind GetGroupVersionKind() const;
  /// Writes the group version into api_version and the kind into kind.
  void SetGroupVersionKind(const GroupVersionKind& gvk);

  friend bool operator==(const TypeMeta&, const TypeMeta&) = default;
};

struct OwnerReference {
  std::string api_version;
  std::string kind;
  std::string name;
  std::string uid;
  std::optional<bool> controller;
  std::optional<bool> block_owner_deletion;

  friend bool operator==(const OwnerReference&, const OwnerReference&) = default;
};

struct ManagedFieldsEntry {
  std::string manager;
  std::string operation;
  std::string api_version;
  std::optional<Time> time;
  std::string fields_type;
  /// The field set, kept as the JSON it came in.
  std::optional<base::Json> fields_v1;
  std::string subresource;

  friend bool operator==(const ManagedFieldsEntry&, const ManagedFieldsEntry&) = default;
};

using StringMap = std::map<std::string, std::string>;

/// Object metadata ("metadata" of an object).
struct ObjectMeta {
  std::string name;
  std::string generate_name;
  std::string namespace_name;
  std::string self_link;
  std::string uid;
  std::string resource_version;
  int64_t generation = 0;
  Time creation_timestamp;
  std::optional<Time> deletion_timestamp;
  std::optional<int64_t> deletion_grace_period_seconds;
  std::optional<StringMap> labels;
  std::optional<StringMap> annotations;
  std::optional<std::vector<OwnerReference>> owner_references;
  std::optional<std::vector<std::string>> finalizers;
  std::optional<std::vector<ManagedFieldsEntry>> managed_fields;

  // Accessors of the generic object interface.
  const std::string& GetName() const { return name; }
  void SetName(std::string v) { name = std::move(v); }
  const std::string& GetGenerateName() const { return generate_name; }
  void SetGenerateName(std::string v) { generate_name = std::move(v); }
  const std::string& GetNamespace() const { return namespace_name; }
  void SetNamespace(std::string v) { namespace_name = std::move(v); }
  const std::string& GetSelfLink() const { return self_link; }
  void SetSelfLink(std::string v) { self_link = std::move(v); }
  const std::string& GetUID() const { return uid; }
  void SetUID(std::string v) { uid = std::move(v); }
  const std::string& GetResourceVersion() const { return resource_version; }
  void SetResourceVersion(std::string v) { resource_version = std::move(v); }
  int64_t GetGeneration() const { return generation; }
  void SetGeneration(int64_t v) { generation = v; }
  const Time& GetCreationTimestamp() const { return creation_timestamp; }
  void SetCreationTimestamp(Time v) { creation_timestamp = v; }
  const std::optional<Time>& GetDeletionTimestamp() const { return deletion_timestamp; }
  void SetDeletionTimestamp(std::optional<Time> v) { deletion_timestamp = v; }
  const std::optional<int64_t>& GetDeletionGracePeriodSeconds() const {
    return deletion_grace_period_seconds;
  }
  void SetDeletionGracePeriodSeconds(std::optional<int64_t> v) {
    deletion_grace_period_seconds = v;
  }
  const std::optional<StringMap>& GetLabels() const { return labels; }
  void SetLabels(std::optional<StringMap> v) { labels = std::move(v); }
  const std::optional<StringMap>& GetAnnotations() const { return annotations; }
  void SetAnnotations(std::optional<StringMap> v) { annotations = std::move(v); }
  const std::optional<std::vector<OwnerReference>>& GetOwnerReferences() const {
    return owner_references;
  }
  void SetOwnerReferences(std::optional<std::vector<OwnerReference>> v) {
    owner_references = std::move(v);
  }
  const std::optional<std::vector<std::string>>& GetFinalizers() const { return finalizers; }
  void SetFinalizers(std::optional<std::vector<std::string>> v) { finalizers = std::move(v); }
  const std::optional<std::vector<ManagedFieldsEntry>>& GetManagedFields() const {
    return managed_fields;
  }
  void SetManagedFields(std::optional<std::vector<ManagedFieldsEntry>> v) {
    managed_fields = std::move(v);
  }

  friend bool operator==(const ObjectMeta&, const ObjectMeta&) = default;
};

/// List metadata ("metadata" of a list).
struct ListMeta {
  std::string self_link;
  std::string resource_version;
  std::string continue_token;
  std::optional<int64_t> remaining_item_count;

  const std::string& GetSelfLink() const { return self_link; }
  void SetSelfLink(std::string v) { self_link = std::move(v); }
  const std::string& GetResourceVersion() const { return resource_version; }
  void SetResourceVersion(std::string v) { resource_version = std::move(v); }
  const std::string& GetContinue() const { return continue_token; }
  void SetContinue(std::string v) { continue_token = std::move(v); }
  const std::optional<int64_t>& GetRemainingItemCount() const { return remaining_item_count; }
  void SetRemainingItemCount(std::optional<int64_t> v) { remaining_item_count = v; }

  friend bool operator==(const ListMeta&, const ListMeta&) = default;
};

struct StatusCause {
  std::string reason;
  std::string message;
  std::string field;

  friend bool operator==(const StatusCause&, const StatusCause&) = default;
};

struct StatusDetails {
  std::string name;
  std::string group;
  std::string kind;
  std::string uid;
  std::optional<std::vector<StatusCause>> causes;
  int32_t retry_after_seconds = 0;

  friend bool operator==(const StatusDetails&, const StatusDetails&) = default;
};

/// The API server's reply for refusals and for operations without an
/// object result.
struct Status {
  TypeMeta type_meta;
  ListMeta metadata;
  std::string status;  // "Success" or "Failure"
  std::string message;
  std::string reason;
  std::optional<StatusDetails> details;
  int32_t code = 0;

  friend bool operator==(const Status&, const Status&) = default;
};

/// A generic API object: kind access and a copy of the same dynamic type.
class Object {
 public:
  virtual ~Object() = default;
  virtual TypeMeta& GetObjectKind() = 0;
  virtual const TypeMeta& GetObjectKind() const = 0;
  virtual std::unique_ptr<Object> DeepCopyObject() const = 0;

 protected:
  Object() = default;
  Object(const Object&) = default;
  Object& operator=(const Object&) = default;
};

/// Records are values, so their copy is the deep copy.
template <typename T>
void DeepCopyInto(const T& in, T& out) {
  out = in;
}

/// A new copy of *in; none for no record.
template <typename T>
std::unique_ptr<T> DeepCopy(const T* in) {
  return in == nullptr ? nullptr : std::make_unique<T>(*in);
}

/// The copy of a generic object; none for no object.
inline std::unique_ptr<Object> DeepCopyObject(const Object* in) {
  return in == nullptr ? nullptr : in->DeepCopyObject();
}

// JSON encoding.

/// Adds "kind" and "apiVersion" (each only when not empty) to `object`.
void AppendTypeMeta(base::Json& object, const TypeMeta& meta);
/// null for the zero time, else the RFC 3339 string.
base::Json ToJson(const Time& t);
base::Json ToJson(const OwnerReference& ref);
base::Json ToJson(const ManagedFieldsEntry& entry);
base::Json ToJson(const ObjectMeta& meta);
base::Json ToJson(const ListMeta& meta);
base::Json ToJson(const StatusDetails& details);
base::Json ToJson(const Status& status);

// JSON decoding. The *Decoder functions bind a record to a field table so
// that enclosing records can nest it (base::RecordField).

/// Adds the "kind" and "apiVersion" fields to a decoder.
void AddTypeMetaFields(base::ObjectDecoder& decoder, TypeMeta& meta);
/// A string holding an RFC 3339 time; null leaves the field as it was.
base::ObjectDecoder::Handler TimeField(Time* out);
/// As TimeField; null makes the field absent.
base::ObjectDecoder::Handler OptionalTimeField(std::optional<Time>* out);
base::ObjectDecoder ObjectMetaDecoder(ObjectMeta& meta);
base::ObjectDecoder ListMetaDecoder(ListMeta& meta);
base::ObjectDecoder StatusDecoder(Status& status);

base::Result<ObjectMeta> ObjectMetaFromJson(const base::Json& json);
base::Result<ListMeta> ListMetaFromJson(const base::Json& json);
base::Result<Status> StatusFromJson(const base::Json& json);

/// The refusal of a document whose top level is no object, or whose
/// "apiVersion" or "kind" is no text, when its type metadata are read:
/// `json_kind` is what was found ("array", "number", ...); `field` names
/// the member, empty for the top level.
std::string TypeMetaUnmarshalError(std::string_view json_kind, std::string_view field = "");

}  // namespace kube

#endif  // OBJECTSTORE_KUBE_META_H_
