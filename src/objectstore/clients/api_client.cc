#include "objectstore/clients/api_client.h"

#include <algorithm>
#include <utility>

#include "base/strings.h"
#include "base/text_format.h"
#include "http/http.h"
#include "http/url.h"
#include "kube/kubeconfig.h"

namespace objectstore::clients {
namespace {

constexpr std::string_view kTenantContextHeader = "X-ZORVIK-NIMBAR-TENANT-CONTEXT";
constexpr std::string_view kProjectContextHeader = "X-ZORVIK-NIMBAR-PROJECT-CONTEXT";

bool IsSuccess(int status) { return status >= 200 && status <= 299; }

std::string MediaType(const std::string& version) { return "application/json;version=" + version; }

// The host of an absolute URL that parsed, in the letter case it was
// written in; an IPv6 address without brackets.
std::string HostAsWritten(std::string_view url, const http::Url& parsed) {
  size_t start = url.find("://");
  if (start == std::string_view::npos) return parsed.host;
  std::string_view authority = url.substr(start + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  if (host.starts_with("[")) {
    host = host.substr(1, host.find(']') == std::string_view::npos ? 0 : host.find(']') - 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  if (!base::EqualFold(host, parsed.host)) return parsed.host;
  return std::string(host);
}

}  // namespace

base::Result<APIClient> NewAPIClient(const base::EnvLookup& env) {
  base::Result<kube::RestConfig> config =
      kube::LoadRestConfigFromFile(kube::HomeKubeconfigPath(env));
  if (!config.ok()) return config.error().Wrap("error loading kubeconfig");
  base::Result<http::Url> url = http::ParseUrl(config->host);
  if (!url.ok()) return url.error().Wrap("error parsing host");
  base::Result<kube::Transport> transport = kube::Transport::New(*config);
  if (!transport.ok()) return transport.error();
  std::string host = HostAsWritten(config->host, *url);
  return APIClient(std::move(config).value(), std::move(host), std::move(transport).value());
}

std::string APIClient::Url(std::string_view path) const {
  std::string host = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
  return "https://" + host + std::string(path);
}

std::vector<http::Header> APIClient::RequestHeaders(const RequestOptions& options) const {
  std::vector<http::Header> headers;
  if (!options.version.empty()) {
    headers.push_back({"Content-Type", MediaType(options.version)});
    headers.push_back({"Accept", MediaType(options.version)});
  }
  if (!config_.bearer_token.empty()) {
    headers.push_back({"Authorization", "Bearer " + config_.bearer_token});
  }
  if (!options.tenant_context.empty()) {
    headers.push_back({std::string(kTenantContextHeader), options.tenant_context});
  }
  if (!options.project_context.empty()) {
    headers.push_back({std::string(kProjectContextHeader), options.project_context});
  }
  return headers;
}

base::Result<std::string> APIClient::DoRequest(std::string_view method, std::string_view path,
                                               const RequestOptions& options) const {
  http::Request request;
  if (options.payload) {
    base::Result<std::string> encoded = base::TryEncodeCompact(*options.payload);
    if (!encoded.ok()) return encoded.error().Wrap("marshal payload failed");
    request.body = std::move(encoded).value();
  }
  request.method = std::string(method);
  request.url = Url(path);
  request.headers = RequestHeaders(options);
  // The transport adds TLS, proxy and its own credentials; a token set
  // above stays the only Authorization header.
  const bool has_authorization = !config_.bearer_token.empty();
  const size_t own_headers = request.headers.size();
  transport_.Apply(request);
  if (has_authorization) {
    auto first_added = request.headers.begin() + static_cast<std::ptrdiff_t>(own_headers);
    request.headers.erase(std::remove_if(first_added, request.headers.end(),
                                         [](const http::Header& h) {
                                           return base::EqualFold(h.name, "Authorization");
                                         }),
                          request.headers.end());
  }
  request.timeout = kAPIExchangeTimeout;

  // A reply that breaks off is an error, never a value: what came may be
  // a cut-off setting. Only its status tells how it ended on the server:
  // a request other than a read that was answered 2xx took effect there,
  // and the error says so, so the user does not send it again blindly. A
  // refusal stays the api error: its status says all, the body only
  // explains it, and what came of it is shown.
  http::Response head;
  std::string body;
  bool body_started = false;
  base::Result<http::Response> sent =
      http::SendStreaming(request, [&](const http::Response& h, std::string_view chunk) {
        if (!body_started) {
          head.status = h.status;
          body_started = true;
        }
        body.append(chunk);
        return true;
      });
  int status = 0;
  if (sent.ok()) {
    status = sent->status;
  } else if (!body_started || sent.error().kind() == base::ErrorKind::kBodyTooLarge) {
    return sent.error();
  } else if (IsSuccess(head.status)) {
    if (request.method == "GET" || request.method == "HEAD") return sent.error();
    return sent.error().Wrap(fmt::format(
        "the server accepted the request (status {}) but its reply was cut short", head.status));
  } else {
    status = head.status;
  }
  if (IsSuccess(status)) return body;
  return base::Errorf("api error (status {}): {}", status, http::ShownErrorBody(body));
}

std::string APIClient::CurlCommand(std::string_view method, std::string_view path,
                                   const RequestOptions& options) const {
  std::string out = "curl -k --request " + std::string(method) + " \"" + Url(path) + "\" \\\n";
  for (const http::Header& h : RequestHeaders(options)) {
    // The token never reaches the terminal.
    const std::string value =
        base::EqualFold(h.name, "Authorization") ? "Bearer " + std::string(kTokenMask) : h.value;
    out += "      --header \"" + h.name + ": " + value + "\" \\\n";
  }
  if (options.payload) {
    base::Result<std::string> encoded = base::TryEncodeCompact(*options.payload);
    out += "      -d '" + (encoded.ok() ? *encoded : std::string()) + "'";
  }
  if (out.ends_with(" \\\n")) out.resize(out.size() - 3);
  out += "\n\n";
  return out;
}

void APIClient::PrintCurl(std::ostream& out, std::string_view method, std::string_view path,
                          const RequestOptions& options) const {
  out << CurlCommand(method, path, options);
}

void WriteReplyBody(std::ostream& out, std::string_view body) {
  std::string text;
  base::Result<base::Json> parsed = base::ParseJson(body);
  if (parsed.ok()) {
    auto drain = [&out](std::string& block) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    };
    // Fails before writing anything when a number has no JSON form.
    if (base::WriteIndent(text, parsed->NumbersAsDoubles().SortedKeys(), 0, drain).ok()) {
      text.push_back('\n');
      drain(text);
      return;
    }
  }
  // Not JSON: as received, but unable to drive the terminal.
  out << base::EscapeTerminalText(body) << "\n";
}

}  // namespace objectstore::clients
