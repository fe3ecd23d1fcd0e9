#include "kube/block_yaml.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "base/strings.h"

namespace kube {
namespace {

// Deeper than any kubeconfig; the reader recurses once per level.
constexpr int kMaxDepth = 64;

// yaml-cpp's tags for nodes written without one: "?" for plain scalars and
// collections, "!" for quoted scalars.
constexpr const char* kPlainTag = "?";
constexpr const char* kQuotedTag = "!";

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsKeyChar(char c) { return IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '/'; }

// Characters a plain scalar may hold here. Every other one may start a
// comment, a flow collection, an anchor, a tag or an escape, or change how
// YAML reads the scalar.
bool IsPlainChar(char c) {
  return IsKeyChar(c) || c == ':' || c == '=' || c == '+' || c == '@' || c == ' ';
}

// The texts yaml-cpp reads as null rather than as a scalar.
bool IsNullWord(std::string_view s) {
  return s == "null" || s == "Null" || s == "NULL" || s == "~" || s.empty();
}

struct Line {
  int indent;
  std::string_view body;  // after the indentation; no line break
};

// Splits `text` into its non-blank lines; false when a byte is outside
// printable ASCII or a comment could start.
bool SplitLines(std::string_view text, std::vector<Line>& lines) {
  for (std::string_view line : base::Pieces(text, '\n')) {
    for (char c : line) {
      if (c < 0x20 || c > 0x7e || c == '#') return false;
    }
    size_t indent = line.find_first_not_of(' ');
    if (indent == std::string_view::npos) continue;  // blank
    if (line.back() == ' ') return false;            // trailing space: leave it to yaml-cpp
    lines.push_back(Line{static_cast<int>(indent), line.substr(indent)});
  }
  return true;
}

// A scalar or empty collection written on one line, or nullopt.
std::optional<YAML::Node> Value(std::string_view v) {
  if (v == "{}") {
    YAML::Node n(YAML::NodeType::Map);
    n.SetTag(kPlainTag);
    return n;
  }
  if (v == "[]") {
    YAML::Node n(YAML::NodeType::Sequence);
    n.SetTag(kPlainTag);
    return n;
  }
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    std::string_view inner = v.substr(1, v.size() - 2);
    // No escapes, no doubled quotes: the text between the quotes is the value.
    if (inner.find_first_of("\"'\\") != std::string_view::npos) return std::nullopt;
    YAML::Node n{std::string(inner)};
    n.SetTag(kQuotedTag);
    return n;
  }
  if (v.empty()) return std::nullopt;
  // A dash starts a plain scalar ("--flag") when a non-space follows it.
  bool dash = v.size() >= 2 && v[0] == '-' && v[1] != ' ';
  bool starts_plain = IsAlnum(v.front()) || v.front() == '/' || v.front() == '.' || dash;
  if (!starts_plain) return std::nullopt;
  if (IsNullWord(v) || v.back() == ':') return std::nullopt;
  for (size_t i = 0; i < v.size(); ++i) {
    if (!IsPlainChar(v[i])) return std::nullopt;
    if (v[i] == ':' && v[i + 1] == ' ') return std::nullopt;  // a key inside a value
  }
  if (v.find("  ") != std::string_view::npos) return std::nullopt;
  YAML::Node n{std::string(v)};
  n.SetTag(kPlainTag);
  return n;
}

// "key: value" or "key:": the key and what follows the colon (spaces
// skipped). False when the line does not start with a plain key.
bool SplitKey(std::string_view body, std::string_view& key, std::string_view& rest) {
  if (body.empty() || !IsAlnum(body.front())) return false;
  size_t i = 0;
  while (i < body.size() && IsKeyChar(body[i])) ++i;
  if (i == body.size() || body[i] != ':') return false;
  if (i + 1 < body.size() && body[i + 1] != ' ') return false;
  key = body.substr(0, i);
  if (IsNullWord(key)) return false;
  rest = body.substr(i + 1);
  size_t skip = rest.find_first_not_of(' ');
  rest = skip == std::string_view::npos ? std::string_view() : rest.substr(skip);
  return true;
}

bool IsItem(std::string_view body) { return body.size() >= 2 && body[0] == '-' && body[1] == ' '; }

class Reader {
 public:
  explicit Reader(std::vector<Line> lines) : lines_(std::move(lines)) {}

  std::optional<YAML::Node> Document() {
    if (lines_.empty() || lines_[0].indent != 0 || IsItem(lines_[0].body)) return std::nullopt;
    std::optional<YAML::Node> root = Mapping(0, 0);
    if (!root || pos_ != lines_.size()) return std::nullopt;
    return root;
  }

 private:
  // The keys at exactly `indent` from the current line on.
  std::optional<YAML::Node> Mapping(int indent, int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    YAML::Node map(YAML::NodeType::Map);
    map.SetTag(kPlainTag);
    std::unordered_set<std::string_view> keys;
    while (pos_ < lines_.size() && lines_[pos_].indent >= indent) {
      const Line& line = lines_[pos_];
      if (line.indent > indent || IsItem(line.body)) return std::nullopt;
      std::string_view key;
      std::string_view rest;
      if (!SplitKey(line.body, key, rest) || !keys.insert(key).second) return std::nullopt;
      ++pos_;
      std::optional<YAML::Node> value = rest.empty() ? Nested(indent, depth) : Value(rest);
      if (!value) return std::nullopt;
      YAML::Node k{std::string(key)};
      k.SetTag(kPlainTag);
      map.force_insert(k, *value);
    }
    return map;
  }

  // The block under a "key:" line at `indent`: deeper lines, or a sequence
  // whose dashes stand at the key's own indentation. Anything else would
  // make the value null.
  std::optional<YAML::Node> Nested(int indent, int depth) {
    if (pos_ == lines_.size()) return std::nullopt;
    const Line& next = lines_[pos_];
    if (next.indent == indent && IsItem(next.body)) return Sequence(indent, depth + 1);
    if (next.indent <= indent) return std::nullopt;
    if (IsItem(next.body)) return Sequence(next.indent, depth + 1);
    return Mapping(next.indent, depth + 1);
  }

  // The "- " items at exactly `indent` from the current line on.
  std::optional<YAML::Node> Sequence(int indent, int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    YAML::Node seq(YAML::NodeType::Sequence);
    seq.SetTag(kPlainTag);
    while (pos_ < lines_.size() && lines_[pos_].indent == indent && IsItem(lines_[pos_].body)) {
      Line& line = lines_[pos_];
      std::string_view item = line.body.substr(2);
      size_t skip = item.find_first_not_of(' ');
      if (skip == std::string_view::npos || IsItem(item.substr(skip))) return std::nullopt;
      int column = line.indent + 2 + static_cast<int>(skip);
      item = item.substr(skip);
      std::string_view key;
      std::string_view rest;
      if (SplitKey(item, key, rest)) {
        // A mapping that starts on the dash's line: its keys line up with
        // the first one.
        line = Line{column, item};
        std::optional<YAML::Node> map = Mapping(column, depth + 1);
        if (!map) return std::nullopt;
        seq.push_back(*map);
        continue;
      }
      std::optional<YAML::Node> value = Value(item);
      if (!value) return std::nullopt;
      seq.push_back(*value);
      ++pos_;
    }
    if (pos_ < lines_.size() && lines_[pos_].indent > indent) return std::nullopt;
    return seq;
  }

  std::vector<Line> lines_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<YAML::Node> ReadBlockYaml(std::string_view text) {
  std::vector<Line> lines;
  if (!SplitLines(text, lines)) return std::nullopt;
  return Reader(std::move(lines)).Document();
}

}  // namespace kube
