// Environment variables set or unset for one scope and put back as they were
// afterwards, so a test leaves the process as it found it.
#ifndef OBJECTSTORE_TESTS_SUPPORT_SCOPED_ENV_H_
#define OBJECTSTORE_TESTS_SUPPORT_SCOPED_ENV_H_

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class ScopedEnv {
 public:
  /// One variable; `value` nullptr unsets it.
  ScopedEnv(const std::string& name, const char* value);
  /// Each name maps to its value, or to nullopt to unset it.
  explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& vars);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Set(const std::string& name, const char* value);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;  // in the order set
};

}  // namespace testsupport

#endif  // OBJECTSTORE_TESTS_SUPPORT_SCOPED_ENV_H_
