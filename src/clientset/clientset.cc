/*
 * Assembles a client set from a configuration in two stages, each working on its own copy: the
 * first settles the user agent, the second the rate limiter, and then the group and discovery
 * clients are built from the same result.
 */
#include "clientset/clientset.h"

#include <utility>

#include "kube/rest_rate_limiter.h"

namespace clientset {

base::Result<Clientset> Clientset::NewForConfig(const kube::RestConfig& config) {
  kube::RestConfig copy = config;
  if (copy.user_agent.empty()) copy.user_agent = DefaultUserAgent();
  return NewForConfigAndClient(copy);
}

base::Result<Clientset> Clientset::NewForConfigAndClient(const kube::RestConfig& config) {
  kube::RestConfig copy = config;
  // Must run before either client is built, so that both draw on one bucket. A limiter supplied by
  // the caller is kept, and burst is then not checked.
  if (!copy.rate_limiter && copy.qps > 0) {
    if (copy.burst <= 0) {
      return base::Error(
          "burst is required to be greater than 0 when RateLimiter is not set and QPS is set to "
          "greater than 0");
    }
    copy.rate_limiter = std::make_shared<kube::TokenBucket>(copy.qps, copy.burst, copy.clock);
  }
  base::Result<KesaV1alpha1Client> group = KesaV1alpha1Client::NewForConfigAndClient(copy);
  if (!group.ok()) return group.error();
  return Clientset(std::move(group).value(), std::make_shared<DiscoveryClient>(copy));
}

}  // namespace clientset
