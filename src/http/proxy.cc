/*
 * Decides whether a request goes through a proxy, and through which one. ProxyFromEnvironment
 * rules out loopback targets, picks the variable pair by scheme, then lets NoProxyMatches walk the
 * exception list until one entry fits the host and port. Addresses are compared as 16-byte values
 * and names as lower-case text. No state is kept between calls.
 */
#include "http/proxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/strings.h"

namespace http {
namespace {

// A variable that is set but empty counts as unset, so the lower-case one is still read.
std::string FirstSet(const base::EnvLookup& env, const char* upper, const char* lower) {
  std::string v = env(upper);
  if (v.empty()) v = env(lower);
  return v;
}

// An address as 16 bytes (IPv4 mapped into IPv6) for uniform comparison.
bool ParseIp(const std::string& s, unsigned char out[16], bool* v4) {
  // On failure neither `out` nor `*v4` is written, so they hold a result only after a true return.
  in_addr a4{};
  if (inet_pton(AF_INET, s.c_str(), &a4) == 1) {
    std::memset(out, 0, 10);
    out[10] = out[11] = 0xff;
    std::memcpy(out + 12, &a4, 4);
    *v4 = true;
    return true;
  }
  in6_addr a6{};
  if (inet_pton(AF_INET6, s.c_str(), &a6) == 1) {
    std::memcpy(out, &a6, 16);
    *v4 = false;
    return true;
  }
  return false;
}

bool CidrContains(const std::string& cidr, const std::string& host) {
  size_t slash = cidr.find('/');
  unsigned char net[16], ip[16];
  bool net_v4 = false, ip_v4 = false;
  if (!ParseIp(cidr.substr(0, slash), net, &net_v4) || !ParseIp(host, ip, &ip_v4)) return false;
  int bits = std::atoi(cidr.c_str() + slash + 1);
  if (net_v4) bits += 96;
  if (bits < 0 || bits > 128) return false;
  for (int i = 0; i < bits; ++i) {
    int byte = i / 8, mask = 0x80 >> (i % 8);
    if ((net[byte] & mask) != (ip[byte] & mask)) return false;
  }
  return true;
}

// Splits "name:port" (or "[v6]:port"); a bare IPv6 address has no port.
void SplitHostPort(const std::string& entry, std::string* host, std::string* port) {
  if (!entry.empty() && entry.front() == '[') {
    size_t close = entry.find(']');
    *host = entry.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (close != std::string::npos && close + 1 < entry.size() && entry[close + 1] == ':') {
      *port = entry.substr(close + 2);
    }
    return;
  }
  size_t colon = entry.rfind(':');
  // The first and last colon are the same only when there is exactly one; "::1" has two and stays
  // whole.
  if (colon != std::string::npos && entry.find(':') == colon) {
    *host = entry.substr(0, colon);
    *port = entry.substr(colon + 1);
  } else {
    *host = entry;
  }
}

bool NoProxyMatches(const std::string& no_proxy, const Url& target) {
  const std::string host = target.host;
  const std::string port = target.EffectivePort();
  unsigned char scratch[16];
  bool v4 = false;
  const bool host_is_ip = ParseIp(host, scratch, &v4);
  size_t start = 0;
  while (start <= no_proxy.size()) {
    size_t comma = no_proxy.find(',', start);
    const std::string_view raw = std::string_view(no_proxy).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start);
    std::string entry = base::AsciiLower(base::TrimChars(raw, " \t"));
    // After the last entry, size() + 1 ends the loop; a trailing comma gives one more, empty
    // entry, which is skipped.
    start = comma == std::string::npos ? no_proxy.size() + 1 : comma + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (entry.find('/') != std::string::npos) {
      if (host_is_ip && CidrContains(entry, host)) return true;
      continue;
    }
    std::string ehost, eport;
    unsigned char e_ip[16];
    bool e_v4 = false;
    if (ParseIp(entry, e_ip, &e_v4)) {
      ehost = entry;
    } else {
      SplitHostPort(entry, &ehost, &eport);
    }
    // The target's port is the effective one, so "example.com:443" also covers an https URL that
    // names no port.
    if (!eport.empty() && eport != port) continue;
    if (ParseIp(ehost, e_ip, &e_v4)) {
      unsigned char h_ip[16];
      bool h_v4 = false;
      if (ParseIp(host, h_ip, &h_v4) && std::memcmp(e_ip, h_ip, 16) == 0) return true;
      continue;
    }
    // Suffix rules are for names only: ".0.1" must not match the host 10.0.0.1.
    if (host_is_ip) continue;
    if (ehost.starts_with("*.")) ehost = ehost.substr(1);
    if (ehost.starts_with(".")) {
      // ".example.com" matches strict subdomains only.
      if (host.size() > ehost.size() && host.ends_with(ehost)) return true;
    } else if (host == ehost || host.ends_with("." + ehost)) {
      // The added dot keeps whole labels: "example.com" covers a.example.com but not
      // badexample.com.
      return true;
    }
  }
  return false;
}

}  // namespace

std::string ProxyFromEnvironment(const Url& target, const base::EnvLookup& env) {
  if (IsLoopbackHost(target.host)) return "";
  std::string proxy;
  if (target.scheme == "https") {
    proxy = FirstSet(env, "HTTPS_PROXY", "https_proxy");
  } else if (target.scheme == "http") {
    proxy = FirstSet(env, "HTTP_PROXY", "http_proxy");
  }
  if (proxy.empty()) return "";
  if (NoProxyMatches(FirstSet(env, "NO_PROXY", "no_proxy"), target)) return "";
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  return proxy;
}

}  // namespace http
