/*
 * Reads variables through getenv; unset and empty ones look alike.
 */
#include "base/env.h"

#include <cstdlib>

namespace base {

std::string ProcessEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v == nullptr ? "" : v;
}

}  // namespace base
