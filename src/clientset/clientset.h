#ifndef OBJECTSTORE_CLIENTSET_CLIENTSET_H_
#define OBJECTSTORE_CLIENTSET_CLIENTSET_H_

// Kept whole on purpose, called or not: the nine typed operations, scheme, conversions, discovery.

// Typed access to the extension API server: the kesa.zorvik.com/v1alpha1
// group client beside a discovery client, sharing one rate limiter.

#include <memory>

#include "base/error.h"
#include "clientset/discovery.h"
#include "clientset/kesa_v1alpha1_client.h"
#include "kube/rest_config.h"

namespace clientset {

class Interface {
 public:
  virtual ~Interface() = default;
  virtual const DiscoveryClient& Discovery() const = 0;
  virtual const KesaV1alpha1Interface& KesaV1alpha1() const = 0;
};

class Clientset : public Interface {
 public:
  /// Fills the default user agent when the configuration has none, then
  /// NewForConfigAndClient. The caller's configuration is not changed.
  static base::Result<Clientset> NewForConfig(const kube::RestConfig& config);
  /// Gives a configuration without a limiter and with QPS > 0 one token
  /// bucket (QPS, Burst) that both clients share; Burst <= 0 then fails
  /// with "burst is required to be greater than 0 when RateLimiter is not
  /// set and QPS is set to greater than 0". Builds the group client (its
  /// error unchanged) and the discovery client.
  static base::Result<Clientset> NewForConfigAndClient(const kube::RestConfig& config);

  const DiscoveryClient& Discovery() const override { return *discovery_; }
  const KesaV1alpha1Interface& KesaV1alpha1() const override { return kesa_v1alpha1_; }

  // Discovery pass-throughs.
  base::Result<VersionInfo> ServerVersion() const { return discovery_->ServerVersion(); }
  base::Result<base::Json> ServerGroups() const { return discovery_->ServerGroups(); }
  base::Result<base::Json> ServerResourcesForGroupVersion(const std::string& group_version) const {
    return discovery_->ServerResourcesForGroupVersion(group_version);
  }

 private:
  Clientset(KesaV1alpha1Client group, std::shared_ptr<DiscoveryClient> discovery)
      : kesa_v1alpha1_(std::move(group)), discovery_(std::move(discovery)) {}

  KesaV1alpha1Client kesa_v1alpha1_;
  std::shared_ptr<DiscoveryClient> discovery_;
};

}  // namespace clientset

#endif  // OBJECTSTORE_CLIENTSET_CLIENTSET_H_
