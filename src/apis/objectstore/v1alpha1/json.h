#ifndef OBJECTSTORE_APIS_OBJECTSTORE_V1ALPHA1_JSON_H_
#define OBJECTSTORE_APIS_OBJECTSTORE_V1ALPHA1_JSON_H_

// The JSON form of the wire records. Encoders write keys in the resource's
// order: "metadata", "spec" and "status" of an object are always written
// (an empty status as {}), empty optional texts and absent or empty
// conditions and services are left out, and a list without items writes
// "items":null. Decoders follow the program's JSON-to-record rules
// (exact key, else any letter case; unknown keys ignored; later duplicate
// wins; null leaves a field as it was); a capacity that is not quantity
// text fails with the quantity parser's message.

#include <string>
#include <string_view>

#include "apis/objectstore/v1alpha1/types.h"
#include "base/error.h"
#include "base/json.h"
#include "base/json_decode.h"

namespace apis::objectstore::v1alpha1 {

base::Json ToJson(const Condition& c);
base::Json ToJson(const ObjectStoreSpec& spec);
base::Json ToJson(const ObjectStoreStatus& status);
base::Json ToJson(const ObjectStore& obj);
base::Json ToJson(const ObjectStoreList& list);

/// Adds the spec's keys to `object`, for records that embed a spec.
void AppendObjectStoreSpec(base::Json& object, const ObjectStoreSpec& spec);
/// Adds the spec's fields to a decoder, for records that embed a spec.
void AddObjectStoreSpecFields(base::ObjectDecoder& decoder, ObjectStoreSpec& spec);

base::ObjectDecoder ConditionDecoder(Condition& c);
base::ObjectDecoder ObjectStoreSpecDecoder(ObjectStoreSpec& spec);
base::ObjectDecoder ObjectStoreStatusDecoder(ObjectStoreStatus& status);
base::ObjectDecoder ObjectStoreDecoder(ObjectStore& obj);
base::ObjectDecoder ObjectStoreListDecoder(ObjectStoreList& list);

base::Result<Condition> ConditionFromJson(const base::Json& json);
base::Result<ObjectStoreSpec> ObjectStoreSpecFromJson(const base::Json& json);
base::Result<ObjectStoreStatus> ObjectStoreStatusFromJson(const base::Json& json);
base::Result<ObjectStore> ObjectStoreFromJson(const base::Json& json);
base::Result<ObjectStoreList> ObjectStoreListFromJson(const base::Json& json);

/// Compact JSON text of a record.
std::string EncodeObjectStore(const ObjectStore& obj);
std::string EncodeObjectStoreList(const ObjectStoreList& list);
/// Parses JSON text (nothing may follow the value) and decodes it.
base::Result<ObjectStore> DecodeObjectStore(std::string_view text);
base::Result<ObjectStoreList> DecodeObjectStoreList(std::string_view text);

}  // namespace apis::objectstore::v1alpha1

#endif  // OBJECTSTORE_APIS_OBJECTSTORE_V1ALPHA1_JSON_H_
