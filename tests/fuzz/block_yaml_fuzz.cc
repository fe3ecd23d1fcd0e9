// The quick kubeconfig reader against yaml-cpp: every text it takes must
// parse with yaml-cpp to the same node tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kube/block_yaml.h"
#include "support/yaml_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<YAML::Node> quick = kube::ReadBlockYaml(text);
  if (!quick) return 0;
  YAML::Node full;
  try {
    full = YAML::Load(text);
  } catch (const YAML::Exception&) {
    std::abort();
  }
  if (!testsupport::YamlDifference(*quick, full).empty()) std::abort();
  return 0;
}
