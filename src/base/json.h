#ifndef OBJECTSTORE_BASE_JSON_H_
#define OBJECTSTORE_BASE_JSON_H_

// The one home of the JSON text rules used across the program:
//  - a value type that keeps object members in document (or insertion) order
//    and number literals as written, so decoders can read a bare number's text;
//  - a strict parser (any text after the value is an error);
//  - compact and two-space indented encoders that escape <, >, & as \u003c,
//    \u003e, \u0026 and U+2028/U+2029 as \u2028/\u2029;
//  - number formatting for values that pass through a double (shortest text
//    that reads back the same, no trailing ".0", exponent only for very large
//    or very small magnitudes);
//  - (json_parse.cc holds the parser, json_encode.cc the encoders)
//  - (json_decode.h) decoding an object into a record: each key matched to a field
//    exactly, else ignoring letter case; unknown keys ignored; later duplicate
//    wins; null leaves the field as it was.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace base {

class Json {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  using Member = std::pair<std::string, Json>;

  Json() = default;  // null
  static Json Null() { return Json(); }
  static Json Bool(bool b);
  /// A number from its JSON literal text (must be a valid JSON number).
  static Json NumberLiteral(std::string literal);
  static Json Int(int64_t v);
  static Json Uint(uint64_t v);
  /// A number that passes through a double, written by FormatDouble.
  /// NaN and infinities are kept as "NaN", "+Inf", "-Inf": the Try*
  /// encoders refuse them, the plain encoders write null.
  static Json Double(double v);
  static Json String(std::string s);
  static Json Array(std::vector<Json> items = {});
  static Json Object(std::vector<Member> members = {});

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::kNull; }
  bool is_object() const { return kind_ == Kind::kObject; }
  bool is_array() const { return kind_ == Kind::kArray; }
  bool is_string() const { return kind_ == Kind::kString; }
  bool is_number() const { return kind_ == Kind::kNumber; }
  bool is_bool() const { return kind_ == Kind::kBool; }

  bool bool_value() const { return bool_; }
  /// Number literal text, or string content.
  const std::string& text() const { return text_; }
  const std::vector<Json>& items() const { return items_; }
  std::vector<Json>& items() { return items_; }
  const std::vector<Member>& members() const { return members_; }
  std::vector<Member>& members() { return members_; }

  /// Appends an object member (no duplicate check: callers build in order).
  Json& Add(std::string key, Json value);
  /// Appends an array item.
  Json& Push(Json value);
  /// Last member with exactly this key, or nullptr.
  const Json* Find(std::string_view key) const;

  /// Object members sorted by key in ascending byte order, recursively.
  Json SortedKeys() const;
  /// Every number re-read as a double and rewritten by FormatDouble,
  /// recursively (the form of values decoded without a target type).
  Json NumbersAsDoubles() const;

  friend bool operator==(const Json& a, const Json& b);

 private:
  Kind kind_ = Kind::kNull;
  bool bool_ = false;
  std::string text_;
  std::vector<Json> items_;
  std::vector<Member> members_;
};

/// Whether a number's text is one of those Json::Double keeps for a value
/// without a JSON form ("NaN", "+Inf", "-Inf").
bool IsNonFiniteNumberText(std::string_view text);

/// Parses one JSON value; leading/trailing white space allowed, anything
/// else after the value is an error. Duplicate keys are all kept in order.
Result<Json> ParseJson(std::string_view text);

/// As ParseJson for a value that sits inside `open_containers` enclosing
/// arrays or objects of a larger document, so that the nesting limit counts
/// from there and every error reads as parsing the whole document would
/// give it. For readers that take a document apart as it arrives.
Result<Json> ParseJsonNested(std::string_view text, size_t open_containers);

/// The parser's text for the byte `c` found where it does not belong:
/// "invalid character 'x' <context>".
Error JsonSyntaxError(unsigned char c, std::string_view context);
/// The parser's text for a document that ends inside a value.
inline constexpr std::string_view kJsonUnexpectedEnd = "unexpected end of JSON input";

/// Compact encoding, members in stored order, HTML-safe escapes.
std::string EncodeCompact(const Json& value);
/// Indented encoding: two spaces per level, no prefix, no trailing newline;
/// empty arrays/objects as [] and {}.
std::string EncodeIndent(const Json& value);
/// As EncodeCompact / EncodeIndent, but a NaN or infinite number (see
/// Json::Double) fails with "json: unsupported value: NaN" (or +Inf, -Inf)
/// instead of being written as null.
Result<std::string> TryEncodeCompact(const Json& value);
Result<std::string> TryEncodeIndent(const Json& value);
/// Appends TryEncodeIndent's text of `value` to `out` as it reads nested
/// `level` levels deep (each line break is followed by two more spaces per
/// level): for writers that put elements into a larger document without
/// an intermediate copy. On failure `out` is left as it was.
Status AppendIndent(std::string& out, const Json& value, int level);
/// Takes the indented text made so far: passes `text` on and empties it.
using IndentDrain = std::function<void(std::string& text)>;
/// As AppendIndent, but each time `out` holds a block of text (64 KiB) or
/// more it goes to `drain`. The indented text of a deeply nested value grows
/// with the square of its depth, far beyond the value itself, so output
/// passes it on as it is made instead of holding it whole. A value that
/// cannot be encoded fails before anything is appended or drained.
Status WriteIndent(std::string& out, const Json& value, int level, const IndentDrain& drain);
/// A JSON string literal with the escape rules above.
std::string QuoteJsonString(std::string_view s);
/// Appends QuoteJsonString's text of `s` to `out`.
void AppendJsonString(std::string& out, std::string_view s);
/// How many bytes at the start of `s` the escape rules leave as they are
/// (printable ASCII other than ", \, <, > and &): s.size() for a string
/// that needs no escape.
size_t JsonVerbatimPrefix(std::string_view s);
/// Shortest round-trip text of a double in JSON number form: plain decimal
/// for 1e-6 <= |v| < 1e21 (and zero), else exponent form ("1e+21", "1e-7").
/// NaN and infinities give "NaN", "+Inf", "-Inf", which are not JSON.
std::string FormatDouble(double v);

}  // namespace base

#endif  // OBJECTSTORE_BASE_JSON_H_
