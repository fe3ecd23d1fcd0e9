#include "base/gofmt.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace base {

namespace {

void AppendEscapedRune(std::string& out, char32_t r) {
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (r < ' ' || r == 0x7F) {
    out += fmt::format("\\x{:02x}", static_cast<unsigned>(r));
  } else if (r < 0x10000) {
    out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
  } else {
    out += fmt::format("\\U{:08x}", static_cast<unsigned>(r));
  }
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  while (!s.empty()) {
    const DecodedRune d = DecodeRune(s);
    const std::string_view bytes = s.substr(0, d.size);
    s.remove_prefix(d.size);
    if (d.rune == kReplacementChar && d.size == 1) {
      out += fmt::format("\\x{:02x}",
                         static_cast<unsigned char>(bytes[0]));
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

}  // namespace base
