#ifndef OBJECTSTORE_APIS_OBJECTSTORE_V1ALPHA1_CONVERSION_H_
#define OBJECTSTORE_APIS_OBJECTSTORE_V1ALPHA1_CONVERSION_H_

// Field-by-field conversions between the wire records and the internal
// ones. The two versions have the same fields, so every field keeps its
// value. Kind and API version are not copied: the registry sets them on
// the target of a conversion.

#include "apis/objectstore/types.h"
#include "apis/objectstore/v1alpha1/types.h"
#include "base/error.h"

namespace apis::objectstore::v1alpha1 {

base::Status ConvertToInternal(const Condition& in, objectstore::Condition& out);
base::Status ConvertFromInternal(const objectstore::Condition& in, Condition& out);
base::Status ConvertToInternal(const ObjectStore& in, objectstore::ObjectStore& out);
base::Status ConvertFromInternal(const objectstore::ObjectStore& in, ObjectStore& out);
base::Status ConvertToInternal(const ObjectStoreList& in, objectstore::ObjectStoreList& out);
base::Status ConvertFromInternal(const objectstore::ObjectStoreList& in, ObjectStoreList& out);
base::Status ConvertToInternal(const ObjectStoreSpec& in, objectstore::ObjectStoreSpec& out);
base::Status ConvertFromInternal(const objectstore::ObjectStoreSpec& in, ObjectStoreSpec& out);
base::Status ConvertToInternal(const ObjectStoreStatus& in, objectstore::ObjectStoreStatus& out);
base::Status ConvertFromInternal(const objectstore::ObjectStoreStatus& in, ObjectStoreStatus& out);

}  // namespace apis::objectstore::v1alpha1

#endif  // OBJECTSTORE_APIS_OBJECTSTORE_V1ALPHA1_CONVERSION_H_
