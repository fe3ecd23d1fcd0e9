#include "objectstore/clients/ose_client.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/json_decode.h"
#include "base/text_format.h"
#include "http/pem.h"
#include "http/status.h"
#include "http/url.h"

namespace objectstore::clients {
namespace {

constexpr std::string_view kProjectContextHeader = "X-ZORVIK-NIMBAR-PROJECT-CONTEXT";

// What came back of one exchange. A transport failure after the body began
// is a failure to read the body, not of the request.
struct Reply {
  http::Response response;
  // Set only when at least one chunk arrived; `response` then holds the head and the part of the
  // body received so far.
  std::optional<base::Error> read_error;
};

// An error result means that no chunk arrived. Once one has, the result is a Reply even on
// failure, so callers must look at read_error before they use the body.
base::Result<Reply> Exchange(const http::Request& request) {
  Reply reply;
  bool body_started = false;
  base::Result<http::Response> sent =
      http::SendStreaming(request, [&](const http::Response& head, std::string_view chunk) {
        // The head is copied with the first chunk because a failed exchange returns only an error,
        // and the status and headers would otherwise be lost with it.
        if (!body_started) {
          reply.response.status = head.status;
          reply.response.reason = head.reason;
          reply.response.headers = head.headers;
          body_started = true;
        }
        reply.response.body.append(chunk);
        return true;
      });
  if (!sent.ok()) {
    if (!body_started) return sent.error();
    reply.read_error = sent.error();
    return reply;
  }
  // The body was gathered in `reply`, so it is set aside before the assignment below overwrites
  // the whole response, then put back. A reply without a body, such as a 204, takes its head from
  // `sent` and ends with an empty body.
  std::string body = std::move(reply.response.body);
  reply.response = std::move(sent).value();
  reply.response.body = std::move(body);
  return reply;
}

}  // namespace

base::Result<OSEClient> NewOSEClient(std::string base_url, std::string token, bool insecure,
                                     std::string_view cert_pem,
                                     std::chrono::milliseconds exchange_timeout) {
  OSEClient client;
  client.tls_.insecure = insecure;
  if (!cert_pem.empty()) {
    client.tls_.ca_pem = http::PemCertificates(cert_pem);
    // Text without a usable certificate has to stop here, since an empty ca_pem also stands for
    // "no certificate given" and would silently select the system roots.
    if (client.tls_.ca_pem.empty()) {
      return base::Error(
          "failed to parse certificate PEM: provided certificate string is malformed or empty");
    }
  }
  // The adapter gets the bearer token with every request, so it is only
  // reached over TLS, whatever endpoint the server reports. A base URL that
  // does not parse is left to the request, which reports it.
  if (base::Result<http::Url> parsed = http::ParseUrl(base_url);
      parsed.ok() && parsed->scheme != "https") {
    return base::Errorf("OSE adapter endpoint {} does not use https",
                        base::Quote(http::RedactUrl(base_url)));
  }
  client.base_url_ = std::move(base_url);
  client.token_ = std::move(token);
  client.timeout_ = exchange_timeout;
  return client;
}

base::Status OSEClient::DoRequest(
    std::string_view method, std::string_view path, std::string_view project_context,
    const base::Json* body, const std::function<base::Status(const base::Json&)>* decode) const {
  http::Request request;
  if (body != nullptr) {
    base::Result<std::string> encoded = base::TryEncodeCompact(*body);
    if (!encoded.ok()) return encoded.error().Wrap("failed to marshal request body");
    request.body = std::move(encoded).value();
  }
  request.method = std::string(method);
  request.url = base_url_ + std::string(path);
  if (base::Result<http::Url> parsed = http::ParseUrl(request.url); !parsed.ok()) {
    return parsed.error().Wrap("failed to build request");
  }
  request.headers.push_back({"Content-Type", "application/json"});
  request.headers.push_back({"Accept", "application/json"});
  if (!project_context.empty()) {
    request.headers.push_back({std::string(kProjectContextHeader), std::string(project_context)});
  }
  if (!token_.empty()) request.headers.push_back({"Authorization", "Bearer " + token_});
  request.tls = tls_;
  // As any HTTPS client asks by default; every bound counts decoded bytes.
  request.accept_gzip = true;
  request.timeout = timeout_;
  // The one bound covers the connection phase as well: no limits of its own.
  request.connect_timeout = std::chrono::milliseconds(0);
  request.tls_handshake_timeout = std::chrono::milliseconds(0);
  request.max_redirects = 10;
  request.proxy_mode = http::ProxyMode::kNone;
  request.version = http::HttpVersion::kHttp11;

  base::Result<Reply> reply = Exchange(request);
  if (!reply.ok()) return reply.error().Wrap("request failed");
  if (const std::optional<base::Error>& read_error = reply->read_error; read_error) {
    return read_error->Wrap("failed to read response body");
  }
  const http::Response& response = reply->response;
  if (response.status == 200 || response.status == 202 || response.status == 204) {
    if (decode == nullptr) return base::Ok();
    base::Result<base::Json> json = base::ParseJson(response.body);
    if (!json.ok()) return json.error().Wrap("failed to parse response");
    if (base::Status st = (*decode)(*json); !st.ok())
      return st.error().Wrap("failed to parse response");
    return base::Ok();
  }
  return base::Errorf("OSE adapter returned {}: {}",
                      http::StatusText(response.status, response.reason),
                      http::ShownErrorBody(response.body));
}

base::Result<CurrentUser> OSEClient::GetCurrentUser(std::string_view project_context) const {
  CurrentUser user;
  // The callback holds `user` by reference, which is sound because DoRequest calls it before
  // returning. On an error the local record is dropped, so a partly filled one never reaches the
  // caller.
  std::function<base::Status(const base::Json&)> decode = [&](const base::Json& j) {
    return DecodeCurrentUser(j, user);
  };
  if (base::Status st =
          DoRequest("GET", "/api/v1/core/current-user", project_context, nullptr, &decode);
      !st.ok()) {
    return st.error();
  }
  return user;
}

base::Result<TenantPage> OSEClient::ListTenants() const {
  TenantPage page;
  std::function<base::Status(const base::Json&)> decode = [&](const base::Json& j) {
    return DecodeTenantPage(j, page);
  };
  // The context header carries "*" here, where ListCredentials names a single tenant.
  if (base::Status st = DoRequest("GET", "/api/v1/core/projects", "*", nullptr, &decode);
      !st.ok()) {
    return st.error();
  }
  return page;
}

base::Result<S3CredentialPage> OSEClient::ListCredentials(std::string_view tenant_id,
                                                          std::string_view user_id) const {
  S3CredentialPage page;
  std::function<base::Status(const base::Json&)> decode = [&](const base::Json& j) {
    return DecodeS3CredentialPage(j, page);
  };
  std::string path = "/api/v1/core/projects/" +
                     http::PercentEncode(tenant_id, http::EncodeRule::kPathSegment) + "/users/" +
                     http::PercentEncode(user_id, http::EncodeRule::kPathSegment) + "/credentials";
  if (base::Status st = DoRequest("GET", path, tenant_id, nullptr, &decode); !st.ok()) {
    return st.error();
  }
  return page;
}

}  // namespace objectstore::clients
