/*
 * Covers small text helpers: trimming, ASCII case handling, splitting, joining and replacing. The
 * rows lean on inputs where a byte-wise and a character-wise reading give different results, such
 * as stray UTF-8 bytes, embedded NULs and bytes next to the letter ranges. The trims share one
 * signature, so a single table can hold them as function pointers and run them through one loop.
 */
#include "base/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace base {
namespace {

using Trim = std::string_view (*)(std::string_view);

// The general trims take the set of characters as a second argument; fixing it here gives them the
// one-argument shape that the table's pointer type needs.
std::string_view TrimBlanks(std::string_view s) { return TrimChars(s, " \t"); }
std::string_view TrimLeftBlanks(std::string_view s) { return TrimLeftChars(s, " \t"); }
std::string_view TrimRightLineEnd(std::string_view s) { return TrimRightChars(s, "\r\n"); }

// The trims differ exactly in the set they strip; each row names one trim
// and an input on which it and its neighbours disagree.
TEST(TrimTest, EachTrimStripsItsOwnSet) {
  // U+00A0, U+0085 and U+2000 as UTF-8. The last byte of the first two, 0xa0 or 0x85, is also
  // tried alone in the rows, where it is not a character and must be kept.
  const std::string nbsp = "\xc2\xa0";
  const std::string nel = "\xc2\x85";
  const std::string en_quad = "\xe2\x80\x80";
  // Trimming by Unicode removes whole characters only. In c2 c2 85 the last two bytes are U+0085
  // and go, while the first c2 stands alone and stays. In the last row a stray 0x85 follows a
  // complete U+2000, and since that byte is kept it also shields the space before it. U+200B has
  // no width but is not white space, so it stays.
  const struct {
    const char* trim_name;
    Trim trim;
    std::string in;
    std::string want;
  } cases[] = {
      // Chosen characters: only those, on both sides or one.
      {"blanks", TrimBlanks, " \t x y \t ", "x y"},
      {"blanks", TrimBlanks, "\n x \r\n", "\n x \r\n"},
      {"blanks", TrimBlanks, " \t ", ""},
      {"blanks", TrimBlanks, "", ""},
      {"left blanks", TrimLeftBlanks, " \tx \t", "x \t"},
      {"left blanks", TrimLeftBlanks, "\t\t", ""},
      {"right line end", TrimRightLineEnd, "\r\nx\r\n\r\n", "\r\nx"},
      {"right line end", TrimRightLineEnd, "x \r\n", "x "},
      // ASCII white space: all six, no byte of a non-ASCII character.
      {"ascii", TrimAsciiSpace, " \t\n\v\f\rtoken \t\n\v\f\r", "token"},
      {"ascii", TrimAsciiSpace, "a \n b", "a \n b"},
      {"ascii", TrimAsciiSpace, nbsp + "x" + nbsp, nbsp + "x" + nbsp},
      {"ascii", TrimAsciiSpace, " \x85", "\x85"},
      {"ascii", TrimAsciiSpace, std::string("\0x\0", 3), std::string("\0x\0", 3)},
      {"ascii", TrimAsciiSpace, "\n\r\n", ""},
      {"ascii", TrimAsciiSpace, "", ""},
      // Unicode white space: ASCII's six and the wider ones, decoded as UTF-8.
      {"unicode", TrimUnicodeSpace, " \t\n\v\f\r1Gi \t\n\v\f\r", "1Gi"},
      {"unicode", TrimUnicodeSpace, nbsp + nel + "1Gi" + en_quad + "\xe3\x80\x80", "1Gi"},
      {"unicode", TrimUnicodeSpace,
       "\xe2\x80\xa8"
       "a b\xe2\x80\xa9",
       "a b"},
      {"unicode", TrimUnicodeSpace, "\xe2\x80\x8bx\xe2\x80\x8b", "\xe2\x80\x8bx\xe2\x80\x8b"},
      {"unicode", TrimUnicodeSpace, "\x85 x \xa0", "\x85 x \xa0"},
      {"unicode", TrimUnicodeSpace, " \xc2", "\xc2"},
      {"unicode", TrimUnicodeSpace, "\xc2\xc2\x85", "\xc2"},
      {"unicode", TrimUnicodeSpace, nbsp + en_quad, ""},
      {"unicode", TrimUnicodeSpace, "", ""},
      // Unicode white space at the end only.
      {"right unicode", TrimRightUnicodeSpace, "text  \t\n", "text"},
      {"right unicode", TrimRightUnicodeSpace, "  lead and inner  kept \r\n\v\f",
       "  lead and inner  kept"},
      {"right unicode", TrimRightUnicodeSpace, "", ""},
      {"right unicode", TrimRightUnicodeSpace, " \t\n", ""},
      {"right unicode", TrimRightUnicodeSpace, "nel" + nel, "nel"},
      {"right unicode", TrimRightUnicodeSpace, "nbsp" + nbsp, "nbsp"},
      {"right unicode", TrimRightUnicodeSpace, "ideographic\xe3\x80\x80", "ideographic"},
      {"right unicode", TrimRightUnicodeSpace, "en quad" + en_quad + " hair\xe2\x80\x8a",
       "en quad" + en_quad + " hair"},
      {"right unicode", TrimRightUnicodeSpace, "zero width\xe2\x80\x8b", "zero width\xe2\x80\x8b"},
      {"right unicode", TrimRightUnicodeSpace, "line sep\xe2\x80\xa8", "line sep"},
      {"right unicode", TrimRightUnicodeSpace, "lone continuation \x85", "lone continuation \x85"},
      {"right unicode", TrimRightUnicodeSpace, "truncated \xc2", "truncated \xc2"},
      {"right unicode", TrimRightUnicodeSpace, "three of four \xe2\x80\x80\x85",
       "three of four \xe2\x80\x80\x85"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.trim_name) + ": \"" + c.in + "\"");
    EXPECT_EQ(c.trim(c.in), c.want);
  }
}

