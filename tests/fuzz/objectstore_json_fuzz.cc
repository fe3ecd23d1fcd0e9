// ObjectStore JSON: any text that decodes must encode to text that decodes
// again, and from there encoding and decoding must be stable. (One cycle
// may still change the text: a set time that is zero is written as null,
// which reads back as absent.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "apis/objectstore/v1alpha1/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace v1 = apis::objectstore::v1alpha1;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  base::Result<v1::ObjectStore> obj = v1::DecodeObjectStore(text);
  if (obj.ok()) {
    base::Result<v1::ObjectStore> once = v1::DecodeObjectStore(v1::EncodeObjectStore(*obj));
    if (!once.ok()) std::abort();
    const std::string encoded = v1::EncodeObjectStore(*once);
    base::Result<v1::ObjectStore> again = v1::DecodeObjectStore(encoded);
    if (!again.ok()) std::abort();
    if (v1::EncodeObjectStore(*again) != encoded) std::abort();
  }
  base::Result<v1::ObjectStoreList> list = v1::DecodeObjectStoreList(text);
  if (list.ok()) {
    base::Result<v1::ObjectStoreList> once =
        v1::DecodeObjectStoreList(v1::EncodeObjectStoreList(*list));
    if (!once.ok()) std::abort();
    const std::string encoded = v1::EncodeObjectStoreList(*once);
    base::Result<v1::ObjectStoreList> again = v1::DecodeObjectStoreList(encoded);
    if (!again.ok()) std::abort();
    if (v1::EncodeObjectStoreList(*again) != encoded) std::abort();
  }
  return 0;
}
