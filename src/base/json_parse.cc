#include <string>
#include <vector>

#include "base/json.h"
#include "base/text_format.h"
#include "base/utf8.h"

// The strict parser behind ParseJson (see json.h for its rules).

namespace base {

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

  static Error UnexpectedEnd() {
    return Error(ErrorKind::kUnexpectedEnd, std::string(kJsonUnexpectedEnd));
  }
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

}  // namespace base
