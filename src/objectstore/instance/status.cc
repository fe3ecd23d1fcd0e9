/*
 * Derives two things from an instance record without changing it: a one-line status text and a
 * copy whose private key is masked.
 */
#include "objectstore/instance/status.h"

#include "objectstore/instance/commands.h"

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

v1alpha1::ObjectStore ForDisplay(const v1alpha1::ObjectStore& store) {
  v1alpha1::ObjectStore shown = store;
  // An empty key stays empty, so the output still tells an unset key from a hidden one.
  if (!shown.spec.key.empty()) shown.spec.key = std::string(kRedactedKey);
  return shown;
}

}  // namespace objectstore::instance
