#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/json.h"
#include "base/json_verbatim.h"
#include "base/text_format.h"
#include "base/utf8.h"
#include "base/word_scan.h"

// The compact and indented encoders and the number text of doubles (see
// json.h for their rules).

namespace base {

namespace {

/// Bytes written as they are inside a quoted string.
struct Unescaped {
  bool table[256] = {};
  constexpr Unescaped() {
    for (int c = 0; c < 256; ++c) table[c] = IsJsonVerbatimByte(static_cast<unsigned char>(c));
  }
};
constexpr Unescaped kUnescaped;

}  // namespace

size_t JsonVerbatimPrefix(std::string_view s) {
  // Long lists write many strings that need no escape at all.
  const char* end = s.data() + s.size();
  const char* p = SkipAsciiPrintableExcept<'"', '\\', '<', '>', '&'>(s.data(), end);
  while (p < end && kUnescaped.table[static_cast<unsigned char>(*p)]) ++p;
  return static_cast<size_t>(p - s.data());
}

void AppendJsonString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  while (!s.empty()) {
    const size_t run = JsonVerbatimPrefix(s);
    if (run > 0) {
      out.append(s.data(), run);
      s.remove_prefix(run);
      if (s.empty()) break;
    }
    const auto b = static_cast<unsigned char>(s[0]);
    if (b < 0x80) {
      s.remove_prefix(1);
      switch (b) {
        case '"':
          out += "\\\"";
          continue;
        case '\\':
          out += "\\\\";
          continue;
        case '\n':
          out += "\\n";
          continue;
        case '\r':
          out += "\\r";
          continue;
        case '\t':
          out += "\\t";
          continue;
        default:
          break;
      }
      if (b < 0x20 || b == '<' || b == '>' || b == '&') {
        out += "\\u00";
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
      } else {
        out.push_back(static_cast<char>(b));
      }
      continue;
    }
    const DecodedRune d = DecodeRune(s);
    if (d.rune == kReplacementChar && d.size == 1) {
      out += "\\ufffd";
    } else if (d.rune == 0x2028) {
      out += "\\u2028";
    } else if (d.rune == 0x2029) {
      out += "\\u2029";
    } else {
      out.append(s.substr(0, d.size));
    }
    s.remove_prefix(d.size);
  }
  out.push_back('"');
}

namespace {

// Indented text is passed on in blocks of about this size (see WriteIndent):
// large enough that writing costs little per byte, small beside any memory
// bound.
constexpr size_t kIndentBlock = size_t{1} << 16;

/// Writes values in the compact or the indented form. A number without a
/// JSON form (NaN, an infinity) is written as null and the first such is
/// kept in `bad_number` for the Try* encoders to refuse. With a drain, the
/// text goes to it at line breaks once a block has gathered.
class Encoder {
 public:
  Encoder(bool indented, std::string& out, const IndentDrain* drain = nullptr)
      : indented_(indented), out_(out), drain_(drain) {}

  void Write(const Json& value, int level) {
    switch (value.kind()) {
      case Json::Kind::kNull:
        out_ += "null";
        return;
      case Json::Kind::kBool:
        out_ += value.bool_value() ? "true" : "false";
        return;
      case Json::Kind::kNumber:
        if (IsNonFiniteNumberText(value.text())) {
          if (bad_number_.empty()) bad_number_ = value.text();
          out_ += "null";
        } else {
          out_ += value.text();
        }
        return;
      case Json::Kind::kString:
        AppendJsonString(out_, value.text());
        return;
      case Json::Kind::kArray: {
        if (value.items().empty()) {
          out_ += "[]";
          return;
        }
        out_.push_back('[');
        bool first = true;
        for (const Json& item : value.items()) {
          if (!first) out_.push_back(',');
          first = false;
          NewLine(level + 1);
          Write(item, level + 1);
        }
        NewLine(level);
        out_.push_back(']');
        return;
      }
      case Json::Kind::kObject: {
        if (value.members().empty()) {
          out_ += "{}";
          return;
        }
        out_.push_back('{');
        bool first = true;
        for (const auto& [key, member] : value.members()) {
          if (!first) out_.push_back(',');
          first = false;
          NewLine(level + 1);
          AppendJsonString(out_, key);
          out_ += indented_ ? ": " : ":";
          Write(member, level + 1);
        }
        NewLine(level);
        out_.push_back('}');
        return;
      }
    }
  }

  const std::string& bad_number() const { return bad_number_; }

 private:
  void NewLine(int level) {
    if (!indented_) return;
    if (drain_ != nullptr && out_.size() >= kIndentBlock) (*drain_)(out_);
    out_.push_back('\n');
    out_.append(static_cast<size_t>(level) * 2, ' ');
  }

  bool indented_;
  std::string& out_;
  const IndentDrain* drain_;
  std::string bad_number_;
};

/// The first number without a JSON form, in document order (what the
/// encoder would keep as bad_number), or null.
const std::string* FirstBadNumber(const Json& value) {
  switch (value.kind()) {
    case Json::Kind::kNumber:
      return IsNonFiniteNumberText(value.text()) ? &value.text() : nullptr;
    case Json::Kind::kArray:
      for (const Json& item : value.items()) {
        if (const std::string* bad = FirstBadNumber(item)) return bad;
      }
      return nullptr;
    case Json::Kind::kObject:
      for (const Json::Member& m : value.members()) {
        if (const std::string* bad = FirstBadNumber(m.second)) return bad;
      }
      return nullptr;
    default:
      return nullptr;
  }
}

Result<std::string> TryEncode(const Json& value, bool indented) {
  std::string out;
  Encoder e(indented, out);
  e.Write(value, 0);
  if (!e.bad_number().empty()) return Error("json: unsupported value: " + e.bad_number());
  return out;
}

}  // namespace

std::string EncodeCompact(const Json& value) {
  std::string out;
  Encoder(false, out).Write(value, 0);
  return out;
}

std::string EncodeIndent(const Json& value) {
  std::string out;
  Encoder(true, out).Write(value, 0);
  return out;
}

Status AppendIndent(std::string& out, const Json& value, int level) {
  return WriteIndent(out, value, level, nullptr);
}

Status WriteIndent(std::string& out, const Json& value, int level, const IndentDrain& drain) {
  // Checked first: text already drained cannot be taken back.
  if (const std::string* bad = FirstBadNumber(value)) {
    return Error("json: unsupported value: " + *bad);
  }
  Encoder(true, out, drain ? &drain : nullptr).Write(value, level);
  return Ok();
}

Result<std::string> TryEncodeCompact(const Json& value) { return TryEncode(value, false); }

Result<std::string> TryEncodeIndent(const Json& value) { return TryEncode(value, true); }

std::string QuoteJsonString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendJsonString(out, s);
  return out;
}

std::string FormatDouble(double v) {
  // Plain decimal for 1e-6 <= |v| < 1e21, exponents of one digit or more.
  return FormatShortestFloat(v, -6, 21, 1);
}

}  // namespace base
