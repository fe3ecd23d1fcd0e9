/*
 * Turns strings, lists, booleans and floats into text. Escape and Quote walk their input rune by
 * rune, copy what is printable and leave most of the rest to AppendEscapedRune. FormatFloat takes
 * the shortest digits from to_chars and places the point or exponent itself.
 */
#include "base/gofmt.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/utf8.h"

namespace base {

namespace {

void AppendEscapedRune(std::string& out, char32_t r) {
  switch (r) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (r < ' ' || r == 0x7F) {
    out += fmt::format("\\x{:02x}", static_cast<unsigned>(r));
  } else if (r < 0x10000) {
    out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
  } else {
    out += fmt::format("\\U{:08x}", static_cast<unsigned>(r));
  }
}

// Backslashes and quotes pass unchanged, unlike in Quote.
std::string Escape(std::string_view s, bool keep_layout) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const DecodedRune d = DecodeRune(s);
    const std::string_view bytes = s.substr(0, d.size);
    s.remove_prefix(d.size);
    // The size tells a bad byte from a U+FFFD really present in the text, which takes three bytes
    // in UTF-8.
    if (d.rune == kReplacementChar && d.size == 1) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(bytes[0]));
    } else if (IsPrint(d.rune) || (keep_layout && (d.rune == '\n' || d.rune == '\t'))) {
      out.append(bytes);
    } else {
      AppendEscapedRune(out, d.rune);
    }
  }
  return out;
}

}  // namespace

std::string EscapeTerminal(std::string_view s) { return Escape(s, false); }

std::string EscapeTerminalText(std::string_view s) { return Escape(s, true); }

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  while (!s.empty()) {
    const DecodedRune d = DecodeRune(s);
    const std::string_view bytes = s.substr(0, d.size);
    s.remove_prefix(d.size);
    if (d.rune == kReplacementChar && d.size == 1) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(bytes[0]));
      continue;
    }
    if (d.rune == '"' || d.rune == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(d.rune));
      continue;
    }
    if (IsPrint(d.rune)) {
      out.append(bytes);
      continue;
    }
    AppendEscapedRune(out, d.rune);
  }
  out.push_back('"');
  return out;
}

// Items go in unquoted: "a b" and "c" give [a b c].
std::string FormatList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out += items[i];
  }
  out.push_back(']');
  return out;
}

std::string FormatBool(bool b) { return b ? "true" : "false"; }

std::string FormatFloat(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // A double needs at most 17 digits in this form, so the buffer suffices and ec is not read.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(end - buf));
  const size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  const int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());
  std::string out;
  // The sign goes out first, so the steps below handle bare digits; negative zero gives "-0".
  if (mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  // Plain form covers exponents -4 to 5: 100000 stays as it is, 1000000 becomes 1e+06.
  if (exp < -4 || exp >= 6) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exp < 0 ? "e-" : "e+";
    const int mag = exp < 0 ? -exp : exp;
    if (mag < 10) out += '0';
    out += std::to_string(mag);
    return out;
  }
  if (exp < 0) {
    // 0.00012 arrives as 1.2e-04: three zeros, then the digits 12.
    out += "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
    return out;
  }
  // Digits before the point. 1200 has digits 12 and int_len 4, so two zeros are added; 12.5 has
  // digits 125 and int_len 2, so the point goes after 12.
  const size_t int_len = static_cast<size_t>(exp) + 1;
  if (digits.size() <= int_len) {
    out += digits + std::string(int_len - digits.size(), '0');
  } else {
    out += digits.substr(0, int_len) + "." + digits.substr(int_len);
  }
  return out;
}

}  // namespace base
