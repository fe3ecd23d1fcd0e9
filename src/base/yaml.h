#ifndef OBJECTSTORE_BASE_YAML_H_
#define OBJECTSTORE_BASE_YAML_H_

// YAML documents read with libyaml, resolved as YAML 1.1 resolves plain
// scalars (the resolution Kubernetes clients apply): `~`, `null` and empty
// are null; `y`, `yes`, `on`, `true` (and their `Y`/`Yes`/`YES` forms) are
// true, the same forms of `n`, `no`, `off`, `false` are false; integers in
// decimal, octal, hexadecimal and binary, underscores allowed; floats. A
// quoted scalar is always text.
//
// Errors read as Kubernetes clients print them: "yaml: line N: <problem>"
// with libyaml's problem text and line.
//
// Aliases share the anchored node: nothing is copied, but everything the
// document expands to (nodes and scalar bytes, each alias counted as the
// whole of what it stands for) is counted against a bound while the
// document is read, under every key alike, so a "billion laughs" is refused
// before anything walks it. Nesting, aliases expanded, is bounded too, so
// any recursive walk of the tree is.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace base::yaml {

enum class Kind { kNull, kBool, kInt, kFloat, kString, kMapping, kSequence };

struct Node {
  Kind kind = Kind::kNull;
  /// Scalars: the text as written, escapes resolved (binary: decoded).
  std::string text;
  bool truth = false;   ///< kBool
  std::string literal;  ///< kInt: the value in decimal
  double real = 0;      ///< kFloat
  /// A plain `<<` key: its value's mappings merge into the mapping.
  bool merge = false;
  std::vector<std::pair<const Node*, const Node*>> pairs;  ///< kMapping, document order
  std::vector<const Node*> items;                          ///< kSequence

  bool IsScalar() const { return kind != Kind::kMapping && kind != Kind::kSequence; }
};

struct Limits {
  size_t max_nodes = 250000;
  /// Nodes plus scalar bytes, aliases expanded.
  size_t max_expansion = size_t{64} << 20;
  /// Collections inside collections, aliases expanded.
  size_t max_depth = 1000;
};

class Document {
 public:
  Document() : nodes_(std::make_unique<std::deque<Node>>()) {}
  /// The first document's root; nullptr when the text holds none.
  const Node* root() const { return root_; }
  /// The first float that is infinite or not a number ("+Inf", "-Inf",
  /// "NaN"), "" when there is none: JSON has no form for it.
  const std::string& non_finite() const { return non_finite_; }

 private:
  friend class Composer;
  std::unique_ptr<std::deque<Node>> nodes_;
  const Node* root_ = nullptr;
  std::string non_finite_;
};

/// Parses the first document of `text` (later documents are not read).
Result<Document> Parse(std::string_view text, const Limits& limits = {});

/// A mapping's members as a JSON object has them: keys as text, merges
/// applied, a later key replacing an earlier one, sorted by key. Errors for
/// keys that are null or collections and for merges of what is no mapping.
Result<std::vector<std::pair<std::string, const Node*>>> Members(const Node& mapping);

/// A value as the JSON it converts to, as Kubernetes clients convert YAML:
/// scalars keep their kinds, mappings their Members. The errors of Members.
Result<Json> ToJson(const Node& n);

}  // namespace base::yaml

#endif  // OBJECTSTORE_BASE_YAML_H_
