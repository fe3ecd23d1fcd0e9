#ifndef OBJECTSTORE_HTTP_URL_H_
#define OBJECTSTORE_HTTP_URL_H_

// URL parts as the transport and its users need them, parsed by libcurl's
// own URL parser so that what we decide on is what libcurl connects to.

#include <string>
#include <string_view>

#include "base/error.h"

namespace http {

struct Url {
  std::string scheme;    ///< lower case: "https"
  std::string user;      ///< user information, decoded; may be empty
  std::string password;  ///< may be empty
  /// Host name or address, lower case, IPv6 without brackets.
  std::string host;
  std::string port;   ///< as written; empty when the URL names none
  std::string path;   ///< "/" at least
  std::string query;  ///< without "?"; empty when none

  /// Port as written, else the scheme's default ("443", "80", "1080").
  std::string EffectivePort() const;
  /// Host for a URL or Host header: IPv6 in brackets.
  std::string HostForUrl() const;
};

/// Parses an absolute URL. A URL without a scheme is an error.
base::Result<Url> ParseUrl(std::string_view text);

/// Whether `host` (as in Url::host) is "localhost" or a loopback address.
bool IsLoopbackHost(std::string_view host);

/// Percent-encoding of a query key or value: unreserved characters kept,
/// space as "+", everything else as %XX (upper-case hex).
std::string QueryEscape(std::string_view s);
/// Percent-encoding of one path segment (unreserved and "$&+,:;=@" kept).
std::string PathEscape(std::string_view s);

}  // namespace http

#endif  // OBJECTSTORE_HTTP_URL_H_
