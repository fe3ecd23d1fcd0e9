/*
 * Checks Base64 decoding with and without padding, and the byte position that its errors report.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace base {
namespace {

TEST(Base64Test, DecodesAndRoundTrips) {
  struct Case {
    std::string in;
    std::string want;
    std::string error;
  };
  // Positions count from 0: the bad character in "Y!Jj" is at 1, and "YWJ" lacks its padding, so
  // its error is at 3, the end.
  for (const Case& c : std::vector<Case>{{"YWJj", "abc", ""},
                                         {"YWI=", "ab", ""},
                                         {"YQ==", "a", ""},
                                         {"YW\nJj", "abc", ""},
                                         {"YWJ", "", "illegal base64 data at input byte 3"},
                                         {"Y!Jj", "", "illegal base64 data at input byte 1"}}) {
    SCOPED_TRACE(c.in);
    Result<std::string> got = DecodeBase64(c.in);
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().message();
      EXPECT_EQ(*got, c.want);
      // Compared after decoding, as the input with a line break need not come back byte for byte.
      EXPECT_EQ(DecodeBase64(EncodeBase64(c.want)).value(), c.want);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), c.error);
    }
  }
}

}  // namespace
}  // namespace base
