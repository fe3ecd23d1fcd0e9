#ifndef OBJECTSTORE_KUBE_REST_TRANSPORT_H_
#define OBJECTSTORE_KUBE_REST_TRANSPORT_H_

// What a RestConfig means for each HTTP request: TLS trust and client
// certificate, credentials and proxy. Built once per client; a credential
// plugin runs for the first client of a run, and its token or certificate
// serves every client of that run (it is not refreshed).

#include <string>

#include "base/error.h"
#include "http/http.h"
#include "kube/rest_config.h"

namespace kube {

class Transport {
 public:
  /// Checks the TLS settings ("specifying a root certificates file with the
  /// insecure flag is not allowed", "unable to load root certificates:
  /// unable to parse bytes as PEM block") and runs the credential plugin when
  /// the configuration has one.
  static base::Result<Transport> New(const RestConfig& config);

  /// Sets TLS, proxy, compression and credentials on the request. Credentials and client
  /// certificates are only added for https URLs.
  void Apply(http::Request& request) const;

  /// Token the requests carry (static or from the plugin); "" when none.
  const std::string& bearer_token() const { return bearer_token_; }

 private:
  http::TlsSettings tls_;
  std::string bearer_token_;
  std::string basic_auth_;  // "user:password" base64, when configured
  std::string proxy_url_;
  bool accept_gzip_ = true;
};

}  // namespace kube

#endif  // OBJECTSTORE_KUBE_REST_TRANSPORT_H_
