#ifndef OBJECTSTORE_TESTS_UNIT_PLUGIN_SCOPED_ENV_H_
#define OBJECTSTORE_TESTS_UNIT_PLUGIN_SCOPED_ENV_H_

// Environment variables set or unset for one scope, restored afterwards, so
// tests of the invocation context leave the process as they found it.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace plugin::testing {

class ScopedEnv {
 public:
  /// Each name maps to its value, or to nullopt to unset it.
  explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

/// The three invocation variables: group, command, mapped-from (nullopt = unset).
inline ScopedEnv Invocation(std::optional<std::string> group, std::optional<std::string> command,
                            std::optional<std::string> mapped_from) {
  return ScopedEnv({{"ORN_CLI_INVOKED_GROUP", std::move(group)},
                    {"ORN_CLI_INVOKED_COMMAND", std::move(command)},
                    {"ORN_CLI_COMMAND_MAPPED_FROM", std::move(mapped_from)}});
}

}  // namespace plugin::testing

#endif  // OBJECTSTORE_TESTS_UNIT_PLUGIN_SCOPED_ENV_H_
