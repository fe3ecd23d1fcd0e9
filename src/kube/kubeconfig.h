#ifndef OBJECTSTORE_KUBE_KUBECONFIG_H_
#define OBJECTSTORE_KUBE_KUBECONFIG_H_

// Kubeconfig files: reading one, merging several by the conventions of
// Kubernetes clients (the first file to define a name supplies its whole
// entry; the first non-empty current-context wins), and the default search
// list. Relative paths are made absolute against the folder of the file that
// holds them, so a merged Config no longer depends on where its parts lived.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/error.h"

namespace kube {

struct ExecEnvVar {
  std::string name;
  std::string value;
};

/// A credential plugin (users[].user.exec).
struct ExecConfig {
  std::string command;
  std::vector<std::string> args;
  std::vector<ExecEnvVar> env;
  std::string api_version;
  std::string install_hint;
  bool provide_cluster_info = false;
  /// "Never", "IfAvailable", "Always"; v1beta1 defaults to "IfAvailable".
  std::string interactive_mode;
};

struct Cluster {
  std::string server;
  std::string tls_server_name;
  bool insecure_skip_tls_verify = false;
  std::string certificate_authority;       ///< file path
  std::string certificate_authority_data;  ///< decoded bytes (PEM text)
  std::string proxy_url;
  bool disable_compression = false;
  /// Compact JSON of extensions["client.authentication.k8s.io/exec"], if any:
  /// handed to exec plugins as spec.cluster.config.
  std::string exec_extension_json;

  bool operator==(const Cluster&) const = default;
};

struct AuthInfo {
  std::string client_certificate;       ///< file path
  std::string client_certificate_data;  ///< decoded bytes
  std::string client_key;               ///< file path
  std::string client_key_data;          ///< decoded bytes
  std::string token;
  std::string token_file;
  std::string username;
  std::string password;
  std::optional<ExecConfig> exec;
  /// Name of the auth-provider entry, when one is configured (not supported).
  std::optional<std::string> auth_provider;
};

struct Context {
  std::string cluster;
  std::string user;
  std::string namespace_name;
};

struct Config {
  std::string current_context;
  std::map<std::string, Cluster> clusters;
  std::map<std::string, AuthInfo> users;
  std::map<std::string, Context> contexts;
};

/// Parses kubeconfig text. `dir` is the folder relative paths resolve
/// against. Errors are the bare reason (no file name).
base::Result<Config> ParseKubeconfig(const std::string& text, const std::string& dir);

/// Reads and merges the files in order. Missing files are skipped; any other
/// failure reads `error loading config file "<name>": <reason>`.
base::Result<Config> LoadKubeconfigFiles(const std::vector<std::string>& paths);

/// Reads exactly one file; a missing file is an error
/// ("stat <path>: no such file or directory").
base::Result<Config> LoadKubeconfigFile(const std::string& path);

/// The default list: KUBECONFIG split on ":" (empty entries dropped, repeats
/// read once) when set and non-empty, else $HOME/.kube/config
/// (.kube/config under the working directory when HOME is empty).
std::vector<std::string> DefaultKubeconfigPaths(const base::EnvLookup& env = base::ProcessEnv);

/// $HOME/.kube/config, or .kube/config under the working directory when
/// HOME is empty.
std::string HomeKubeconfigPath(const base::EnvLookup& env = base::ProcessEnv);

/// A kubeconfig is kilobytes: 200 clusters, users and contexts with their
/// certificate data in the file take about 1.1 MB, so 16 MiB holds some
/// 3,000 of them. Past it the file is refused before it is parsed, which
/// also bounds what its scalars cost (the nodes have a bound of their own).
inline constexpr size_t kMaxKubeconfigBytes = size_t{16} << 20;

/// Token, certificate and key files named by a kubeconfig (and the
/// in-cluster token and CA) are a few KiB; the largest real one is a CA
/// bundle such as the system's own (about 220 KiB for some 140 roots).
inline constexpr size_t kMaxCredentialFileBytes = size_t{1} << 20;

/// A credential file named by a kubeconfig (token, CA, client certificate
/// or key), whole, at most kMaxCredentialFileBytes, with the OS's reason on
/// failure in the platform's words: "open <path>: no such file or
/// directory", "read <path>: is a directory", "read <path>: file is larger
/// than 1 MiB".
base::Result<std::string> ReadKubeFile(const std::string& path);

}  // namespace kube

#endif  // OBJECTSTORE_KUBE_KUBECONFIG_H_
