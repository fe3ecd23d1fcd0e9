#ifndef OBJECTSTORE_TESTS_UNIT_PLUGIN_SCOPED_ENV_H_
#define OBJECTSTORE_TESTS_UNIT_PLUGIN_SCOPED_ENV_H_

// The invocation variables of the plugin frame, set or unset for one scope
// with the shared scoped environment.

#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace plugin::testing {

using testsupport::ScopedEnv;

/// The three invocation variables: group, command, mapped-from (nullopt = unset).
inline ScopedEnv Invocation(std::optional<std::string> group, std::optional<std::string> command,
                            std::optional<std::string> mapped_from) {
  return ScopedEnv({{"ORN_CLI_INVOKED_GROUP", std::move(group)},
                    {"ORN_CLI_INVOKED_COMMAND", std::move(command)},
                    {"ORN_CLI_COMMAND_MAPPED_FROM", std::move(mapped_from)}});
}

}  // namespace plugin::testing

#endif  // OBJECTSTORE_TESTS_UNIT_PLUGIN_SCOPED_ENV_H_
