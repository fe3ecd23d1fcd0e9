#include "kube/rest_transport.h"

#include "base/base64.h"
#include "http/pem.h"
#include "kube/exec_credential.h"
#include "kube/kubeconfig.h"

namespace kube {

base::Result<Transport> Transport::New(const RestConfig& config) {
  Transport t;
  if (!config.tls.ca_pem.empty() && config.tls.insecure) {
    return base::Error("specifying a root certificates file with the insecure flag is not allowed");
  }
  if (!config.tls.ca_pem.empty() && http::CountPemCertificates(config.tls.ca_pem) == 0) {
    return base::Error("unable to load root certificates: unable to parse bytes as PEM block");
  }
  t.tls_.ca_pem = config.tls.ca_pem;
  t.tls_.cert_pem = config.tls.cert_pem;
  t.tls_.key_pem = config.tls.key_pem;
  t.tls_.insecure = config.tls.insecure;
  t.tls_.server_name = config.tls.server_name;
  t.bearer_token_ = config.bearer_token;
  if (!config.username.empty() || !config.password.empty()) {
    t.basic_auth_ = base::EncodeBase64(config.username + ":" + config.password);
  }
  t.proxy_url_ = config.proxy_url;
  // The token is sent as a header value, where a line break would end the
  // header and start another; the value itself is never shown.
  if (t.bearer_token_.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return base::Error("invalid bearer token in the kubeconfig: it contains CR, LF or NUL");
  }
  if (config.exec) {
    // A client with an overall bound (name completion) bounds its plugin too.
    base::Result<ExecCredential> cred = RunExecProvider(*config.exec, config.timeout);
    if (!cred.ok()) return cred.error();
    if (!cred->token.empty()) t.bearer_token_ = cred->token;
    if (!cred->cert_pem.empty()) {
      t.tls_.cert_pem = cred->cert_pem;
      t.tls_.key_pem = cred->key_pem;
    }
  }
  // Refused here, before any connection, rather than when the TLS library
  // would ask for the passphrase in the middle of a request.
  if (!t.tls_.key_pem.empty() && http::IsEncryptedPemKey(t.tls_.key_pem)) {
    return base::Error(std::string(http::kEncryptedKeyError));
  }
  return t;
}

void Transport::Apply(http::Request& request) const {
  if (!proxy_url_.empty()) {
    request.proxy_mode = http::ProxyMode::kExplicit;
    request.proxy_url = proxy_url_;
  } else {
    request.proxy_mode = http::ProxyMode::kEnvironment;
  }
  if (request.url.rfind("https://", 0) != 0) return;
  request.tls = tls_;
  if (!bearer_token_.empty()) {
    request.headers.push_back({"Authorization", "Bearer " + bearer_token_});
  } else if (!basic_auth_.empty()) {
    request.headers.push_back({"Authorization", "Basic " + basic_auth_});
  }
}

}  // namespace kube
