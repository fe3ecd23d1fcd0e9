/*
 * Reads one YAML document from libyaml's event stream into a tree of nodes and turns that tree
 * into JSON. Parse runs a Composer, which resolves scalars as they arrive, keeps unfinished
 * collections on a stack and places a node in its parent once it is complete. Size, expansion and
 * depth limits are checked during that build, so Members, ToJson and GoSyntax can recurse without
 * checks of their own. Merge keys are only marked while parsing; they are applied when Members
 * flattens a mapping. The tree points into storage owned by the Document, which must outlive
 * whatever was taken from it.
 */
#include "base/yaml.h"

#include <yaml.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "base/base64.h"
#include "base/text_format.h"

namespace base::yaml {
namespace {

// libyaml hands over tags in full: `!!int` arrives as "tag:yaml.org,2002:int".
constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

// Compares exactly, case included, so callers list each accepted spelling: "nULL" is in no list
// and stays text.
bool IsOneOf(std::string_view s, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), s) != words.end();
}

// The 99 for a character that is no digit is above any base in use, so the caller's single test `d
// >= base` rejects both "9" in octal and "z".
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// An integer as strconv.ParseInt/ParseUint read it with base 0 (sign,
// then 0x, 0o, 0b or a leading 0 for octal), in the range of int64 or
// uint64; the decimal text of its value, or "" when it is none.
std::string IntegerLiteral(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // A lone "0" skips this branch and is read as decimal; otherwise dropping its leading 0 would
  // leave nothing to read.
  if (s.size() > 1 && s[0] == '0') {
    char p = s[1];
    if (p == 'x' || p == 'X') {
      base = 16;
      s.remove_prefix(2);
    } else if (p == 'o' || p == 'O') {
      base = 8;
      s.remove_prefix(2);
    } else if (p == 'b' || p == 'B') {
      base = 2;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
  }
  // Reached with nothing left for a bare sign or a bare prefix such as "0x", neither of which is a
  // number.
  if (s.empty()) return "";
  uint64_t value = 0;
  for (char c : s) {
    int d = DigitValue(c);
    if (d >= base) return "";
    // Tests before multiplying, so the sum cannot wrap. In base 10 with 1844674407370955161 read
    // so far, a next digit 5 gives exactly UINT64_MAX and passes, while 6 lowers the bound to
    // 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return "";
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  if (negative) {
    // The magnitude may reach 2^63, one more than the largest int64, so that -9223372036854775808
    // is still an integer.
    if (value > uint64_t{1} << 63) return "";
    // Negative zero is written "0", so "-0" and "0" give the same literal and, as mapping keys,
    // the same member.
    return value == 0 ? "0" : "-" + std::to_string(value);
  }
  return std::to_string(value);
}

// A float in the YAML 1.1 form that also parses as a finite number (an
// overflow such as 1e400 stays text).
// The form is [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?.
bool FloatForm(std::string_view s) {
  // The index only moves forward; the text matches when it ends exactly at the end, so trailing
  // characters as in "1.5x" fail the last test.
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  } else {
    if (digits() == 0) return false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      digits();
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

// The form is checked first because strtod alone would also take hexadecimal floats, "inf" and
// "nan". `out` is written even when the result is infinite, so a caller may rely on it only after
// true.
bool ParseFloat(const std::string& s, double& out) {
  if (!FloatForm(s)) return false;
  out = std::strtod(s.c_str(), nullptr);
  return std::isfinite(out);
}

void SetSpecialFloat(Node& n, double value) {
  n.kind = Kind::kFloat;
  n.real = value;
}

/// Resolves a plain scalar without a tag.
void ResolvePlain(Node& n) {
  // The node arrives as kString, and a path that returns without setting a kind leaves it text.
  // The empty string is handled as null first, which is what makes reading s[0] further down
  // valid.
  const std::string& s = n.text;
  if (IsOneOf(s, {"", "~", "null", "Null", "NULL"})) {
    n.kind = Kind::kNull;
    return;
  }
  if (IsOneOf(s, {"y", "Y", "yes", "Yes", "YES", "on", "On", "ON", "true", "True", "TRUE"})) {
    n.kind = Kind::kBool;
    n.truth = true;
    return;
  }
  if (IsOneOf(s, {"n", "N", "no", "No", "NO", "off", "Off", "OFF", "false", "False", "FALSE"})) {
    n.kind = Kind::kBool;
    return;
  }
  if (IsOneOf(s, {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF"})) {
    return SetSpecialFloat(n, HUGE_VAL);
  }
  if (IsOneOf(s, {"-.inf", "-.Inf", "-.INF"})) return SetSpecialFloat(n, -HUGE_VAL);
  if (IsOneOf(s, {".nan", ".NaN", ".NAN"})) return SetSpecialFloat(n, NAN);
  // The kind stays kString: the mark matters only where the node is a mapping key, and as a value
  // `<<` is ordinary text.
  if (s == "<<") {
    n.merge = true;
    return;
  }
  const char c = s[0];
  if (c == '.') {
    if (ParseFloat(s, n.real)) n.kind = Kind::kFloat;
    return;
  }
  if (c != '+' && c != '-' && (c < '0' || c > '9')) return;
  // Underscores are dropped from a copy, so "1_000" gets the literal "1000" while the node's text
  // keeps the form as written.
  std::string plain = s;
  plain.erase(std::remove(plain.begin(), plain.end(), '_'), plain.end());
  n.literal = IntegerLiteral(plain);
  // Integers are tried first because plain decimal ones also match the float form. What fails as
  // an integer may still be a float: "08" has no octal reading and becomes 8.0, and
  // 18446744073709551616, one past uint64, becomes a double.
  if (!n.literal.empty()) {
    n.kind = Kind::kInt;
  } else if (ParseFloat(plain, n.real)) {
    n.kind = Kind::kFloat;
  }
}

/// The short tag a plain scalar resolves to.
std::string_view ShortTag(const Node& n) {
  switch (n.kind) {
    case Kind::kNull:
      return "!!null";
    case Kind::kBool:
      return "!!bool";
    case Kind::kInt:
      return "!!int";
    case Kind::kFloat:
      return "!!float";
    default:
      return "!!str";
  }
}

/// Resolves a scalar with an explicit tag; one outside the core schema
/// leaves it text. Returns the fault, "" when none: a value that does not
/// read as its tag says, or !!binary that is no base64.
std::string ResolveTagged(Node& n, std::string_view tag) {
  if (tag.substr(0, kTagPrefix.size()) != kTagPrefix) return "";
  tag.remove_prefix(kTagPrefix.size());
  // Works on a copy, so a tag such as `!!str` leaves the original as text, and the fault message
  // can still quote the text as written.
  Node resolved = n;
  ResolvePlain(resolved);
  // With an explicit tag `<<` is no merge key.
  resolved.merge = false;
  if (tag == "binary") {
    Result<std::string> decoded = DecodeBase64(n.text);
    if (!decoded.ok()) return "yaml: !!binary value contains invalid base64 data";
    n.text = *decoded;
    return "";
  }
  const bool typed = tag == "null" || tag == "bool" || tag == "int" || tag == "float";
  if (!typed) return "";
  const bool fits =
      (tag == "null" && resolved.kind == Kind::kNull) ||
      (tag == "bool" && resolved.kind == Kind::kBool) ||
      (tag == "float" && (resolved.kind == Kind::kFloat || resolved.kind == Kind::kInt)) ||
      (tag == "int" && resolved.kind == Kind::kInt);
  if (!fits) {
    return "yaml: cannot decode " + std::string(ShortTag(resolved)) + " `" + n.text + "` as a !!" +
           std::string(tag);
  }
  // An integer is accepted as a float and read from its decimal literal, not its text: `!!float
  // 0x10` has the literal "16" and becomes 16.0.
  if (tag == "float" && resolved.kind == Kind::kInt) {
    resolved.kind = Kind::kFloat;
    resolved.real = std::strtod(resolved.literal.c_str(), nullptr);
  }
  n = std::move(resolved);
  return "";
}

// The problem as Kubernetes clients report it: a scanner's line counted
// from one, a parser's from zero, none when the mark is at the first line.
Error ParserError(const yaml_parser_t& p) {
  // libyaml counts lines from zero, so 0 stands both for the first line and for a mark that was
  // not set; either way the message names no line.
  size_t line = 0;
  if (p.problem_mark.line != 0) {
    line = p.problem_mark.line;
    if (p.error == YAML_SCANNER_ERROR) ++line;
  } else if (p.context_mark.line != 0) {
    line = p.context_mark.line;
  }
  std::string where = line != 0 ? fmt::format("line {}: ", line) : "";
  std::string problem = p.problem != nullptr ? p.problem : "unknown problem parsing YAML content";
  return Errorf("yaml: {}{}", where, problem);
}

// A collection whose end has not been read. `expanded_at_start` is the expansion total before the
// collection's own unit, `height` its levels so far with itself included, and `pending_key` a key
// still waiting for its value.
struct Open {
  Node* node;
  size_t expanded_at_start;
  size_t height = 1;
  const Node* pending_key = nullptr;
  std::string anchor;
};

/// A decoded value in the Go syntax Kubernetes clients quote a collection
/// used as a mapping key with.
std::string GoSyntax(const Node& n) {
  // As an example, the key {a: [1, x]} reads map[interface {}]interface {}{"a":[]interface {}{1,
  // "x"}}.
  switch (n.kind) {
    case Kind::kNull:
      return "interface {}(nil)";
    case Kind::kBool:
      return FormatBool(n.truth);
    case Kind::kInt:
      return n.literal;
    case Kind::kFloat:
      return FormatFloat(n.real);
    case Kind::kSequence: {
      std::string out = "[]interface {}{";
      for (size_t i = 0; i < n.items.size(); ++i) out += (i ? ", " : "") + GoSyntax(*n.items[i]);
      return out + "}";
    }
    case Kind::kMapping: {
      // Printed with the keys in order.
      std::map<std::string, std::string> members;
      for (const auto& [k, v] : n.pairs) members[GoSyntax(*k)] = GoSyntax(*v);
      std::string out = "map[interface {}]interface {}{";
      bool first = true;
      for (const auto& [k, v] : members) {
        out.append(first ? "" : ", ").append(k).append(":").append(v);
        first = false;
      }
      return out + "}";
    }
    default:
      return Quote(n.text);
  }
}

}  // namespace

class Composer {
 public:
  Composer(std::string_view text, const Limits& limits) : limits_(limits) {
    // A NUL is a control character like any other: libyaml refuses it, as
    // Kubernetes clients' reader does, wherever it stands.
    yaml_parser_initialize(&parser_);
    // libyaml keeps the pointer and does not copy the input, so the text must stay alive until Run
    // returns.
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
  }
  ~Composer() { yaml_parser_delete(&parser_); }
  // The parser owns buffers that the destructor frees; a copy would free them a second time.
  Composer(const Composer&) = delete;
  Composer& operator=(const Composer&) = delete;

  Result<Document> Run() {
    bool in_document = false;
    for (;;) {
      yaml_event_t event;
      if (!yaml_parser_parse(&parser_, &event)) return ParserError(parser_);
      // Frees the event on every way out of the iteration, early returns included. Strings inside
      // the event die with it, so handlers copy the text and anchor they keep.
      struct Release {
        yaml_event_t* e;
        ~Release() { yaml_event_delete(e); }
      } release{&event};
      switch (event.type) {
        case YAML_STREAM_END_EVENT:
          return Finish();
        case YAML_DOCUMENT_START_EVENT:
          in_document = true;
          break;
        case YAML_DOCUMENT_END_EVENT:
          if (in_document) return Finish();
          break;
        case YAML_ALIAS_EVENT: {
          Status st = Alias(reinterpret_cast<const char*>(event.data.alias.anchor));
          if (!st.ok()) return st.error();
          break;
        }
        case YAML_SCALAR_EVENT: {
          Status st = Scalar(event);
          if (!st.ok()) return st.error();
          break;
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
          bool seq = event.type == YAML_SEQUENCE_START_EVENT;
          const yaml_char_t* anchor =
              seq ? event.data.sequence_start.anchor : event.data.mapping_start.anchor;
          Status st = Start(seq ? Kind::kSequence : Kind::kMapping,
                            anchor != nullptr ? reinterpret_cast<const char*>(anchor) : "");
          if (!st.ok()) return st.error();
          break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: {
          Status st = End();
          if (!st.ok()) return st.error();
          break;
        }
        default:
          break;
      }
    }
  }

 private:
  Result<Document> Finish() {
    if (!tag_fault_.empty()) return Error(tag_fault_);
    return std::move(doc_);
  }

  // What an alias needs to know about its target. A finished node counts at least one unit, which
  // leaves 0 free to mean that the collection is still open.
  struct Anchored {
    const Node* node;
    size_t expanded;  ///< what it stands for, 0 while it is still open
    size_t height;
  };

  Node* NewNode(Kind kind) {
    if (++nodes_ > limits_.max_nodes) return nullptr;
    // A deque keeps the addresses of its elements when it grows at the end, and it sits behind a
    // unique_ptr, so node pointers stay valid while parsing and after the Document is moved out.
    doc_.nodes_->emplace_back();
    Node* n = &doc_.nodes_->back();
    n->kind = kind;
    return n;
  }

  Status TooMany() const {
    return Errorf("yaml: the document has more than {} nodes", limits_.max_nodes);
  }

  Status Expand(size_t units) {
    // The total never exceeds the limit, so the subtraction cannot wrap, whereas adding first
    // could overflow.
    if (units > limits_.max_expansion - expanded_) {
      return Errorf("yaml: aliases expand the document beyond {} bytes", limits_.max_expansion);
    }
    expanded_ += units;
    return Ok();
  }

  Status TooDeep(size_t height) const {
    // `height` is the levels the new value brings, a scalar counting as one, and the open
    // collections are the levels above it. An alias passes its target's full height, so depth
    // cannot be hidden behind anchors.
    if (open_.size() + height <= limits_.max_depth) return Ok();
    return Errorf("yaml: values nest deeper than {} levels", limits_.max_depth);
  }

  /// Places a finished node (or an alias's target) in the open collection.
  Status Place(const Node* n, size_t height) {
    if (Status st = TooDeep(height); !st.ok()) return st;
    if (open_.empty()) {
      doc_.root_ = n;
      return Ok();
    }
    Open& parent = open_.back();
    // In [[a]] the scalar has height 1, which makes the inner list 2 and the outer one 3.
    parent.height = std::max(parent.height, height + 1);
    if (parent.node->kind == Kind::kSequence) {
      parent.node->items.push_back(n);
    } else if (parent.pending_key == nullptr) {
      // A mapping's children arrive as key, value, key, value; an empty `pending_key` tells that
      // this one is a key.
      parent.pending_key = n;
      // Kubernetes clients refuse such a key wherever it stands, in a part
      // of the file that is never read included.
      if (!n->IsScalar() && tag_fault_.empty())
        tag_fault_ = "yaml: invalid map key: " + GoSyntax(*n);
    } else {
      parent.node->pairs.emplace_back(parent.pending_key, n);
      parent.pending_key = nullptr;
    }
    return Ok();
  }

  void Remember(const std::string& anchor, const Node* n, size_t expanded, size_t height) {
    // An anchor defined again replaces the earlier one, so later aliases refer to the newest. End
    // relies on this too, overwriting the placeholder entry made by Start.
    if (!anchor.empty()) anchors_[anchor] = Anchored{n, expanded, height};
  }

  Status Alias(const char* anchor) {
    auto it = anchors_.find(anchor);
    if (it == anchors_.end()) return Errorf("yaml: unknown anchor '{}' referenced", anchor);
    if (it->second.expanded == 0) return Errorf("yaml: anchor '{}' value contains itself", anchor);
    // Charges the target's whole size although no node is created; the node limit alone would not
    // notice repeated aliases.
    if (Status st = Expand(it->second.expanded); !st.ok()) return st;
    return Place(it->second.node, it->second.height);
  }

  Status Scalar(const yaml_event_t& event) {
    const auto& s = event.data.scalar;
    Node* n = NewNode(Kind::kString);
    if (n == nullptr) return TooMany();
    // Copied by length because an escape in a quoted scalar can put a NUL inside the text.
    n->text.assign(reinterpret_cast<const char*>(s.value), s.length);
    const std::string_view tag = s.tag != nullptr ? reinterpret_cast<const char*>(s.tag) : "";
    if (tag.empty() && s.style == YAML_PLAIN_SCALAR_STYLE) {
      ResolvePlain(*n);
    } else if (!tag.empty()) {
      // Reported once the document is read: a broken document's syntax
      // error comes first.
      std::string fault = ResolveTagged(*n, tag);
      if (tag_fault_.empty()) tag_fault_ = std::move(fault);
    }
    if (n->kind == Kind::kFloat && !std::isfinite(n->real) && doc_.non_finite_.empty()) {
      doc_.non_finite_ = std::isnan(n->real) ? "NaN" : n->real > 0 ? "+Inf" : "-Inf";
    }
    // One unit for the node plus its bytes, counted after resolution, so a binary value counts its
    // decoded size.
    const size_t units = 1 + n->text.size();
    if (Status st = Expand(units); !st.ok()) return st;
    if (s.anchor != nullptr) Remember(reinterpret_cast<const char*>(s.anchor), n, units, 1);
    return Place(n, 1);
  }

  Status Start(Kind kind, std::string anchor) {
    if (Status st = TooDeep(1); !st.ok()) return st;
    Node* n = NewNode(kind);
    if (n == nullptr) return TooMany();
    if (Status st = Expand(1); !st.ok()) return st;
    // Registered now, so an alias inside its own anchor is seen as such.
    Remember(anchor, n, 0, 0);
    // The collection's own unit has just been charged; subtracting it here makes the difference
    // taken in End include it.
    open_.push_back(Open{n, expanded_ - 1, 1, nullptr, std::move(anchor)});
    return Ok();
  }

  Status End() {
    // Taken off the stack before it is placed, so that Place sees the parent on top and the depth
    // check counts only the levels above.
    Open done = std::move(open_.back());
    open_.pop_back();
    // With a as [x, x], the size is 1 + 2 + 2 = 5 units; a later [*a, *a] then has 1 + 5 + 5 = 11,
    // although it adds only one node.
    Remember(done.anchor, done.node, expanded_ - done.expanded_at_start, done.height);
    return Place(done.node, done.height);
  }

  Limits limits_;
  yaml_parser_t parser_{};
  Document doc_;
  std::string tag_fault_;  ///< the first tagged scalar that is not what its tag says, or key that
                           ///< is a collection
  std::vector<Open> open_;
  std::map<std::string, Anchored, std::less<>> anchors_;
  size_t nodes_ = 0;
  size_t expanded_ = 0;
};

Result<Document> Parse(std::string_view text, const Limits& limits) {
  Composer composer(text, limits);
  return composer.Run();
}

namespace {

// Writes into one map shared by the recursion, in document order, so the last write of a name
// wins: {<<: {a: 1}, a: 2} gives a = 2. A merged mapping may hold merge keys itself.
Status Collect(const Node& mapping, std::map<std::string, const Node*>& out) {
  for (const auto& [key, value] : mapping.pairs) {
    if (key->merge) {
      if (value->kind == Kind::kMapping) {
        if (Status st = Collect(*value, out); !st.ok()) return st;
        continue;
      }
      if (value->kind != Kind::kSequence) {
        return Error("yaml: map merge requires map or sequence of maps as the value");
      }
      // Earlier mappings of the list take precedence.
      for (auto it = value->items.rbegin(); it != value->items.rend(); ++it) {
        if ((*it)->kind != Kind::kMapping) {
          return Error("yaml: map merge requires map or sequence of maps as the value");
        }
        if (Status st = Collect(**it, out); !st.ok()) return st;
      }
      continue;
    }
    switch (key->kind) {
      case Kind::kNull:
        return Error("yaml: unsupported map key: null");
      case Kind::kMapping:
      case Kind::kSequence:
        return Error("yaml: invalid map key: " + GoSyntax(*key));
      case Kind::kBool:
        // Keys take their resolved form, so `yes` and `true` are the same member.
        out[key->truth ? "true" : "false"] = value;
        break;
      case Kind::kInt:
        // The decimal value is the name: 0x10 and 16 both become "16", and the later one replaces
        // the earlier.
        out[key->literal] = value;
        break;
      default:
        // Text and float keys keep their text, so 1.50 stays "1.50" and differs from 1.5.
        out[key->text] = value;
    }
  }
  return Ok();
}

}  // namespace

// The node pointers refer to the Document's storage and are valid only as long as it lives. The
// order is the map's byte order, not that of the document.
Result<std::vector<std::pair<std::string, const Node*>>> Members(const Node& mapping) {
  std::map<std::string, const Node*> members;
  if (Status st = Collect(mapping, members); !st.ok()) return st.error();
  return std::vector<std::pair<std::string, const Node*>>(members.begin(), members.end());
}

Result<Json> ToJson(const Node& n) {
  switch (n.kind) {
    case Kind::kNull:
      return Json::Null();
    case Kind::kBool:
      return Json::Bool(n.truth);
    case Kind::kInt:
      // Passed on as digits, not through a double, which could not hold every 64-bit integer
      // exactly.
      return Json::NumberLiteral(n.literal);
    case Kind::kFloat:
      return Json::Double(n.real);
    case Kind::kSequence: {
      std::vector<Json> items;
      for (const Node* item : n.items) {
        // A shared node is converted again at each place an alias puts it, so the JSON grows with
        // the expanded size of the document, not with its node count.
        Result<Json> j = ToJson(*item);
        if (!j.ok()) return j.error();
        items.push_back(std::move(j).value());
      }
      return Json::Array(std::move(items));
    }
    case Kind::kMapping: {
      auto members = Members(n);
      if (!members.ok()) return members.error();
      std::vector<Json::Member> out;
      for (const auto& [key, value] : *members) {
        Result<Json> j = ToJson(*value);
        if (!j.ok()) return j.error();
        out.emplace_back(key, std::move(j).value());
      }
      return Json::Object(std::move(out));
    }
    default:
      return Json::String(n.text);
  }
}

}  // namespace base::yaml
