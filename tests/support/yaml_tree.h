#ifndef OBJECTSTORE_TESTS_SUPPORT_YAML_TREE_H_
#define OBJECTSTORE_TESTS_SUPPORT_YAML_TREE_H_

// Compares two yaml-cpp node trees the way the kubeconfig reader sees them.

#include <yaml-cpp/yaml.h>

#include <string>

namespace testsupport {

/// The first difference between two node trees ("" when equal): kind,
/// tag, scalar text, and keys and items in order.
inline std::string YamlDifference(const YAML::Node& a, const YAML::Node& b,
                                  const std::string& at = "/") {
  if (a.Type() != b.Type()) return at + ": kinds differ";
  if (a.Tag() != b.Tag()) return at + ": tags " + a.Tag() + " and " + b.Tag();
  if (a.IsScalar()) {
    return a.Scalar() == b.Scalar() ? "" : at + ": " + a.Scalar() + " vs " + b.Scalar();
  }
  if (a.size() != b.size()) return at + ": sizes differ";
  if (a.IsMap()) {
    auto i = a.begin();
    auto j = b.begin();
    for (; i != a.end(); ++i, ++j) {
      std::string d = YamlDifference(i->first, j->first, at + "<key>");
      if (d.empty()) d = YamlDifference(i->second, j->second, at + i->first.Scalar() + "/");
      if (!d.empty()) return d;
    }
  }
  if (a.IsSequence()) {
    for (size_t k = 0; k < a.size(); ++k) {
      std::string d = YamlDifference(a[k], b[k], at + std::to_string(k) + "/");
      if (!d.empty()) return d;
    }
  }
  return "";
}

}  // namespace testsupport

#endif  // OBJECTSTORE_TESTS_SUPPORT_YAML_TREE_H_
