/*
 * Produces kubeconfig texts and puts test files into a temporary folder that lives as long as its
 * TempDir. KubeconfigBuilder collects names and extra fields through chained calls, and Yaml()
 * renders them as a config with one cluster, user and context; ManyClustersKubeconfig generates
 * large ones. Values are pasted in without quoting or escaping, so callers must pass text that is
 * already valid YAML.
 */
#include "support/kubeconfig_files.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace testsupport {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/os-test-XXXXXX";
  char* made = ::mkdtemp(tmpl.data());
  // An empty path_ marks failure, and the destructor then removes nothing.
  path_ = made != nullptr ? made : "";
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& relative, const std::string& content,
                           int mode) const {
  // An absolute `relative` would replace the folder altogether, as operator/ of
  // std::filesystem::path does.
  std::filesystem::path full = std::filesystem::path(path_) / relative;
  std::error_code ec;
  std::filesystem::create_directories(full.parent_path(), ec);
  // The temporary stream closes at the end of this statement, so the content is written out before
  // the mode changes and before the caller gets the path.
  std::ofstream(full, std::ios::binary | std::ios::trunc) << content;
  // Mode 0 keeps the default permissions. Setting the mode after the write allows read-only ones
  // such as 0400.
  if (mode != 0) ::chmod(full.c_str(), static_cast<mode_t>(mode));
  return full.string();
}

KubeconfigBuilder::KubeconfigBuilder(std::string server) : server_(std::move(server)) {}

KubeconfigBuilder& KubeconfigBuilder::Names(std::string cluster, std::string user,
                                            std::string context) {
  cluster_ = std::move(cluster);
  user_ = std::move(user);
  context_ = std::move(context);
  return *this;
}

KubeconfigBuilder& KubeconfigBuilder::ClusterField(std::string key, std::string value) {
  cluster_fields_.emplace_back(std::move(key), std::move(value));
  return *this;
}

KubeconfigBuilder& KubeconfigBuilder::UserField(std::string key, std::string value) {
  user_fields_.emplace_back(std::move(key), std::move(value));
  return *this;
}

std::string Base64(const std::string& bytes) {
  // Four characters per started group of three bytes, plus the NUL that EVP_EncodeBlock appends: 4
  // bytes need 8 + 1. The returned length leaves out the NUL, so the resize drops it.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// Entry i ties ctx-i to cluster-i and user-i, and all entries share the same certificates and key.
// The data arguments go in as given, so they must be Base64 already, unlike the argument of
// CaData. current_context is not checked against the generated names.
std::string ManyClustersKubeconfig(int count, const std::string& ca_data,
                                   const std::string& cert_data, const std::string& key_data,
                                   const std::string& current_context) {
  std::string text =
      "apiVersion: v1\nkind: Config\ncurrent-context: " + current_context + "\nclusters:\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    text += "- cluster:\n    certificate-authority-data: " + ca_data + "\n    server: https://c" +
            n + ".example:6443\n  name: cluster-" + n + "\n";
  }
  text += "contexts:\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    text += "- context:\n    cluster: cluster-" + n + "\n    namespace: team-" + n +
            "\n    user: user-" + n + "\n  name: ctx-" + n + "\n";
  }
  text += "users:\n";
  for (int i = 0; i < count; ++i) {
    text += "- name: user-" + std::to_string(i) +
            "\n  user:\n    client-certificate-data: " + cert_data +
            "\n    client-key-data: " + key_data + "\n";
  }
  return text;
}

KubeconfigBuilder& KubeconfigBuilder::CaData(const std::string& bytes) {
  return ClusterField("certificate-authority-data", Base64(bytes));
}

std::string KubeconfigBuilder::Yaml() const {
  std::string out = "apiVersion: v1\nkind: Config\ncurrent-context: " + context_ + "\n";
  out += "clusters:\n- name: " + cluster_ + "\n  cluster:\n    server: " + server_ + "\n";
  // Four spaces make the extra fields siblings of server, in the order they were added.
  for (const auto& [k, v] : cluster_fields_) out += "    " + k + ": " + v + "\n";
  out += "users:\n- name: " + user_ + "\n";
  if (user_fields_.empty()) {
    // A bare "user:" would be null in YAML rather than an empty mapping.
    out += "  user: {}\n";
  } else {
    out += "  user:\n";
    for (const auto& [k, v] : user_fields_) out += "    " + k + ": " + v + "\n";
  }
  out += "contexts:\n- name: " + context_ + "\n  context:\n    cluster: " + cluster_ +
         "\n    user: " + user_ + "\n";
  return out;
}

}  // namespace testsupport
