// Scratch folders and files for kubeconfig tests: a fresh folder under
// $TMPDIR per test, removed with everything in it afterwards.
#ifndef OBJECTSTORE_TESTS_SUPPORT_KUBECONFIG_FILES_H_
#define OBJECTSTORE_TESTS_SUPPORT_KUBECONFIG_FILES_H_

#include <string>
#include <utility>
#include <vector>

#include "support/scoped_env.h"  // ScopedEnv, used with these files

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// Writes `content` to path()/relative (creating folders); returns the
  /// full path. `mode` is applied when not 0 (0755 for scripts).
  std::string Write(const std::string& relative, const std::string& content, int mode = 0) const;

 private:
  std::string path_;
};

/// A kubeconfig of one cluster, one user and a current context joining
/// them, as YAML. Field values are written as given (a YAML scalar or flow
/// collection), so a test can also write one that is wrong on purpose.
class KubeconfigBuilder {
 public:
  explicit KubeconfigBuilder(std::string server);
  /// Names of the cluster, user and context ("cluster", "user", "main").
  KubeconfigBuilder& Names(std::string cluster, std::string user, std::string context);
  KubeconfigBuilder& ClusterField(std::string key, std::string value);
  KubeconfigBuilder& UserField(std::string key, std::string value);
  /// certificate-authority-data: `bytes` in base64 (a PEM, or anything else).
  KubeconfigBuilder& CaData(const std::string& bytes);
  KubeconfigBuilder& Token(std::string token) { return UserField("token", std::move(token)); }
  std::string Yaml() const;

 private:
  std::string server_;
  std::string cluster_ = "cluster", user_ = "user", context_ = "main";
  std::vector<std::pair<std::string, std::string>> cluster_fields_;
  std::vector<std::pair<std::string, std::string>> user_fields_;
};

/// `bytes` in base64, as a kubeconfig's *-data fields hold them.
std::string Base64(const std::string& bytes);

/// A kubeconfig as tools write them for many clusters: `count` clusters
/// (cluster-N at https://cN.example:6443, each with `ca_data`), users (user-N
/// with `cert_data` and `key_data`) and contexts (ctx-N joining them), in
/// block form. The data fields are written as given (base64).
std::string ManyClustersKubeconfig(int count, const std::string& ca_data,
                                   const std::string& cert_data, const std::string& key_data,
                                   const std::string& current_context);

}  // namespace testsupport

#endif  // OBJECTSTORE_TESTS_SUPPORT_KUBECONFIG_FILES_H_
