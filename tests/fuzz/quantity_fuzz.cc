// Quantity text: whatever parses must print canonical text that parses
// back. A binary value that is no whole number of a binary unit prints as
// plain digits, which read back as decimal SI; from there the text is
// stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kube/quantity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  base::Result<kube::Quantity> q = kube::Quantity::Parse(text);
  if (!q.ok()) return 0;
  const std::string canonical = q->String();
  base::Result<kube::Quantity> again = kube::Quantity::Parse(canonical);
  if (!again.ok()) std::abort();
  if (again->Sign() != q->Sign()) std::abort();
  if (q->format() == again->format() && !(*again == *q && again->String() == canonical)) {
    std::abort();
  }
  base::Result<kube::Quantity> third = kube::Quantity::Parse(again->String());
  if (!third.ok() || !(*third == *again) || third->String() != again->String()) std::abort();
  return 0;
}
