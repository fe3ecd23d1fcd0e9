#ifndef OBJECTSTORE_KUBE_YAML_NODE_COUNT_H_
#define OBJECTSTORE_KUBE_YAML_NODE_COUNT_H_

// How many nodes (scalars, nulls, sequences and mappings) a YAML document
// makes, checked against a bound before its tree is built: each node of the
// tree costs some 500 bytes, so a few megabytes of one-letter flow items
// would take gigabytes. Aliases make no node of their own.
//
// The check costs one pass over the bytes for every real file. Each node but
// the root follows an indicator (",", "[", "{", ":", "-" or "?"), and one
// indicator brings at most two (a key and its value), so twice their number
// plus one is never less than the real count. Only text with more
// indicators than that is parsed for its events to count exactly.

#include <cstddef>
#include <string_view>

namespace kube {

/// Whether the first document of `text` makes at most `max_nodes` nodes.
/// Counting stops at the first node past the bound. Text that yaml-cpp
/// cannot parse throws what YAML::Load throws for it.
bool YamlNodesAtMost(std::string_view text, size_t max_nodes);

}  // namespace kube

#endif  // OBJECTSTORE_KUBE_YAML_NODE_COUNT_H_
