#ifndef OBJECTSTORE_OBJECTSTORE_CLIENTS_API_CLIENT_H_
#define OBJECTSTORE_OBJECTSTORE_CLIENTS_API_CLIENT_H_

// Client of the cloud server's extension REST API: one request per call to
// port 443 of the kubeconfig server's host, with the kubeconfig's token and
// TLS settings; for dry runs, the equivalent curl command instead.

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/env.h"
#include "base/error.h"
#include "base/json.h"
#include "http/http.h"
#include "kube/rest_config.h"
#include "kube/rest_transport.h"

namespace objectstore::clients {

/// Printed in curl commands in place of the bearer token.
inline constexpr std::string_view kTokenMask = "<redacted>";

/// Bound on each whole exchange with the cloud API.
inline constexpr std::chrono::milliseconds kAPIExchangeTimeout = std::chrono::seconds(60);

struct RequestOptions {
  /// API version of the media type "application/json;version=<v>" sent as
  /// Content-Type and Accept; empty: neither header.
  std::string version;
  /// Empty: the tenant-context header is not sent.
  std::string tenant_context;
  /// Empty: the project-context header is not sent.
  std::string project_context;
  /// Sent as its compact JSON; absent: no body.
  std::optional<base::Json> payload;
};

class APIClient {
 public:
  /// The loaded kubeconfig context.
  const kube::RestConfig& config() const { return config_; }
  /// Host name of the configured server: no scheme, no port, an IPv6
  /// address without brackets.
  const std::string& host() const { return host_; }

  /// Sends one request to https://<host><path> (port 443 whatever the
  /// kubeconfig says) and returns the body of a 2xx reply. Other statuses:
  /// "api error (status <code>): <body>"; transport errors as they come. A
  /// 2xx reply cut short is the transport's error, for a request other than
  /// GET wrapped as "the server accepted the request (status <code>) but its
  /// reply was cut short"; a refusal cut short is the api error with what
  /// came of its body.
  base::Result<std::string> DoRequest(std::string_view method, std::string_view path,
                                      const RequestOptions& options) const;

  /// The curl command equivalent to DoRequest, the token masked, ending in a
  /// line break and an empty line.
  std::string CurlCommand(std::string_view method, std::string_view path,
                          const RequestOptions& options) const;
  /// Writes CurlCommand to `out`.
  void PrintCurl(std::ostream& out, std::string_view method, std::string_view path,
                 const RequestOptions& options) const;

 private:
  friend base::Result<APIClient> NewAPIClient(const base::EnvLookup& env);
  APIClient(kube::RestConfig config, std::string host, kube::Transport transport)
      : config_(std::move(config)), host_(std::move(host)), transport_(std::move(transport)) {}

  /// "https://<host><path>", an IPv6 host in brackets.
  std::string Url(std::string_view path) const;
  /// The headers a request with `options` carries, in the order sent;
  /// the token in full (CurlCommand masks it).
  std::vector<http::Header> RequestHeaders(const RequestOptions& options) const;

  kube::RestConfig config_;
  std::string host_;
  kube::Transport transport_;
};

/// A client from the current context of $HOME/.kube/config only (.kube/config
/// under the working directory when HOME is empty). Errors: "error loading
/// kubeconfig: <cause>", "error parsing host: <cause>", or the transport's
/// own (TLS material, credential plugin).
base::Result<APIClient> NewAPIClient(const base::EnvLookup& env = base::ProcessEnv);

/// Writes a reply body for the terminal: re-indented by two spaces with
/// members sorted by key and numbers in their double form when it is JSON,
/// else as received with control characters other than line feed and tab
/// escaped (base::EscapeTerminalText); a line break follows either way. The
/// indented text goes out as it is made: for a deeply nested body it is far
/// larger than the body.
void WriteReplyBody(std::ostream& out, std::string_view body);

}  // namespace objectstore::clients

#endif  // OBJECTSTORE_OBJECTSTORE_CLIENTS_API_CLIENT_H_
