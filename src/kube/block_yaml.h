#ifndef OBJECTSTORE_KUBE_BLOCK_YAML_H_
#define OBJECTSTORE_KUBE_BLOCK_YAML_H_

// A quick reader for the plain block YAML that tools write as kubeconfig:
// nested mappings and sequences by indentation, with one-line scalars.
// yaml-cpp spends about a thousand instructions on each byte of such a
// file, a fifth of the work of a whole `instance get`; this reader builds
// the same node tree directly.
//
// It takes only what it can read exactly as yaml-cpp does and gives up on
// everything else (comments, anchors and aliases, tags, flow collections
// other than `{}` and `[]`, block and multi-line scalars, escapes, null
// values, duplicate keys, tabs, non-ASCII text, documents that are not a
// mapping). The caller then parses the text with yaml-cpp, which also
// gives the error texts.

#include <yaml-cpp/yaml.h>

#include <optional>
#include <string_view>

namespace kube {

/// The node tree of `text`, equal to what YAML::Load gives (node kinds,
/// scalar texts, tags, key and item order), or nullopt when the text is
/// outside the plain form this reader takes.
std::optional<YAML::Node> ReadBlockYaml(std::string_view text);

}  // namespace kube

#endif  // OBJECTSTORE_KUBE_BLOCK_YAML_H_
