#include "objectstore/clients/factory.h"

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kube/kubeconfig.h"
#include "kube/rest_config.h"

namespace objectstore::clients {
namespace {

// What a loaded configuration was read from: the kubeconfig files with the
// identity of each (a file rewritten since is read again), and the variables
// that choose the in-cluster configuration.
struct ConfigSource {
  std::vector<std::string> paths;
  std::vector<std::vector<long long>> files;
  std::string service_host;
  std::string service_port;

  bool operator==(const ConfigSource&) const = default;
};

ConfigSource SourceOf(const base::EnvLookup& env) {
  ConfigSource source;
  source.paths = kube::DefaultKubeconfigPaths(env);
  for (const std::string& path : source.paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      source.files.push_back({});
      continue;
    }
    source.files.push_back({static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino),
                            static_cast<long long>(st.st_size),
                            static_cast<long long>(st.st_mtim.tv_sec),
                            static_cast<long long>(st.st_mtim.tv_nsec)});
  }
  source.service_host = env("KUBERNETES_SERVICE_HOST");
  source.service_port = env("KUBERNETES_SERVICE_PORT");
  return source;
}

struct LoadedConfig {
  ConfigSource source;
  base::Result<kube::RestConfig> config;
};

}  // namespace

ClientFactory ClientFactoryFromEnv(const base::EnvLookup& env) {
  ClientFactory f;
  // A command's compatibility check and the command itself each build a
  // client: the kubeconfig is read and parsed once for both.
  auto loaded = std::make_shared<std::optional<LoadedConfig>>();
  auto load = [env, loaded]() -> const base::Result<kube::RestConfig>& {
    ConfigSource source = SourceOf(env);
    if (!loaded->has_value() || (*loaded)->source != source) {
      kube::LoadEnvironment where;
      where.env = env;
      loaded->emplace(LoadedConfig{std::move(source), kube::LoadDefaultRestConfig(where)});
    }
    return (*loaded)->config;
  };
  f.eas = [load] { return EASClient::FromConfig(load()); };
  f.tailored_eas = [load](const ConfigTailor& tailor) -> base::Result<EASClient> {
    base::Result<kube::RestConfig> config = load();
    if (config.ok() && tailor) {
      if (base::Status st = tailor(*config); !st.ok()) return st.error();
    }
    return EASClient::FromConfig(config);
  };
  f.ose = [](std::string base_url, std::string token, bool insecure, std::string_view cert_pem) {
    return NewOSEClient(std::move(base_url), std::move(token), insecure, cert_pem);
  };
  f.api = [env] { return NewAPIClient(env); };
  return f;
}

}  // namespace objectstore::clients
