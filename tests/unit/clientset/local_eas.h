// A scripted extension API server on loopback (real HTTPS, certificates from
// the shared test PKI) and a kubeconfig naming it, with KUBECONFIG pointed at
// that file for the lifetime of the object.
#ifndef OBJECTSTORE_TESTS_UNIT_CLIENTSET_LOCAL_EAS_H_
#define OBJECTSTORE_TESTS_UNIT_CLIENTSET_LOCAL_EAS_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/https_server.h"
#include "support/kubeconfig_files.h"

namespace testsupport {

inline constexpr char kEasToken[] = "tok-9f8e7d";

class LocalEas {
 public:
  /// Starts the server; check ok() (the reason is in error()).
  LocalEas() {
    const TestPki* pki = SharedTestPki(&error_);
    if (pki == nullptr) return;
    server_ = HttpsServer::Start({pki->server_cert_pem, pki->server_key_pem, ""}, &error_);
    if (!server_) return;
    const std::string ca = dir_.Write("ca.pem", pki->ca_pem);
    kubeconfig_ = dir_.Write("config", KubeconfigBuilder(server_->url())
                                           .Names("eas", "alice", "main")
                                           .ClusterField("certificate-authority", ca)
                                           .Token(kEasToken)
                                           .Yaml());
    env_ = std::make_unique<ScopedEnv>("KUBECONFIG", kubeconfig_.c_str());
  }

  bool ok() const { return server_ != nullptr; }
  const std::string& error() const { return error_; }
  HttpsServer& server() { return *server_; }
  const std::string& kubeconfig() const { return kubeconfig_; }

 private:
  std::string error_;
  TempDir dir_;
  std::unique_ptr<HttpsServer> server_;
  std::string kubeconfig_;
  std::unique_ptr<ScopedEnv> env_;
};

inline Reply MakeReply(int status, std::string body,
                       std::string content_type = "application/json") {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}

/// The body of a Kubernetes Status refusal.
inline std::string StatusBody(int code, const std::string& reason, const std::string& message) {
  return "{\"kind\":\"Status\",\"apiVersion\":\"v1\",\"metadata\":{},\"status\":\"Failure\","
         "\"message\":\"" +
         message + "\",\"reason\":\"" + reason + "\",\"code\":" + std::to_string(code) + "}";
}

}  // namespace testsupport

#endif  // OBJECTSTORE_TESTS_UNIT_CLIENTSET_LOCAL_EAS_H_
