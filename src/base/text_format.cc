/*
 * Turns strings and numbers into message text. Escape and Quote walk the input one decoded rune at
 * a time, copy the original bytes of printable runes and pass the remaining ones to
 * AppendEscapedRune. Malformed bytes are written from their raw value before that, since the
 * replacement rune no longer tells which byte it was. FormatFloat only chooses the limits for
 * FormatShortestFloat, which collects the digits once and then places the point, zeros and
 * exponent itself.
 */
#include "base/text_format.h"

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

std::string Escape(std::string_view s, bool keep_layout) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const DecodedRune d = DecodeRune(s);
    const std::string_view bytes = s.substr(0, d.size);
    s.remove_prefix(d.size);
    // The size tells a malformed byte from a genuine U+FFFD in the input, which decodes to the
    // same rune but takes three bytes.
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
    // Both characters are printable, so this test has to come before IsPrint; a bare '"' would
    // otherwise end the literal early.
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

std::string FormatShortestFloat(double v, int plain_from, int plain_to, int exp_digits) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // The shortest digits that read back as v, as "[-]d[.ddd]e±XX"; both
  // layouts are made from these same digits (padding with zeros, never
  // with the double's exact binary expansion).
  char sci[64];
  // A double needs at most 17 significant digits to read back the same, so the result fits in
  // `sci` and its digits fit in `digits`.
  const char* end = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr;
  const char* p = sci;
  std::string out;
  if (*p == '-') {
    // The sign is written before the layout is chosen, so both layouts share it and negative zero
    // comes out as "-0".
    out.push_back('-');
    ++p;
  }
  char digits[32];
  int ndigits = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[ndigits++] = *p;
  }
  ++p;  // 'e'
  const bool negative_exp = *p == '-';
  ++p;  // sign
  int mag = 0;
  for (; p < end; ++p) mag = mag * 10 + (*p - '0');
  const int exp = negative_exp ? -mag : mag;
  const std::string_view d(digits, static_cast<size_t>(ndigits));
  // Zero has no meaningful exponent and stays plain whatever the limits. With FormatFloat's
  // limits, 1234567 has exponent 6 and becomes "1.234567e+06", while 123456 has 5 and stays plain.
  if (v != 0 && (exp < plain_from || exp >= plain_to)) {
    out += d.substr(0, 1);
    if (ndigits > 1) {
      out.push_back('.');
      out += d.substr(1);
    }
    out += negative_exp ? "e-" : "e+";
    const std::string m = std::to_string(mag);
    // Padding only widens: with two digits asked for, 6 becomes "06" and 100 is kept whole.
    if (static_cast<int>(m.size()) < exp_digits) out.append(exp_digits - m.size(), '0');
    out += m;
    return out;
  }
  // Position of the decimal point counted in digits from the left.
  const int point = exp + 1;
  // Three cases by where the point falls. 0.00123 has digits "123" and point -2, giving "0." then
  // "00" then the digits; 1500 has "15" and point 4, so two zeros follow; 12.5 has "125" and point
  // 2, which splits the digits.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += d;
  } else if (point >= ndigits) {
    out += d;
    out.append(static_cast<size_t>(point - ndigits), '0');
  } else {
    out += d.substr(0, static_cast<size_t>(point));
    out.push_back('.');
    out += d.substr(static_cast<size_t>(point));
  }
  return out;
}

std::string FormatFloat(double v) {
  // Exponent form below 1e-4 and from 1e6 on, with two exponent digits.
  return FormatShortestFloat(v, -4, 6, 2);
}

}  // namespace base