// The result points into the caller's text, here 2 bytes in and 4 long, with no copy made. It is
// valid only while that text lives unchanged, so trimming a temporary string and keeping the view
// would leave it dangling.
TEST(TrimTest, ReturnsAViewIntoItsArgument) {
  const std::string text = "  kept  ";
  const std::string_view got = TrimAsciiSpace(text);
  EXPECT_EQ(got.data(), text.data() + 2);
  EXPECT_EQ(got.size(), 4u);
}

TEST(IsAsciiSpaceTest, TheSixAsciiCharactersOnly) {
  for (char c : std::string(" \t\n\v\f\r")) {
    SCOPED_TRACE(static_cast<int>(c));
    EXPECT_TRUE(IsAsciiSpace(c));
  }
  // The explicit length of 6 keeps the leading NUL in the string; without it the string would be
  // empty and the loop would check nothing.
  for (char c : std::string("\0x\x1c\x7f\x85\xa0", 6)) {
    SCOPED_TRACE(static_cast<int>(c));
    EXPECT_FALSE(IsAsciiSpace(c));
  }
}

// Upper and lower case ASCII letters differ only in the bit 0x20, but so do '@' (0x40) and '`'
// (0x60), and the last bytes of the two accented letters, 0xa9 and 0x89. Ignoring that bit without
// checking for a letter would make those pairs equal. The k row is paired with the Kelvin sign,
// which Unicode folding would match.
TEST(EqualFoldTest, AsciiLettersOnly) {
  const struct {
    std::string a, b;
    bool want;
  } cases[] = {
      {"Authorization", "AUTHORIZATION", true},
      {"content-type", "Content-Type", true},
      {"dumb", "DUMB", true},
      {"", "", true},
      {"a", "", false},
      {"ab", "a", false},
      // Bytes one bit apart from a letter pair that are not letters.
      {"@", "`", false},
      {"[", "{", false},
      {"^", "~", false},
      // Non-ASCII characters compare as bytes: no Unicode case folding.
      {"\xc3\xa9", "\xc3\x89", false},
      {"k", "\xe2\x84\xaa", false},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9T\xc3\xa9", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(EqualFold(c.a, c.b), c.want);
    // Swapping the arguments catches a comparison that looks at only one side's length or letters.
    EXPECT_EQ(EqualFold(c.b, c.a), c.want);
  }
}

// The row of symbols holds the bytes just outside A-Z and a-z, so a range that is one too wide
// changes them.
TEST(AsciiLowerTest, LettersLoweredOtherBytesKept) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"GET", "get"},   {"Mixed-Case_09", "mixed-case_09"},
      {"@[`{", "@[`{"}, {"\xc3\x89T\xc3\x89", "\xc3\x89t\xc3\x89"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(AsciiLower(c.in), c.want);
  }
}

// A separator ends a part instead of starting a new one, so "a\n" has one part and "a\n\n" has
// two, the second empty. Empty text has no parts at all, while a lone separator has one empty
// part.
TEST(PiecesTest, PartsBetweenSeparatorsNoEmptyLastPart) {
  const struct {
    std::string text;
    std::vector<std::string_view> want;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"\n", {""}},
      {"\n\na", {"", "", "a"}},
      {"a\n\n", {"a", ""}},
      {"ab\ncd\n", {"ab", "cd"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Pieces(c.text, '\n'), c.want);
  }
}

// Empty words still count as words and keep their separators, so {"a", ""} joins to "a,". No words
// give empty text.
TEST(JoinTest, SeparatorBetweenEveryPair) {
  const struct {
    std::vector<std::string> words;
    std::string sep, want;
  } cases[] = {
      {{}, ", ", ""},         {{"a"}, ", ", "a"},     {{"a", "b", "c"}, ", ", "a, b, c"},
      {{"", "b"}, ",", ",b"}, {{"a", ""}, ",", "a,"}, {{"a", "b"}, "", "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Join(c.words, c.sep), c.want);
  }
}

// Matches do not overlap: in "aaa" the first two letters become b and the single a left over
// stays, giving "ba". Inserted text is not searched again, so replacing a by aa ends after two
// steps with "aaaa". An empty search text matches nothing and leaves the input as it is.
TEST(ReplaceAllTest, LeftToRightWithoutRescanning) {
  const struct {
    std::string text, from, to, want;
  } cases[] = {
      {"@FN@ and @FN@", "@FN@", "__start_x", "__start_x and __start_x"},
      {"no marker", "@FN@", "x", "no marker"},
      {"aaa", "aa", "b", "ba"},
      {"aa", "a", "aa", "aaaa"},
      {"a-b-c", "-", "", "abc"},
      {"text", "", "x", "text"},
      {"", "a", "b", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " " + c.from + " -> " + c.to);
    EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.want);
  }
}

}  // namespace
}  // namespace base
