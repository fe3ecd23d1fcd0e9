#include "base/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <system_error>

#include "base/gofmt.h"
#include "base/utf8.h"

namespace base {

// ---------------------------------------------------------------------------
// Value type

Json Json::Bool(bool b) {
  Json j;
  j.kind_ = Kind::kBool;
  j.bool_ = b;
  return j;
}

Json Json::NumberLiteral(std::string literal) {
  Json j;
  j.kind_ = Kind::kNumber;
  j.text_ = std::move(literal);
  return j;
}

Json Json::Int(int64_t v) { return NumberLiteral(std::to_string(v)); }

Json Json::Uint(uint64_t v) { return NumberLiteral(std::to_string(v)); }

Json Json::Double(double v) { return NumberLiteral(FormatDouble(v)); }

Json Json::String(std::string s) {
  Json j;
  j.kind_ = Kind::kString;
  j.text_ = std::move(s);
  return j;
}

Json Json::Array(std::vector<Json> items) {
  Json j;
  j.kind_ = Kind::kArray;
  j.items_ = std::move(items);
  return j;
}

Json Json::Object(std::vector<Member> members) {
  Json j;
  j.kind_ = Kind::kObject;
  j.members_ = std::move(members);
  return j;
}

Json& Json::Add(std::string key, Json value) {
  members_.emplace_back(std::move(key), std::move(value));
  return *this;
}

Json& Json::Push(Json value) {
  items_.push_back(std::move(value));
  return *this;
}

const Json* Json::Find(std::string_view key) const {
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

Json Json::SortedKeys() const {
  switch (kind_) {
    case Kind::kArray: {
      std::vector<Json> items;
      items.reserve(items_.size());
      for (const Json& item : items_) items.push_back(item.SortedKeys());
      return Array(std::move(items));
    }
    case Kind::kObject: {
      // A map keeps the last value of a repeated key, as decoding into a
      // map does.
      std::map<std::string, const Json*> last;
      for (const Member& m : members_) last[m.first] = &m.second;
      Json out = Object();
      out.members_.reserve(last.size());
      for (const auto& [key, value] : last) out.Add(key, value->SortedKeys());
      return out;
    }
    default:
      return *this;
  }
}

namespace {

// Non-finite values cannot be written as JSON numbers; Json::Double keeps
// them under these texts so the encoders can refuse them.
bool IsNonFiniteText(const std::string& text) {
  return text == "NaN" || text == "+Inf" || text == "-Inf";
}

double LiteralToDouble(const std::string& literal) {
  double v = 0;
  const char* first = literal.data();
  const char* last = first + literal.size();
  auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec == std::errc::result_out_of_range) {
    // Overflow gives an infinity, underflow zero or a subnormal.
    return std::strtod(literal.c_str(), nullptr);
  }
  return v;
}

}  // namespace

Json Json::NumbersAsDoubles() const {
  switch (kind_) {
    case Kind::kNumber:
      if (IsNonFiniteText(text_)) return *this;
      return Double(LiteralToDouble(text_));
    case Kind::kArray: {
      std::vector<Json> items;
      items.reserve(items_.size());
      for (const Json& item : items_) items.push_back(item.NumbersAsDoubles());
      return Array(std::move(items));
    }
    case Kind::kObject: {
      Json out = Object();
      out.members_.reserve(members_.size());
      for (const Member& m : members_) out.Add(m.first, m.second.NumbersAsDoubles());
      return out;
    }
    default:
      return *this;
  }
}

bool operator==(const Json& a, const Json& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Json::Kind::kNull:
      return true;
    case Json::Kind::kBool:
      return a.bool_ == b.bool_;
    case Json::Kind::kNumber:
    case Json::Kind::kString:
      return a.text_ == b.text_;
    case Json::Kind::kArray:
      return a.items_ == b.items_;
    case Json::Kind::kObject:
      return a.members_ == b.members_;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Parser

namespace {

// Nesting deeper than this is refused rather than risking the stack.
constexpr size_t kMaxDepth = 10000;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Bytes of a string literal that stand for themselves: not the quote, the
/// backslash, a control character or part of a multi-byte sequence.
struct PlainInString {
  bool table[256] = {};
  constexpr PlainInString() {
    for (int c = 0x20; c < 0x80; ++c) table[c] = c != '"' && c != '\\';
  }
};
constexpr PlainInString kPlainInString;

/// The offending byte in single quotes, as syntax errors show it.
std::string QuoteChar(unsigned char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string utf8;
  AppendRune(utf8, c);
  const std::string q = Quote(utf8);
  return "'" + q.substr(1, q.size() - 2) + "'";
}

/// A strict one-pass parser. Containers are built on an explicit stack
/// rather than by recursion so that the nesting limit, not the thread's
/// stack, bounds the input.
class Parser {
 public:
  explicit Parser(std::string_view text, size_t open_containers = 0)
      : s_(text), outer_depth_(open_containers) {}

  Result<Json> ParseDocument() {
    SkipSpace();
    Json value;
    if (Status st = ParseValue(value); !st.ok()) return st.error();
    SkipSpace();
    if (!AtEnd()) return Invalid("after top-level value");
    return value;
  }

 private:
  /// An open container and, for an object, the key of the member whose
  /// value is being read.
  struct Open {
    Json container;
    std::string key;
  };

  bool AtEnd() const { return pos_ >= s_.size(); }
  char Peek() const { return s_[pos_]; }
  void SkipSpace() {
    while (!AtEnd() && IsSpace(Peek())) ++pos_;
  }

  static Error UnexpectedEnd() { return Error(std::string(kJsonUnexpectedEnd)); }
  /// An error about the byte at the current position (or the end of input).
  Error Invalid(std::string_view context) const {
    if (AtEnd()) return UnexpectedEnd();
    return JsonSyntaxError(static_cast<unsigned char>(Peek()), context);
  }

  /// Reads `"key"` and the colon after it, up to the start of the value.
  Status ParseKeyAndColon(std::string& key) {
    if (AtEnd()) return UnexpectedEnd();
    if (Peek() != '"') return Invalid("looking for beginning of object key string");
    key.clear();
    if (Status st = ParseString(key); !st.ok()) return st;
    SkipSpace();
    if (AtEnd()) return UnexpectedEnd();
    if (Peek() != ':') return Invalid("after object key");
    ++pos_;
    SkipSpace();
    return Ok();
  }

  Status ParseValue(Json& out) {
    std::vector<Open> stack;
    while (true) {
      // Read the start of a value: a scalar, an empty container, or the
      // opening of a container whose first member or item follows.
      Json value;
      if (AtEnd()) return UnexpectedEnd();
      const char c = Peek();
      if (c == '{' || c == '[') {
        if (outer_depth_ + stack.size() + 1 > kMaxDepth) return Invalid("exceeded max depth");
        ++pos_;
        SkipSpace();
        if (AtEnd()) return UnexpectedEnd();
        const char close = c == '{' ? '}' : ']';
        if (Peek() == close) {
          ++pos_;
          value = c == '{' ? Json::Object() : Json::Array();
        } else {
          stack.push_back({c == '{' ? Json::Object() : Json::Array(), {}});
          if (c == '{') {
            if (Status st = ParseKeyAndColon(stack.back().key); !st.ok()) return st;
          }
          continue;
        }
      } else if (Status st = ParseScalar(value); !st.ok()) {
        return st;
      }
      // Attach the finished value; each closing bracket finishes its
      // container in turn.
      while (true) {
        if (stack.empty()) {
          out = std::move(value);
          return Ok();
        }
        Open& top = stack.back();
        const bool is_object = top.container.is_object();
        if (is_object) {
          top.container.Add(std::move(top.key), std::move(value));
        } else {
          top.container.Push(std::move(value));
        }
        SkipSpace();
        if (AtEnd()) return UnexpectedEnd();
        if (Peek() == (is_object ? '}' : ']')) {
          ++pos_;
          value = std::move(top.container);
          stack.pop_back();
          continue;
        }
        if (Peek() != ',') {
          return Invalid(is_object ? "after object key:value pair" : "after array element");
        }
        ++pos_;
        SkipSpace();
        if (is_object) {
          if (Status st = ParseKeyAndColon(top.key); !st.ok()) return st;
        }
        break;
      }
    }
  }

  Status ParseScalar(Json& out) {
    switch (Peek()) {
      case '"': {
        std::string s;
        if (Status st = ParseString(s); !st.ok()) return st;
        out = Json::String(std::move(s));
        return Ok();
      }
      case 't':
        return ParseLiteral("true", out, Json::Bool(true));
      case 'f':
        return ParseLiteral("false", out, Json::Bool(false));
      case 'n':
        return ParseLiteral("null", out, Json::Null());
      default:
        if (Peek() == '-' || IsDigit(Peek())) return ParseNumber(out);
        return Invalid("looking for beginning of value");
    }
  }

  Status ParseLiteral(std::string_view word, Json& out, Json value) {
    ++pos_;  // first letter already checked
    for (size_t i = 1; i < word.size(); ++i, ++pos_) {
      if (AtEnd()) return UnexpectedEnd();
      if (Peek() != word[i]) {
        return Invalid(fmt::format("in literal {} (expecting '{}')", word, word[i]));
      }
    }
    out = std::move(value);
    return Ok();
  }

  Status ParseNumber(Json& out) {
    const size_t start = pos_;
    if (Peek() == '-') {
      ++pos_;
      if (AtEnd() || !IsDigit(Peek())) return Invalid("in numeric literal");
    }
    if (Peek() == '0') {
      ++pos_;
    } else {
      while (!AtEnd() && IsDigit(Peek())) ++pos_;
    }
    if (!AtEnd() && Peek() == '.') {
      ++pos_;
      if (AtEnd() || !IsDigit(Peek())) {
        return Invalid("after decimal point in numeric literal");
      }
      while (!AtEnd() && IsDigit(Peek())) ++pos_;
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      ++pos_;
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++pos_;
      if (AtEnd() || !IsDigit(Peek())) return Invalid("in exponent of numeric literal");
      while (!AtEnd() && IsDigit(Peek())) ++pos_;
    }
    out = Json::NumberLiteral(std::string(s_.substr(start, pos_ - start)));
    return Ok();
  }

  /// Reads four hex digits at `at`, or -1 when they are not all there.
  int ReadHex4(size_t at) const {
    if (at + 4 > s_.size()) return -1;
    int v = 0;
    for (size_t i = at; i < at + 4; ++i) {
      const int h = HexValue(s_[i]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    return v;
  }

  /// Validates and decodes a \uXXXX escape; pos_ is at the 'u'.
  Status ParseUnicodeEscape(std::string& out) {
    ++pos_;
    for (int i = 0; i < 4; ++i, ++pos_) {
      if (AtEnd()) return UnexpectedEnd();
      if (HexValue(Peek()) < 0) return Invalid("in \\u hexadecimal character escape");
    }
    char32_t r = static_cast<char32_t>(ReadHex4(pos_ - 4));
    if (r >= 0xD800 && r < 0xE000) {
      // A high surrogate directly followed by an escaped low surrogate is
      // one code point; any other surrogate stands for U+FFFD.
      if (r < 0xDC00 && pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
        const int low = ReadHex4(pos_ + 2);
        if (low >= 0xDC00 && low < 0xE000) {
          pos_ += 6;
          AppendRune(out, 0x10000 + ((r - 0xD800) << 10) + (low - 0xDC00));
          return Ok();
        }
      }
      r = kReplacementChar;
    }
    AppendRune(out, r);
    return Ok();
  }

  Status ParseString(std::string& out) {
    ++pos_;  // opening quote
    while (true) {
      // A run of bytes that stand for themselves is copied at once.
      size_t run = pos_;
      while (run < s_.size() && kPlainInString.table[static_cast<unsigned char>(s_[run])]) ++run;
      if (run > pos_) {
        out.append(s_.data() + pos_, run - pos_);
        pos_ = run;
      }
      if (AtEnd()) return UnexpectedEnd();
      const char c = Peek();
      if (c == '"') {
        ++pos_;
        return Ok();
      }
      if (c == '\\') {
        ++pos_;
        if (AtEnd()) return UnexpectedEnd();
        const char e = Peek();
        switch (e) {
          case '"':
          case '\\':
          case '/':
            out.push_back(e);
            break;
          case 'b':
            out.push_back('\b');
            break;
          case 'f':
            out.push_back('\f');
            break;
          case 'n':
            out.push_back('\n');
            break;
          case 'r':
            out.push_back('\r');
            break;
          case 't':
            out.push_back('\t');
            break;
          case 'u':
            if (Status st = ParseUnicodeEscape(out); !st.ok()) return st;
            continue;
          default:
            return Invalid("in string escape code");
        }
        ++pos_;
        continue;
      }
      if (static_cast<unsigned char>(c) < 0x20) return Invalid("in string literal");
      if (static_cast<unsigned char>(c) < 0x80) {
        out.push_back(c);
        ++pos_;
        continue;
      }
      const DecodedRune d = DecodeRune(s_.substr(pos_));
      if (d.rune == kReplacementChar && d.size == 1) {
        AppendRune(out, kReplacementChar);
      } else {
        out.append(s_.substr(pos_, d.size));
      }
      pos_ += d.size;
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  size_t outer_depth_ = 0;
};

}  // namespace

Error JsonSyntaxError(unsigned char c, std::string_view context) {
  return Error("invalid character " + QuoteChar(c) + " " + std::string(context));
}

Result<Json> ParseJson(std::string_view text) { return Parser(text).ParseDocument(); }

Result<Json> ParseJsonNested(std::string_view text, size_t open_containers) {
  return Parser(text, open_containers).ParseDocument();
}

// ---------------------------------------------------------------------------
// Encoders

namespace {

/// Bytes written as they are inside a quoted string.
struct Unescaped {
  bool table[256] = {};
  constexpr Unescaped() {
    for (int c = 0x20; c < 0x80; ++c) {
      table[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
    }
  }
};
constexpr Unescaped kUnescaped;

void AppendQuoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  while (!s.empty()) {
    size_t run = 0;
    while (run < s.size() && kUnescaped.table[static_cast<unsigned char>(s[run])]) ++run;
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

/// Writes values in the compact or the indented form. A number without a
/// JSON form (NaN, an infinity) is written as null and the first such is
/// kept in `bad_number` for the Try* encoders to refuse.
class Encoder {
 public:
  Encoder(bool indented, std::string& out) : indented_(indented), out_(out) {}

  void Write(const Json& value, int level) {
    switch (value.kind()) {
      case Json::Kind::kNull:
        out_ += "null";
        return;
      case Json::Kind::kBool:
        out_ += value.bool_value() ? "true" : "false";
        return;
      case Json::Kind::kNumber:
        if (IsNonFiniteText(value.text())) {
          if (bad_number_.empty()) bad_number_ = value.text();
          out_ += "null";
        } else {
          out_ += value.text();
        }
        return;
      case Json::Kind::kString:
        AppendQuoted(out_, value.text());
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
          AppendQuoted(out_, key);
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
    out_.push_back('\n');
    out_.append(static_cast<size_t>(level) * 2, ' ');
  }

  bool indented_;
  std::string& out_;
  std::string bad_number_;
};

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
  const size_t size = out.size();
  Encoder e(true, out);
  e.Write(value, level);
  if (!e.bad_number().empty()) {
    out.resize(size);
    return Error("json: unsupported value: " + e.bad_number());
  }
  return Ok();
}

Result<std::string> TryEncodeCompact(const Json& value) { return TryEncode(value, false); }

Result<std::string> TryEncodeIndent(const Json& value) { return TryEncode(value, true); }

std::string QuoteJsonString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendQuoted(out, s);
  return out;
}

std::string FormatDouble(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // The shortest digits that read back as v, in scientific form
  // "[-]d[.ddd]e±XX"; the plain form is laid out from these same digits
  // (padding with zeros, never with the double's exact binary expansion).
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string sci(buf, end);
  const double abs = std::fabs(v);
  if (abs != 0 && (abs < 1e-6 || abs >= 1e21)) {
    std::string out = sci;
    // Two-digit negative exponents lose their leading zero: e-07 -> e-7.
    const size_t n = out.size();
    if (n >= 4 && out[n - 4] == 'e' && out[n - 3] == '-' && out[n - 2] == '0') {
      out.erase(n - 2, 1);
    }
    return out;
  }
  const size_t e_pos = sci.find('e');
  const bool negative = sci[0] == '-';
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < e_pos; ++i) {
    if (sci[i] != '.') digits.push_back(sci[i]);
  }
  const int exp = std::stoi(sci.substr(e_pos + 1));
  // Position of the decimal point counted in digits from the left.
  const int point = exp + 1;
  std::string out = negative ? "-" : "";
  const int ndigits = static_cast<int>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (point >= ndigits) {
    out += digits;
    out.append(static_cast<size_t>(point - ndigits), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(point));
    out.push_back('.');
    out += digits.substr(static_cast<size_t>(point));
  }
  return out;
}

}  // namespace base
