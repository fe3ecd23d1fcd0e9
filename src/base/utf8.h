#ifndef OBJECTSTORE_BASE_UTF8_H_
#define OBJECTSTORE_BASE_UTF8_H_

// UTF-8 reading and writing with the program's rules for malformed input:
// each byte that does not start a well-formed sequence counts as one U+FFFD.
// JSON decoding/encoding, %q quoting and column widths all rely on this.

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

inline constexpr char32_t kReplacementChar = 0xFFFD;

/// One decoded code point and the number of bytes it took.
struct DecodedRune {
  char32_t rune;
  size_t size;
};

/// Decodes the code point at the start of `s` (which must not be empty).
/// A malformed, truncated, overlong or surrogate sequence gives
/// {U+FFFD, 1}; a well-formed U+FFFD gives {U+FFFD, 3}.
DecodedRune DecodeRune(std::string_view s);

/// Appends the UTF-8 form of `r`; surrogates and values above U+10FFFF are
/// written as U+FFFD.
void AppendRune(std::string& out, char32_t r);

/// Whether `r` is printable: a letter, mark, number, punctuation or symbol,
/// or the ASCII space.
bool IsPrint(char32_t r);

/// Number of code points in `s`, malformed bytes counting one each.
size_t RuneCount(std::string_view s);

/// White space as Unicode classes it (the White_Space property): ASCII
/// tab, line feed, vertical tab, form feed, carriage return, space, and
/// U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F,
/// U+3000. JSON's white space is a smaller set (blank, tab, CR, LF).
bool IsUnicodeSpace(char32_t r);

}  // namespace base

#endif  // OBJECTSTORE_BASE_UTF8_H_
