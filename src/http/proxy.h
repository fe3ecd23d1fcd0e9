#ifndef OBJECTSTORE_HTTP_PROXY_H_
#define OBJECTSTORE_HTTP_PROXY_H_

// Choice of proxy from the environment, by the rules Kubernetes clients use:
// HTTPS_PROXY for https URLs, HTTP_PROXY for http URLs (upper case first,
// then lower case), NO_PROXY exceptions (names, domains, addresses, CIDR
// ranges, optional ports, "*" for all), and never a proxy for loopback.

#include <string>

#include "base/env.h"
#include "http/url.h"

namespace http {

/// The proxy URL for a request to `target`, or "" for a direct connection.
/// A proxy given without a scheme is taken as http://.
std::string ProxyFromEnvironment(const Url& target, const base::EnvLookup& env = base::ProcessEnv);

}  // namespace http

#endif  // OBJECTSTORE_HTTP_PROXY_H_
