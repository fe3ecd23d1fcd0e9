/*
 * Turns flag text into booleans and signed integers, with errors that quote the whole input, sign
 * included. For integers the sign is split off first, then the magnitude is read as an unsigned
 * number in the detected base, and last the signed limits are applied. Underscores are skipped
 * while digits accumulate, and their placement is checked once afterwards.
 */
#include "cli/value_parse.h"

#include <string>

#include "base/text_format.h"

namespace cli {
namespace {

base::Error SyntaxError(std::string_view fn, std::string_view s) {
  return base::Error("strconv." + std::string(fn) + ": parsing " + base::Quote(s) +
                     ": invalid syntax");
}

base::Error RangeError(std::string_view fn, std::string_view s) {
  return base::Error("strconv." + std::string(fn) + ": parsing " + base::Quote(s) +
                     ": value out of range");
}

// Setting bit 0x20 maps A-Z to a-z. No non-letter lands in a-z, so range tests on the result are
// sound.
char Lower(char c) { return static_cast<char>(c | 0x20); }

// Underscores may only separate digits (or follow a base prefix).
bool UnderscoreOk(std::string_view s) {
  char saw = '^';  // '^' start, '0' digit or prefix, '_' underscore, '!' other
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (Lower(s[1]) == 'b' || Lower(s[1]) == 'o' || Lower(s[1]) == 'x')) {
    i = 2;
    // The prefix counts as a digit, so "0x_1f" passes, while "_1", "1__2" and "1_" fail.
    saw = '0';
    hex = Lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && Lower(c) >= 'a' && Lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

enum class UintStatus { kOk, kSyntax, kRange };

// Magnitude of an unsigned number with base detection; kRange when it does
// not fit in `bits` bits.
UintStatus ParseMagnitude(std::string_view s, int bits, uint64_t* out) {
  if (s.empty()) return UintStatus::kSyntax;
  std::string_view whole = s;
  unsigned base = 10;
  if (s[0] == '0') {
    if (s.size() >= 3 && Lower(s[1]) == 'b') {
      base = 2;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && Lower(s[1]) == 'o') {
      base = 8;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && Lower(s[1]) == 'x') {
      base = 16;
      s.remove_prefix(2);
    } else {
      // A lone "0" leaves no digits and yields 0. "08" fails because 8 is no octal digit, and a
      // bare "0x" fails here on the x.
      base = 8;
      s.remove_prefix(1);
    }
  }
  const uint64_t max = bits >= 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
  bool underscores = false;
  uint64_t n = 0;
  for (char c : s) {
    unsigned d;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (Lower(c) >= 'a' && Lower(c) <= 'z') {
      d = static_cast<unsigned>(Lower(c) - 'a') + 10;
    } else {
      return UintStatus::kSyntax;
    }
    if (d >= base) return UintStatus::kSyntax;
    // Tests n * base + d > max without overflowing. With 8 bits and "256", n is 25 and d is 6:
    // (255 - 6) / 10 is 24, so it is out of range, while "255" gives 25 and passes.
    if (n > (max - d) / base) return UintStatus::kRange;
    n = n * base + d;
  }
  // Needs the text with its prefix, since "_1f" alone would be refused.
  if (underscores && !UnderscoreOk(whole)) return UintStatus::kSyntax;
  *out = n;
  return UintStatus::kOk;
}

}  // namespace

base::Result<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    return false;
  }
  return SyntaxError("ParseBool", s);
}

base::Result<int64_t> ParseInt(std::string_view s, int bits) {
  constexpr std::string_view kFn = "ParseInt";
  if (s.empty()) return SyntaxError(kFn, s);
  std::string_view digits = s;
  bool negative = false;
  if (digits[0] == '+') {
    digits.remove_prefix(1);
  } else if (digits[0] == '-') {
    negative = true;
    digits.remove_prefix(1);
  }
  uint64_t magnitude = 0;
  switch (ParseMagnitude(digits, bits, &magnitude)) {
    case UintStatus::kSyntax:
      return SyntaxError(kFn, s);
    case UintStatus::kRange:
      return RangeError(kFn, s);
    case UintStatus::kOk:
      break;
  }
  // The negative side reaches one further: with 32 bits the cutoff is 2147483648, refused as a
  // positive number but accepted with a minus.
  const uint64_t cutoff = uint64_t{1} << (bits - 1);
  if (!negative && magnitude >= cutoff) return RangeError(kFn, s);
  if (negative && magnitude > cutoff) return RangeError(kFn, s);
  // Negating while unsigned avoids signed overflow for the lowest 64-bit value.
  if (negative) return static_cast<int64_t>(0 - magnitude);
  return static_cast<int64_t>(magnitude);
}

}  // namespace cli
