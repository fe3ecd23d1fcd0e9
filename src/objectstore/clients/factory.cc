#include "objectstore/clients/factory.h"

#include <utility>

namespace objectstore::clients {

ClientFactory ClientFactoryFromEnv(const http::EnvLookup& env) {
  ClientFactory f;
  f.eas = [env] {
    kube::LoadEnvironment where;
    where.env = env;
    return EASClient::New(where);
  };
  f.ose = [](std::string base_url, std::string token, bool insecure, std::string_view cert_pem) {
    return NewOSEClient(std::move(base_url), std::move(token), insecure, cert_pem);
  };
  f.api = [env] { return NewAPIClient(env); };
  return f;
}

}  // namespace objectstore::clients
