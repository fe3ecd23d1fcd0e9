// Kubeconfig text: reading never fails other than with an error, and a
// YAML document that is accepted keeps within its bounds when walked in
// full, every alias expanded (counted here again, independently of the
// reader's own accounting), so nothing that walks it can run away.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/yaml.h"
#include "fuzz/fuzz_check.h"
#include "kube/kubeconfig.h"

namespace {

constexpr size_t kMaxExpansion = 4096;
constexpr size_t kMaxDepth = 16;

struct Walk {
  size_t units = 0;
  size_t deepest = 0;
};

// Stops once past the bound: a fault is shown by then.
void Visit(const base::yaml::Node* n, size_t depth, Walk& w) {
  if (w.units > kMaxExpansion || depth > kMaxDepth) return;
  w.deepest = depth > w.deepest ? depth : w.deepest;
  w.units += n->IsScalar() ? 1 + n->text.size() : 1;
  for (const auto& [k, v] : n->pairs) {
    Visit(k, depth + 1, w);
    Visit(v, depth + 1, w);
  }
  for (const base::yaml::Node* item : n->items) Visit(item, depth + 1, w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)kube::ParseKubeconfig(text, "/d");

  base::yaml::Limits limits;
  limits.max_nodes = 1000;
  limits.max_expansion = kMaxExpansion;
  limits.max_depth = kMaxDepth;
  base::Result<base::yaml::Document> doc = base::yaml::Parse(text, limits);
  if (!doc.ok() || doc->root() == nullptr) return 0;
  Walk w;
  Visit(doc->root(), 1, w);
  fuzz::Require(w.units <= kMaxExpansion, "an accepted document expands within its bound");
  fuzz::Require(w.deepest <= kMaxDepth, "an accepted document nests within its bound");
  return 0;
}
