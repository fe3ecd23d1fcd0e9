#ifndef OBJECTSTORE_OBJECTSTORE_CLIENTS_FACTORY_H_
#define OBJECTSTORE_OBJECTSTORE_CLIENTS_FACTORY_H_

// Where the commands get their clients. A command's run function builds
// each client through the factory it is given, at the moment it needs it,
// so the order of its checks and messages is the same whatever the
// factory; the default builds them from the process environment, a test
// points them at its own servers.

#include <functional>
#include <string>
#include <string_view>

#include "base/env.h"
#include "base/error.h"
#include "kube/rest_config.h"
#include "objectstore/clients/api_client.h"
#include "objectstore/clients/eas_client.h"
#include "objectstore/clients/ose_client.h"

namespace objectstore::clients {

/// Changes a loaded configuration before a client is built from it (and
/// before any credential plugin runs); an error stops the building.
using ConfigTailor = std::function<base::Status(kube::RestConfig& config)>;

struct ClientFactory {
  /// The extension API server facade.
  std::function<base::Result<EASClient>()> eas;
  /// As eas, from a copy of the configuration changed by the tailor: for a
  /// caller with bounds of its own (name completion: its time, no retries).
  std::function<base::Result<EASClient>(const ConfigTailor& tailor)> tailored_eas;
  /// The OSE adapter of one instance, as NewOSEClient takes it.
  std::function<base::Result<OSEClient>(std::string base_url, std::string token, bool insecure,
                                        std::string_view cert_pem)>
      ose;
  /// The cloud server's extension REST API.
  std::function<base::Result<APIClient>()> api;
};

/// Clients whose configuration is found through `env` in place of the
/// process environment (HOME, KUBECONFIG and the like).
ClientFactory ClientFactoryFromEnv(const base::EnvLookup& env);

/// The real clients, configured from the process environment.
inline ClientFactory DefaultClientFactory() { return ClientFactoryFromEnv(base::ProcessEnv); }

}  // namespace objectstore::clients

#endif  // OBJECTSTORE_OBJECTSTORE_CLIENTS_FACTORY_H_
