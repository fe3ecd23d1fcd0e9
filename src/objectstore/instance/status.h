#ifndef OBJECTSTORE_OBJECTSTORE_INSTANCE_STATUS_H_
#define OBJECTSTORE_OBJECTSTORE_INSTANCE_STATUS_H_

#include <string>

#include "apis/objectstore/v1alpha1/types.h"

namespace objectstore::instance {

/// The status text of an instance, from its first "Ready" condition only:
/// "Ready" when that condition is "True", else its message, else its reason,
/// else "NotReady"; "Unknown" when there is no "Ready" condition.
std::string ObjectStoreReadyStatus(const apis::objectstore::v1alpha1::ObjectStore& store);

}  // namespace objectstore::instance

#endif  // OBJECTSTORE_OBJECTSTORE_INSTANCE_STATUS_H_
