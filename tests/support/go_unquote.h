#ifndef OBJECTSTORE_TESTS_SUPPORT_GO_UNQUOTE_H_
#define OBJECTSTORE_TESTS_SUPPORT_GO_UNQUOTE_H_

// The reading side of the %q quoting, for tests: a double-quoted literal
// decoded by Go's unquoting rules (strconv.Unquote), stricter in one point:
// a raw byte that is not valid UTF-8 is refused, where Go would read it as
// U+FFFD, since a quoted text must never carry one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace testsupport {

inline int GoHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Length of the well-formed UTF-8 sequence at the start of `s` (shortest
/// form, no surrogate, at most U+10FFFF), or 0.
inline size_t Utf8SequenceLength(std::string_view s) {
  const auto b = [&s](size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  if (s.empty()) return 0;
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && b(1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

/// The text a double-quoted Go literal stands for; none when it is not one.
inline std::optional<std::string> GoUnquote(std::string_view q) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return std::nullopt;
  q = q.substr(1, q.size() - 2);
  std::string out;
  for (size_t i = 0; i < q.size();) {
    const char c = q[i];
    if (c == '"' || c == '\n') return std::nullopt;
    if (c != '\\') {
      const size_t n = Utf8SequenceLength(q.substr(i));
      if (n == 0) return std::nullopt;
      out.append(q.substr(i, n));
      i += n;
      continue;
    }
    if (++i == q.size()) return std::nullopt;
    const char e = q[i++];
    // One-letter escapes and the bytes they stand for.
    constexpr std::string_view kLetters = "abfnrtv\\\"";
    constexpr std::string_view kBytes = "\a\b\f\n\r\t\v\\\"";
    if (const size_t k = kLetters.find(e); k != std::string_view::npos) {
      out.push_back(kBytes[k]);
      continue;
    }
    if (e >= '0' && e <= '7') {
      // Three octal digits for one byte, at most \377.
      if (i + 2 > q.size()) return std::nullopt;
      uint32_t v = static_cast<uint32_t>(e - '0');
      for (size_t k = 0; k < 2; ++k, ++i) {
        if (q[i] < '0' || q[i] > '7') return std::nullopt;
        v = v * 8 + static_cast<uint32_t>(q[i] - '0');
      }
      if (v > 0xFF) return std::nullopt;
      out.push_back(static_cast<char>(v));
      continue;
    }
    size_t digits = 0;
    if (e == 'x') digits = 2;
    if (e == 'u') digits = 4;
    if (e == 'U') digits = 8;
    if (digits == 0 || i + digits > q.size()) return std::nullopt;  // \' among them
    uint32_t v = 0;
    for (size_t k = 0; k < digits; ++k, ++i) {
      const int h = GoHexDigit(q[i]);
      if (h < 0) return std::nullopt;
      v = v * 16 + static_cast<uint32_t>(h);
    }
    if (e == 'x') {
      out.push_back(static_cast<char>(v));  // a byte, not a code point
      continue;
    }
    if (v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) return std::nullopt;
    base::AppendRune(out, v);
  }
  return out;
}

}  // namespace testsupport

#endif  // OBJECTSTORE_TESTS_SUPPORT_GO_UNQUOTE_H_
