#ifndef OBJECTSTORE_PLUGIN_LINT_WORD_LIST_H_
#define OBJECTSTORE_PLUGIN_LINT_WORD_LIST_H_

// The shared vocabulary for command and flag names, embedded at build time
// as a YAML document with the lists "nouns", "verbs", "global-flags" and
// "command-flags". It is only parsed when `lint` runs.

#include <string_view>

namespace plugin::lint {

/// The embedded YAML document (6655 bytes, starting with "---").
std::string_view WordList();

}  // namespace plugin::lint

#endif  // OBJECTSTORE_PLUGIN_LINT_WORD_LIST_H_
