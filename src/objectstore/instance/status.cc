#include "objectstore/instance/status.h"

namespace objectstore::instance {

namespace v1alpha1 = apis::objectstore::v1alpha1;

std::string ObjectStoreReadyStatus(const v1alpha1::ObjectStore& store) {
  if (!store.status.conditions) return "Unknown";
  for (const v1alpha1::Condition& c : *store.status.conditions) {
    if (c.type != v1alpha1::kConditionReady) continue;
    if (c.status == "True") return "Ready";
    if (!c.message.empty()) return c.message;
    if (!c.reason.empty()) return c.reason;
    return "NotReady";
  }
  return "Unknown";
}

}  // namespace objectstore::instance
