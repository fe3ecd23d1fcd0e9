// The YAML reader: what plain scalars resolve to, the node and expansion
// bounds exactly where they fall, aliases that point into themselves, and
// the merge key.
#include "base/yaml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace base::yaml {
namespace {

const Node* Value(const Document& doc) {
  const Node* root = doc.root();
  EXPECT_NE(root, nullptr);
  EXPECT_EQ(root->kind, Kind::kMapping);
  EXPECT_EQ(root->pairs.size(), 1u);
  return root->pairs.at(0).second;
}

TEST(YamlTest, ScalarsResolveAsYaml11) {
  struct Case {
    std::string value;
    Kind kind;
    std::string literal;  // kInt: the value in decimal; kBool: "1" for true
  };
  const std::vector<Case> cases = {
      {"", Kind::kNull, ""},
      {"~", Kind::kNull, ""},
      {"Null", Kind::kNull, ""},
      {"nULL", Kind::kString, ""},
      {"y", Kind::kBool, "1"},
      {"Yes", Kind::kBool, "1"},
      {"ON", Kind::kBool, "1"},
      {"True", Kind::kBool, "1"},
      {"tRuE", Kind::kString, ""},
      {"N", Kind::kBool, "0"},
      {"off", Kind::kBool, "0"},
      {"FALSE", Kind::kBool, "0"},
      {"'yes'", Kind::kString, ""},
      {"\"3\"", Kind::kString, ""},
      {"3", Kind::kInt, "3"},
      {"+5", Kind::kInt, "5"},
      {"-0", Kind::kInt, "0"},
      {"1_000", Kind::kInt, "1000"},
      {"0123", Kind::kInt, "83"},
      {"0x1F", Kind::kInt, "31"},
      {"0o17", Kind::kInt, "15"},
      {"0b101", Kind::kInt, "5"},
      {"18446744073709551615", Kind::kInt, "18446744073709551615"},
      {"-9223372036854775808", Kind::kInt, "-9223372036854775808"},
      {"-9223372036854775809", Kind::kFloat, ""},
      {"0128", Kind::kFloat, ""},
      {"1.", Kind::kFloat, ""},
      {".5", Kind::kFloat, ""},
      {"1e3", Kind::kFloat, ""},
      {"1.5E-3", Kind::kFloat, ""},
      {"-.5", Kind::kFloat, ""},
      {"1e", Kind::kString, ""},
      {"1.5e+", Kind::kString, ""},
      {".e5", Kind::kString, ""},
      {"1e400", Kind::kString, ""},
      {"0x", Kind::kString, ""},
      {"2001-12-14", Kind::kString, ""},
      {"1.2.3", Kind::kString, ""},
      {"-x", Kind::kString, ""},
      {"!!str 5", Kind::kString, ""},
      {"!!int \"5\"", Kind::kInt, "5"},
      {"!foo 5", Kind::kString, ""},
      {"!!bool yes", Kind::kBool, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Result<Document> doc = Parse("k: " + c.value + "\n");
    ASSERT_TRUE(doc.ok()) << doc.error().message();
    const Node* v = Value(*doc);
    EXPECT_EQ(v->kind, c.kind);
    if (c.kind == Kind::kInt) {
      EXPECT_EQ(v->literal, c.literal);
    }
    if (c.kind == Kind::kBool) {
      EXPECT_EQ(v->truth, c.literal == "1");
    }
  }
}

TEST(YamlTest, ErrorsNameTheLineAsKubernetesClientsDo) {
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"open double quote", "a: 1\nb: \"x\nc: 2\n", "yaml: line 4: found unexpected end of stream"},
      {"open single quote", "a: 'x\n", "yaml: line 2: found unexpected end of stream"},
      {"mapping value on the first line", "a: b: c\n",
       "yaml: mapping values are not allowed in this context"},
      {"mapping value later", "x: 1\na: b: c\n",
       "yaml: line 2: mapping values are not allowed in this context"},
      {"bad indentation", "a:\n  b: 1\n c: 2\n", "yaml: line 2: did not find expected key"},
      {"tab", "a:\n\tb: 1\n", "yaml: line 2: found character that cannot start any token"},
      {"unclosed flow sequence", "a: [1, 2\n", "yaml: line 1: did not find expected ',' or ']'"},
      {"unknown alias", "a: *x\n", "yaml: unknown anchor 'x' referenced"},
      {"alias inside its anchor", "a: &a [*a]\n", "yaml: anchor 'a' value contains itself"},
      {"not UTF-8", "a: \xff\n", "yaml: invalid leading UTF-8 octet"},
      {"control character", "a: \"\x01\"\n", "yaml: control characters are not allowed"},
      // A collection as a key, quoted as Kubernetes clients print the value.
      {"sequence as a key", "m:\n  ? [a]\n  : 1\n", "yaml: invalid map key: []interface {}{\"a\"}"},
      {"infinities and NaN in a key", "m:\n  ? [.inf, -.inf, .nan]\n  : 1\n",
       "yaml: invalid map key: []interface {}{+Inf, -Inf, NaN}"},
      {"mapping as a key, its keys in order", "? {b: 1, a: [2.5, ~, true]}\n: c\n",
       "yaml: invalid map key: map[interface {}]interface {}{\"a\":[]interface {}{2.5, "
       "interface {}(nil), true}, \"b\":1}"},
      {"floats in a key", "? [3.0, 1e6, 0.00001, 1234567.0, 123456.5]\n: c\n",
       "yaml: invalid map key: []interface {}{3, 1e+06, 1e-05, 1.234567e+06, 123456.5}"},
      {"an aliased sequence as a key", "a: &k [1]\nb: {*k : 2}\n",
       "yaml: invalid map key: []interface {}{1}"},
      {"a broken document first", "? [a]\n: c\ny: [\n",
       "yaml: line 3: did not find expected node content"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Document> doc = Parse(c.text);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.error().message(), c.error);
  }
}

