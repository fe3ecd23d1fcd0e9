// The direct ObjectStore reader and writer of long lists against the
// general decoder and encoder: an object the direct reader takes must
// decode to the same record the general way, and the direct writer must
// write what the general encoder writes. The memos are carried from input
// to input, as in a list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "apis/objectstore/v1alpha1/json.h"
#include "apis/objectstore/v1alpha1/json_direct.h"
#include "base/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace v1 = apis::objectstore::v1alpha1;
  static v1::CapacityMemo read_memo;
  static v1::CapacityMemo write_memo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  v1::ObjectStore direct;
  const size_t n = v1::ReadObjectStoreDirect(text, direct, read_memo);
  if (n > size) std::abort();
  if (n > 0) {
    base::Result<v1::ObjectStore> general = v1::DecodeObjectStore(text.substr(0, n));
    if (!general.ok() || !(*general == direct)) std::abort();
  }

  base::Result<v1::ObjectStore> obj = v1::DecodeObjectStore(text);
  if (obj.ok()) {
    for (int level : {0, 1}) {
      std::string want;
      if (!base::AppendIndent(want, v1::ToJson(*obj), level).ok()) continue;
      std::string got;
      if (v1::AppendObjectStoreIndentDirect(got, *obj, level, write_memo) && got != want) {
        std::abort();
      }
    }
  }
  return 0;
}
