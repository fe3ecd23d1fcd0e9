// %q quoting: the quoted text of any bytes decodes back to them under Go's
// unquoting rules, and carries no raw control byte, so a quoted value in a
// message can neither break a line nor drive the terminal.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_format.h"
#include "fuzz/fuzz_check.h"
#include "support/go_unquote.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string quoted = base::Quote(text);
  for (unsigned char c : quoted) {
    fuzz::Require(c >= 0x20 && c != 0x7f, "no raw control byte");
  }
  const std::optional<std::string> back = testsupport::GoUnquote(quoted);
  fuzz::Require(back.has_value(), "the quoted text is a Go literal");
  fuzz::Require(*back == text, "the literal decodes back to the text");
  return 0;
}
