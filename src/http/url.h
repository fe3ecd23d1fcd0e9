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

/// Where a percent-encoded text goes; the rule differs by place.
enum class EncodeRule {
  /// One path segment: the unreserved characters (A-Z a-z 0-9 - . _ ~) and
  /// "$&+,:;=@", which a segment may carry as they are, are kept; the whole
  /// segments "." and ".." become %2E and %2E%2E, so that the text stays one
  /// segment and never climbs the path.
  kPathSegment,
  /// A query key or value: the unreserved characters kept, space as "+".
  kQuery,
};

/// `s` with every byte the rule does not keep as %XX (upper-case hex).
std::string PercentEncode(std::string_view s, EncodeRule rule);

/// The URL with the password of any user information replaced by "xxxxx",
/// also when the URL does not parse.
std::string RedactUrl(std::string_view url);

/// The password of the URL's user information as written (not decoded);
/// "" when it has none. Found as RedactUrl finds it.
std::string UrlPassword(std::string_view url);

}  // namespace http

#endif  // OBJECTSTORE_HTTP_URL_H_
