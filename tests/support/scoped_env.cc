/*
 * Changes environment variables for the object's lifetime, saving each old value before the change
 * and restoring them in the destructor.
 */
#include "support/scoped_env.h"

#include <cstdlib>

namespace testsupport {

ScopedEnv::ScopedEnv(const std::string& name, const char* value) { Set(name, value); }

ScopedEnv::ScopedEnv(const std::map<std::string, std::optional<std::string>>& vars) {
  for (const auto& [name, value] : vars) Set(name, value ? value->c_str() : nullptr);
}

void ScopedEnv::Set(const std::string& name, const char* value) {
  const char* old = std::getenv(name.c_str());
  // Copied, since the setenv below may invalidate the pointer from getenv. nullopt records a
  // variable that was not set, as distinct from one set to "".
  saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
  if (value == nullptr) {
    ::unsetenv(name.c_str());
  } else {
    ::setenv(name.c_str(), value, 1);
  }
}

ScopedEnv::~ScopedEnv() {
  // Newest first, so a name set twice ends with its first saved value.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
}

}  // namespace testsupport
