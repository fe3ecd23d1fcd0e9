/*
 * Checks base64 decoding against a table of inputs, each with either the text it must give or the
 * exact error message. Rows that decode are also sent through the encoder and back.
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
  // Newlines are skipped wherever they fall, even between two padding signs, yet they count in the
  // reported offsets. For a group cut short, the offset is the input length less the characters
  // gathered for that group: "aGVsbG8" gives 7 - 3 = 4, and "Y\nWJ" gives 4 - 3 = 1, not 0. A lone
  // missing padding sign is reported at the end of the input, as 3 for "YQ=".
  for (const Case& c : std::vector<Case>{{"YWJj", "abc", ""},
                                         {"YWI=", "ab", ""},
                                         {"YQ==", "a", ""},
                                         {"YW\nJj", "abc", ""},
                                         {"YW\nJj\n", "abc", ""},
                                         {"YQ=\n=", "a", ""},
                                         {"", "", ""},
                                         // Where kubectl places each fault.
                                         {"YWJ", "", "illegal base64 data at input byte 0"},
                                         {"aGVsbG8", "", "illegal base64 data at input byte 4"},
                                         {"hello", "", "illegal base64 data at input byte 4"},
                                         {"Y\nWJ", "", "illegal base64 data at input byte 1"},
                                         {"a", "", "illegal base64 data at input byte 0"},
                                         {"=", "", "illegal base64 data at input byte 0"},
                                         {"Y===", "", "illegal base64 data at input byte 1"},
                                         {"YWJj=", "", "illegal base64 data at input byte 4"},
                                         {"YWJj==", "", "illegal base64 data at input byte 4"},
                                         {"YQ=", "", "illegal base64 data at input byte 3"},
                                         {"YQ=x", "", "illegal base64 data at input byte 2"},
                                         {"YQ= =", "", "illegal base64 data at input byte 2"},
                                         {"YQ==YQ==", "", "illegal base64 data at input byte 4"},
                                         {"YQ== x", "", "illegal base64 data at input byte 4"},
                                         {"YWJj ", "", "illegal base64 data at input byte 4"},
                                         {"Y!Jj", "", "illegal base64 data at input byte 1"}}) {
    SCOPED_TRACE(c.in);
    Result<std::string> got = DecodeBase64(c.in);
    // An empty error marks a row that must decode, so the empty input with empty text counts as a
    // success.
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().message();
      EXPECT_EQ(*got, c.want);
      // Starts from the decoded text, not c.in, because the encoder need not reproduce the line
      // breaks of an input such as "YW\nJj".
      EXPECT_EQ(DecodeBase64(EncodeBase64(c.want)).value(), c.want);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), c.error);
    }
  }
}

}  // namespace
}  // namespace base