TEST(YamlTest, OnlyTheFirstDocumentIsRead) {
  // (A NUL anywhere is refused: the kubeconfig tests hold that.)
  const std::vector<std::string> texts = {"k: a\n---\n[\n", "k: a\n---\nx: \"\n"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Result<Document> doc = Parse(std::string_view(text.data(), text.size()));
    ASSERT_TRUE(doc.ok()) << doc.error().message();
    EXPECT_EQ(Value(*doc)->text, "a");
  }
  for (const std::string text : {"", "# nothing\n", "---\n"}) {
    Result<Document> doc = Parse(text);
    ASSERT_TRUE(doc.ok());
    EXPECT_TRUE(doc->root() == nullptr || doc->root()->kind == Kind::kNull) << text;
  }
}

/// The text is read with `bound` set to `at`, and refused one below it
/// with `error` ("{}" standing for the bound).
void ExpectBoundAt(const std::string& text, size_t Limits::*bound, size_t at, std::string error) {
  Limits limits;
  limits.*bound = at;
  EXPECT_TRUE(Parse(text, limits).ok());
  limits.*bound = at - 1;
  Result<Document> doc = Parse(text, limits);
  ASSERT_FALSE(doc.ok());
  error.replace(error.find("{}"), 2, std::to_string(at - 1));
  EXPECT_EQ(doc.error().message(), error);
}

