#ifndef OBJECTSTORE_HTTP_PROXY_H_
#define OBJECTSTORE_HTTP_PROXY_H_

// Choice of proxy from the environment, by the rules Kubernetes clients use:
// HTTPS_PROXY for https URLs, HTTP_PROXY for http URLs (upper case first,
// then lower case), NO_PROXY exceptions (names, domains, addresses, CIDR
// ranges, optional ports, "*" for all), and never a proxy for loopback.

#include <functional>
#include <string>

#include "http/url.h"

namespace http {

/// Reads one environment variable; "" when unset.
using EnvLookup = std::function<std::string(const std::string& name)>;

/// The process environment.
std::string ProcessEnv(const std::string& name);

/// The proxy URL for a request to `target`, or "" for a direct connection.
/// A proxy given without a scheme is taken as http://.
std::string ProxyFromEnvironment(const Url& target, const EnvLookup& env = ProcessEnv);

}  // namespace http

#endif  // OBJECTSTORE_HTTP_PROXY_H_
