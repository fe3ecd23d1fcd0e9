/*
 * Fixes the exact text of the base formatters: quoting, terminal escaping, and the printing of
 * lists, bools and floats. The table tests check their rows one by one with non-fatal EXPECTs, so
 * one wrong row does not hide the others. Quote also serves as a tool here: the terminal test uses
 * it to label its cases.
 */
#include "base/text_format.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace base {
namespace {

TEST(QuoteTest, EscapesLikeValueQuoting) {
  // The input with a zero byte is built from a pointer and a length, since a plain literal would
  // end at the zero. Where \xff is followed by b the literal is split, because a hex escape takes
  // in every hex digit after it.
  const struct {
    std::string input;
    std::string want;
  } cases[] = {
      {"", R"("")"},
      {"my-store", R"("my-store")"},
      {"a\"b\\c'", R"("a\"b\\c'")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
      {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80\""},
      {"\xc2\xa0", R"("\u00a0")"},              // no-break space
      {"\xc2\x85", R"("\u0085")"},              // C1 control
      {"\xe2\x80\x8b", R"("\u200b")"},          // zero width space
      {"\xe2\x80\xa8", R"("\u2028")"},          // line separator
      {"\xef\xbb\xbf", R"("\ufeff")"},          // byte order mark
      {"\xee\x80\x80", R"("\ue000")"},          // private use
      {"\xf3\xb0\x80\x80", R"("\U000f0000")"},  // private use, plane 15
      {"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},  // a real U+FFFD is printable
      {"a\xff"
       "b",
       R"("a\xffb")"},
      {"\xe2\x82", R"("\xe2\x82")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // encoded surrogate
      {"\xc0\xaf", R"("\xc0\xaf")"},          // overlong
      {" ~", R"(" ~")"},
  };
  for (const auto& c : cases) {
    // The expected text labels the case because it is already escaped, while the input may hold
    // raw control bytes.
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Quote(c.input), c.want);
  }
}

// Terminal escaping keeps what Quote keeps, writes what Quote escapes in
// Quote's form, and adds no quotes; the text form also keeps line layout.
TEST(EscapeTerminalTest, ControlsEscapedPrintablesKept) {
  const struct {
    std::string input;
    // The two forms differ only over newline and tab: want_line writes both as escapes, want_text
    // keeps them, and a carriage return is escaped in both.
    std::string want_line;
    std::string want_text;
  } cases[] = {
      {"", "", ""},
      {"my-store", "my-store", "my-store"},
      {"a\"b\\c'", "a\"b\\c'", "a\"b\\c'"},
      {"\x1b]0;pwned\a\x1b[2J", R"(\x1b]0;pwned\a\x1b[2J)", R"(\x1b]0;pwned\a\x1b[2J)"},
      {"line\nfake: row\tcell\r", R"(line\nfake: row\tcell\r)", "line\nfake: row\tcell\\r"},
      {std::string("\x00\x08\x7f", 3), R"(\x00\b\x7f)", R"(\x00\b\x7f)"},
      {"\xc2\x9b"
       "31m",
       R"(\u009b31m)", R"(\u009b31m)"},  // C1 CSI
      {"\xe2\x80\xae"
       "evil",
       R"(\u202eevil)", R"(\u202eevil)"},  // right-to-left override
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xf0\x9f\x98\x80"},
      {"a\x9b"
       "b\xff",
       R"(a\x9bb\xff)", R"(a\x9bb\xff)"},  // malformed bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Quote(c.input));
    EXPECT_EQ(EscapeTerminal(c.input), c.want_line);
    EXPECT_EQ(EscapeTerminalText(c.input), c.want_text);
  }
}

TEST(FormatListTest, SpaceSeparatedInBrackets) {
  const struct {
    // Items are joined as they are, without quotes, so {"a", "b c", ""} gives [a b c ], where the
    // last space stands before the empty item.
    std::vector<std::string> items;
    std::string want;
  } cases[] = {
      {{}, "[]"},
      {{"a"}, "[a]"},
      {{"a", "b c", ""}, "[a b c ]"},
      {{"", ""}, "[ ]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatList(c.items), c.want);
  }
}

TEST(FormatBoolTest, Words) {
  EXPECT_EQ(FormatBool(true), "true");
  EXPECT_EQ(FormatBool(false), "false");
}

}  // namespace
}  // namespace base

TEST(FormatFloat, DefaultValueForm) {
  // The rows mark where exponents begin: 100000 stays plain but 1e6 becomes 1e+06, and 0.0001
  // stays plain but 0.00001 becomes 1e-05. Negative zero keeps its sign.
  const struct {
    double v;
    const char* want;
  } cases[] = {
      {0, "0"},
      {1, "1"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {1e5, "100000"},
      {1e6, "1e+06"},
      {123456789, "1.23456789e+08"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {-0.0, "-0"},
      {123456.5, "123456.5"},
      {-1.5e-7, "-1.5e-07"},
      {0.000123, "0.000123"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(base::FormatFloat(c.v), c.want);
  }
}
