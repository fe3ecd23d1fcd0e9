// The one-pass check-and-copy of JSON string text agrees with the encoder's
// rule for every byte at every place of texts of every length the vector,
// word and byte paths take, never writes past the text's length, and the
// short copy moves exactly its bytes.
#include "base/json_verbatim.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/json.h"
#include "base/word_scan.h"

namespace base {
namespace {

constexpr char kGuard = '\x5a';

TEST(JsonVerbatimTest, CopiesExactlyTheTextsTheEncoderWritesAsTheyAre) {
  // Lengths across the 16-byte vector, the 8-byte words and the bytes
  // below them, with every byte value at the first, a middle and the last
  // place.
  for (size_t len = 1; len <= 41; ++len) {
    std::string base;
    for (size_t i = 0; i < len; ++i) base.push_back(static_cast<char>('a' + i % 26));
    for (size_t at : {size_t{0}, len / 2, len - 1}) {
      for (int b = 0; b < 256; ++b) {
        std::string s = base;
        s[at] = static_cast<char>(b);
        const bool verbatim = IsJsonVerbatimByte(static_cast<unsigned char>(b));
        std::string dst(len + 16, kGuard);
        const bool copied = CopyIfJsonVerbatim(dst.data(), s);
        if (copied != verbatim || (verbatim && dst.compare(0, len, s) != 0) ||
            dst.find_first_not_of(kGuard, len) != std::string::npos) {
          ADD_FAILURE() << "length " << len << ", byte " << b << " at " << at << ": copied "
                        << copied << ", want " << verbatim;
          return;
        }
        // The encoder's own rule, through its scan.
        ASSERT_EQ(JsonVerbatimPrefix(s) == len, verbatim) << len << " " << b << " " << at;
      }
    }
  }
  std::string none = "unchanged";
  EXPECT_TRUE(CopyIfJsonVerbatim(none.data(), ""));
  EXPECT_EQ(none, "unchanged");
}

TEST(JsonVerbatimTest, TheRuleIsTheEncodersEscapes) {
  // Written as they are: printable ASCII but the quote, the backslash and
  // the HTML-sensitive <, > and &. The encoder is held to the same list,
  // each byte alone (bytes from 0x80 up are looked at as characters).
  for (int b = 0; b < 0x100; ++b) {
    SCOPED_TRACE(b);
    const bool want =
        b >= 0x20 && b < 0x80 &&
        std::string_view("\"\\<>&").find(static_cast<char>(b)) == std::string_view::npos;
    EXPECT_EQ(IsJsonVerbatimByte(static_cast<unsigned char>(b)), want);
    if (b >= 0x80) continue;
    const std::string s(1, static_cast<char>(b));
    std::string encoded;
    AppendJsonString(encoded, s);
    EXPECT_EQ(encoded == "\"" + s + "\"", want);
  }
}

TEST(JsonVerbatimTest, ShortCopyMovesExactlyItsBytes) {
  for (size_t n = 0; n <= 40; ++n) {
    SCOPED_TRACE(n);
    std::string src;
    for (size_t i = 0; i < n; ++i) src.push_back(static_cast<char>('A' + i));
    std::string dst(n + 16, kGuard);
    CopyShort(dst.data(), src.data(), n);
    EXPECT_EQ(dst.substr(0, n), src);
    EXPECT_EQ(dst.find_first_not_of(kGuard, n), std::string::npos);
  }
}

}  // namespace
}  // namespace base
