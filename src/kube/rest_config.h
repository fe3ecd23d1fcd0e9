#ifndef OBJECTSTORE_KUBE_REST_CONFIG_H_
#define OBJECTSTORE_KUBE_REST_CONFIG_H_

// The REST configuration a kubeconfig context (or the pod's in-cluster
// account) yields: where the server is, how to trust it and who we are.
// File contents (token file, CA and client certificate files) are read when
// the configuration is built; a credential plugin is only recorded here and
// runs when a Transport is built from the configuration.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/env.h"
#include "base/error.h"
#include "kube/kubeconfig.h"
#include "kube/rest_rate_limiter.h"

namespace kube {

struct TlsConfig {
  std::string ca_pem;    ///< trusted roots; empty: the system's
  std::string cert_pem;  ///< client certificate
  std::string key_pem;   ///< client key
  bool insecure = false;
  std::string server_name;
};

/// A credential plugin with what it needs to run.
struct ExecProvider {
  ExecConfig config;
  std::string user;  ///< the kubeconfig user it belongs to, for messages
  /// spec.cluster of KUBERNETES_EXEC_INFO when provideClusterInfo is set.
  Cluster cluster;
};

/// Times a request may be sent again (so 11 attempts in all), as Kubernetes
/// clients have it: enough to ride out a server's short overload, and with
/// each wait bounded, still an end within minutes.
inline constexpr int kDefaultMaxRetries = 10;

struct RestConfig {
  /// Server URL, any path prefix included ("https://h:6443/prefix").
  std::string host;
  /// The static token: the user's token or the trimmed content of its token
  /// file. Never a plugin's token.
  std::string bearer_token;
  std::string bearer_token_file;
  std::string username;
  std::string password;
  TlsConfig tls;
  std::optional<ExecProvider> exec;
  std::string proxy_url;
  std::string user_agent;
  double qps = 0;
  int burst = 0;
  /// Shared limiter; when unset, clients build their own from qps/burst.
  std::shared_ptr<TokenBucket> rate_limiter;
  /// Time source of the limiter a client builds and of its retry pauses;
  /// unset: the steady clock.
  std::shared_ptr<const base::Clock> clock;
  /// Bound on each whole request; 0 = none.
  std::chrono::milliseconds timeout{0};
  /// Retries of one request (after a Retry-After reply, or a GET's reset
  /// connection); 0: every request is sent once.
  int max_retries = kDefaultMaxRetries;
};

/// Where the loaders look; tests point them elsewhere.
struct LoadEnvironment {
  base::EnvLookup env = base::ProcessEnv;
  /// Folder of the pod's service-account token and ca.crt.
  std::string service_account_dir = "/var/run/secrets/kubernetes.io/serviceaccount";
};

/// The configuration of the current context of a merged kubeconfig.
/// Validation failures read "invalid configuration: <reason>" (several:
/// "invalid configuration: [<a>, <b>]").
base::Result<RestConfig> RestConfigFromKubeconfig(const Config& config);

/// Default loading rules; when they yield the empty configuration and the
/// process runs in a pod, the in-cluster configuration.
base::Result<RestConfig> LoadDefaultRestConfig(const LoadEnvironment& where = {});

/// Only the given file, its current context; no in-cluster fallback.
base::Result<RestConfig> LoadRestConfigFromFile(const std::string& path);

/// The pod's configuration: https://$KUBERNETES_SERVICE_HOST:$KUBERNETES_SERVICE_PORT
/// with the service account's token and, when it parses, its CA.
base::Result<RestConfig> InClusterRestConfig(const LoadEnvironment& where = {});

/// The text of the empty-configuration error, without "invalid configuration: ".
inline constexpr const char* kEmptyConfigMessage =
    "no configuration has been provided, try setting KUBERNETES_MASTER environment variable";

}  // namespace kube

#endif  // OBJECTSTORE_KUBE_REST_CONFIG_H_
