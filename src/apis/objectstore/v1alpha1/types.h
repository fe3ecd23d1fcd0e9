#ifndef OBJECTSTORE_APIS_OBJECTSTORE_V1ALPHA1_TYPES_H_
#define OBJECTSTORE_APIS_OBJECTSTORE_V1ALPHA1_TYPES_H_

// The wire version (kesa.zorvik.com/v1alpha1) of the ObjectStore resource:
// what the program sends and receives. The JSON form is in json.h.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kube/meta.h"
#include "kube/quantity.h"

namespace apis::objectstore::v1alpha1 {

using kube::DeepCopy;
using kube::DeepCopyInto;
using kube::DeepCopyObject;

/// "Small", "Standard" or "Large"; checked when a creation request is
/// validated, not by the type.
using PerformanceClass = std::string;
/// What a condition describes; "Ready" is the one the program interprets.
using ConditionType = std::string;

inline constexpr char kPerformanceClassSmall[] = "Small";
inline constexpr char kPerformanceClassStandard[] = "Standard";
inline constexpr char kPerformanceClassLarge[] = "Large";
inline constexpr char kConditionReady[] = "Ready";

struct Condition {
  ConditionType type;
  std::string status;  // "True", "False" or "Unknown"
  std::string reason;
  std::string message;

  friend bool operator==(const Condition&, const Condition&) = default;
};

struct ObjectStoreSpec {
  std::string region_name;
  std::string region_id;
  std::string vpc_name;
  kube::Quantity capacity;
  bool enable_tls = false;
  std::string cert;
  std::string key;
  PerformanceClass performance_class;

  friend bool operator==(const ObjectStoreSpec&, const ObjectStoreSpec&) = default;
};

/// Per service name a list of texts; a name may hold an absent list.
using ServiceMap = std::map<std::string, std::optional<std::vector<std::string>>>;

struct ObjectStoreStatus {
  std::optional<std::vector<Condition>> conditions;
  std::string cert_status;
  std::optional<ServiceMap> services;
  std::string ose_endpoint;

  friend bool operator==(const ObjectStoreStatus&, const ObjectStoreStatus&) = default;
};

struct ObjectStore : kube::Object {
  kube::TypeMeta type_meta;
  kube::ObjectMeta metadata;
  ObjectStoreSpec spec;
  ObjectStoreStatus status;

  kube::TypeMeta& GetObjectKind() override { return type_meta; }
  const kube::TypeMeta& GetObjectKind() const override { return type_meta; }
  std::unique_ptr<kube::Object> DeepCopyObject() const override {
    return std::make_unique<ObjectStore>(*this);
  }
  kube::ObjectMeta& GetObjectMeta() { return metadata; }
  const kube::ObjectMeta& GetObjectMeta() const { return metadata; }

  friend bool operator==(const ObjectStore& a, const ObjectStore& b) {
    return a.type_meta == b.type_meta && a.metadata == b.metadata && a.spec == b.spec &&
           a.status == b.status;
  }
};

struct ObjectStoreList : kube::Object {
  kube::TypeMeta type_meta;
  kube::ListMeta metadata;
  std::optional<std::vector<ObjectStore>> items;

  kube::TypeMeta& GetObjectKind() override { return type_meta; }
  const kube::TypeMeta& GetObjectKind() const override { return type_meta; }
  std::unique_ptr<kube::Object> DeepCopyObject() const override {
    return std::make_unique<ObjectStoreList>(*this);
  }
  kube::ListMeta& GetListMeta() { return metadata; }
  const kube::ListMeta& GetListMeta() const { return metadata; }

  friend bool operator==(const ObjectStoreList& a, const ObjectStoreList& b) {
    return a.type_meta == b.type_meta && a.metadata == b.metadata && a.items == b.items;
  }
};

}  // namespace apis::objectstore::v1alpha1

#endif  // OBJECTSTORE_APIS_OBJECTSTORE_V1ALPHA1_TYPES_H_
