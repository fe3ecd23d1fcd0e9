#include "http/url.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <utility>

#include "base/strings.h"
#include "http/curl_handles.h"

namespace http {
namespace {

// One part of a parsed URL, or "" when the URL lacks it.
std::string Part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(u, part, &out, flags) != CURLUE_OK || out == nullptr) return "";
  std::string s(out);
  // The text belongs to libcurl's allocator, so it is copied first and released with curl_free.
  curl_free(out);
  return s;
}

bool Unreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
}

// Where the authority of `url` starts, or npos. libcurl takes one to three
// slashes after the scheme ("https:/u:p@h" is "https://u:p@h"), so every
// slash after the scheme's colon is skipped; a text without a scheme in
// front has its authority after the first "://".
size_t AuthorityStart(std::string_view url) {
  size_t colon = 0;
  while (colon < url.size() &&
         (std::isalnum(static_cast<unsigned char>(url[colon])) ||
          (colon > 0 && std::string_view("+-.").find(url[colon]) != std::string_view::npos))) {
    ++colon;
  }
  if (colon == 0 || colon + 1 >= url.size() || url[colon] != ':' || url[colon + 1] != '/' ||
      !std::isalpha(static_cast<unsigned char>(url[0]))) {
    colon = url.find("://");
    if (colon == std::string_view::npos) return std::string_view::npos;
  }
  size_t start = colon + 1;
  while (start < url.size() && url[start] == '/') ++start;
  return start;
}

// Where the password of a URL's user information lies: [begin, end) in
// `url`; begin == end when it has none. Found from the text alone, so that
// a URL that does not parse is masked too.
std::pair<size_t, size_t> PasswordSpan(std::string_view url) {
  const size_t authority = AuthorityStart(url);
  if (authority == std::string_view::npos) return {0, 0};
  size_t authority_end = url.find_first_of("/?#", authority);
  std::string_view auth =
      url.substr(authority, authority_end == std::string_view::npos ? std::string_view::npos
                                                                    : authority_end - authority);
  size_t at = auth.rfind('@');
  if (at == std::string_view::npos) return {0, 0};
  size_t colon = auth.substr(0, at).find(':');
  if (colon == std::string_view::npos) return {0, 0};
  return {authority + colon + 1, authority + at};
}

}  // namespace

std::string Url::EffectivePort() const {
  if (!port.empty()) return port;
  if (scheme == "https") return "443";
  if (scheme == "http") return "80";
  // The prefix test covers variants such as "socks5" and "socks5h".
  if (scheme.rfind("socks", 0) == 0) return "1080";
  return "";
}

std::string Url::HostForUrl() const {
  if (host.find(':') != std::string::npos) return "[" + host + "]";
  return host;
}

base::Result<Url> ParseUrl(std::string_view text) {
  CurlUrl handle;
  // libcurl's text: when the library could not be loaded on first use it
  // says which one and how to install it.
  if (!handle) return base::Error(curl_url_strerror(CURLUE_OUT_OF_MEMORY));
  std::string s(text);
  // With no flags set, libcurl neither guesses a missing scheme nor accepts one it does not
  // support.
  CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, s.c_str(), 0);
  if (rc != CURLUE_OK) {
    // A URL that does not parse may still carry a password.
    return base::Errorf("parse {}: {}", RedactUrl(s), curl_url_strerror(rc));
  }
  Url url;
  url.scheme = base::AsciiLower(Part(handle.get(), CURLUPART_SCHEME));
  url.user = Part(handle.get(), CURLUPART_USER, CURLU_URLDECODE);
  url.password = Part(handle.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
  url.host = base::AsciiLower(Part(handle.get(), CURLUPART_HOST));
  if (url.host.size() >= 2 && url.host.front() == '[' && url.host.back() == ']') {
    url.host = url.host.substr(1, url.host.size() - 2);
  }
  url.port = Part(handle.get(), CURLUPART_PORT);
  // Path and query stay percent-encoded, unlike the user and password above.
  url.path = Part(handle.get(), CURLUPART_PATH);
  if (url.path.empty()) url.path.push_back('/');
  url.query = Part(handle.get(), CURLUPART_QUERY);
  return url;
}

bool IsLoopbackHost(std::string_view host) {
  std::string h = base::AsciiLower(std::string(host));
  // ".localhost" is 10 characters long, so the size test demands something before the dot.
  if (h == "localhost" || (h.size() > 10 && h.ends_with(".localhost"))) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) return v6.s6_addr[12] == 127;
  }
  return false;
}

std::string PercentEncode(std::string_view s, EncodeRule rule) {
  const bool query = rule == EncodeRule::kQuery;
  if (!query && (s == "." || s == "..")) return s == "." ? "%2E" : "%2E%2E";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    const bool segment_delimiter =
        !query && std::string_view("$&+,:;=@").find(static_cast<char>(c)) != std::string_view::npos;
    if (Unreserved(c) || segment_delimiter) {
      out += static_cast<char>(c);
    } else if (query && c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string UrlPassword(std::string_view url) {
  auto [begin, end] = PasswordSpan(url);
  return std::string(url.substr(begin, end - begin));
}

std::string RedactUrl(std::string_view url) {
  auto [begin, end] = PasswordSpan(url);
  if (begin == end && begin == 0) return std::string(url);
  return std::string(url.substr(0, begin)) + "xxxxx" + std::string(url.substr(end));
}

}  // namespace http
