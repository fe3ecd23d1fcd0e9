#ifndef OBJECTSTORE_PLUGIN_LINT_LINT_H_
#define OBJECTSTORE_PLUGIN_LINT_LINT_H_

// The hidden `lint` command: checks the plugin's command and flag names
// against the shared vocabulary (word_list.h) and prints the findings as a
// table. The checks themselves live in linter.h.

#include <memory>

namespace cli {
class Command;
}

namespace plugin::lint {

/// The `lint` command, ready to be added to the plugin root: hidden, usage
/// silenced on failure. It lints the tree of its parent when it runs.
std::unique_ptr<cli::Command> NewLintCommand();

}  // namespace plugin::lint

#endif  // OBJECTSTORE_PLUGIN_LINT_LINT_H_
