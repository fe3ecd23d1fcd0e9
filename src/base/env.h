#ifndef OBJECTSTORE_BASE_ENV_H_
#define OBJECTSTORE_BASE_ENV_H_

// How the program reads its environment: through a lookup that tests can
// replace (proxy choice, kubeconfig paths, in-cluster configuration, the
// client factory).

#include <functional>
#include <string>

namespace base {

/// Reads one environment variable; "" when unset.
using EnvLookup = std::function<std::string(const std::string& name)>;

/// The process environment.
std::string ProcessEnv(const std::string& name);

}  // namespace base

#endif  // OBJECTSTORE_BASE_ENV_H_