// Every row is checked one node below its real count, which is where a
// count that missed nodes would let it through. Aliases make no node.
TEST(YamlTest, NodeBoundExact) {
  struct Case {
    std::string text;
    size_t nodes;
  };
  const std::vector<Case> cases = {
      {"a", 1},
      {"a: 1\nb: 2\nc:\n", 7},
      {"-\n-\n- \n", 4},
      {"- - - a\n  - b\n", 5},
      {"[a, b, c, [d, e], []]", 8},
      {"{a, b, c: d, e}", 9},
      {"[a: b, c: d, e]", 8},
      // A collection may not be a key; as a value it counts the same.
      {"? a\n? b\n: c\n? d\n: [x, y]\n", 9},
      {"{a: [{b: c}, {d: [e, f]}], g: {}}", 13},
      {"[a, b]\n---\n[c, d, e, f, g, h, i]\n", 3},
      {"a-b-c: 'x, y: [z]'\n# - - - - , , , :\n", 3},
      {"a: &x [1, 2, 3]\nb: *x\nc: *x\n", 8},
      {"!!map {!!str a: !!seq [!!int 1]}", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ExpectBoundAt(c.text, &Limits::max_nodes, c.nodes, "yaml: the document has more than {} nodes");
  }
}

// What a document expands to counts every alias as all it stands for,
// under any key: a scalar is one unit plus its bytes, a collection one.
TEST(YamlTest, ExpansionBoundCountsAliasesInFull) {
  struct Case {
    std::string name;
    std::string text;
    size_t units;
  };
  const std::vector<Case> cases = {
      // map, key "a" (2), seq, "xy" (3), key "b" (2), alias (4)
      {"one alias", "a: &s [xy]\nb: *s\n", 1 + 2 + 1 + 3 + 2 + 4},
      // map, "u" (2), the anchored seq with 3 x "ab" (10), "v" (2), seq, 2 x 10
      {"two aliases", "u: &p [ab, ab, ab]\nv: [*p, *p]\n", 1 + 2 + 10 + 2 + 1 + 20},
      // map, "u" (2), "ab" (3), "v" (2), seq of 2 x 3 (7), "w" (2), seq of 3 x 7
      {"aliases of aliases", "u: &p ab\nv: &q [*p, *p]\nw: [*q, *q, *q]\n",
       1 + 2 + 3 + 2 + 7 + 2 + 1 + 21},
      {"unknown keys count too", "zz: &z abcdefgh\nyy: [*z, *z, *z]\n", 1 + 3 + 9 + 3 + 1 + 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectBoundAt(c.text, &Limits::max_expansion, c.units,
                  "yaml: aliases expand the document beyond {} bytes");
  }
}

// Nesting counts what aliases stand for, so a walk of the tree never goes
// deeper than the bound.
TEST(YamlTest, DepthBoundCountsAliasedNesting) {
  Limits limits;
  limits.max_depth = 4;
  struct Case {
    std::string text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"[[[a]]]", true},     // 3 collections and a scalar
      {"[[[[a]]]]", false},  // 5 levels
      {"a: &x [b]\nc: [*x]\n", true},
      {"a: &x [b]\nc: [[*x]]\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Document> doc = Parse(c.text, limits);
    EXPECT_EQ(doc.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(doc.error().message(), "yaml: values nest deeper than 4 levels");
    }
  }
}

TEST(YamlTest, MembersSortMergeAndReplace) {
  struct Case {
    std::string text;
    std::string want;  // key=value pairs, or the error
  };
  const std::vector<Case> cases = {
      {"b: 1\na: 2\n", "a=2 b=1"},
      {"a: 1\na: 2\n", "a=2"},
      {"base: &b {p: 1, q: 2}\nm:\n  p: 0\n  <<: *b\n  q: 9\n", "p=1 q=9"},
      {"m:\n  <<: [{p: 1}, {p: 2, r: 3}]\n", "p=1 r=3"},
      {"m:\n  y: 1\n", "true=1"},
      {"m:\n  yes: 1\n  0x10: 2\n", "16=2 true=1"},
      {"m:\n  <<: 5\n", "yaml: map merge requires map or sequence of maps as the value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Document> doc = Parse(c.text);
    ASSERT_TRUE(doc.ok()) << doc.error().message();
    // The mapping under "m" when there is one, else the whole document.
    const Node* m = doc->root();
    for (const auto& [k, v] : doc->root()->pairs) {
      if (k->text == "m") m = v;
    }
    Result<std::vector<std::pair<std::string, const Node*>>> members = Members(*m);
    std::string got;
    if (!members.ok()) {
      got = members.error().message();
    } else {
      for (const auto& [k, v] : *members) got += (got.empty() ? "" : " ") + k + "=" + v->text;
    }
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
}  // namespace base::yaml
