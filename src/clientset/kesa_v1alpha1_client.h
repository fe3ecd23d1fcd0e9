#ifndef OBJECTSTORE_CLIENTSET_KESA_V1ALPHA1_CLIENT_H_
#define OBJECTSTORE_CLIENTSET_KESA_V1ALPHA1_CLIENT_H_

// The group client of kesa.zorvik.com/v1alpha1: one REST client rooted at
// /apis/kesa.zorvik.com/v1alpha1 that the typed operations and callers with
// requests of their own share (serializer, headers, rate limiter).

#include <memory>
#include <string>

#include "base/error.h"
#include "clientset/objectstore.h"
#include "clientset/rest.h"
#include "kube/meta.h"
#include "kube/rest_config.h"

namespace clientset {

class KesaV1alpha1Interface {
 public:
  virtual ~KesaV1alpha1Interface() = default;
  /// A new typed client on every call (nothing cached; it is cheap). The
  /// resource is cluster-scoped: there is no namespace.
  virtual std::unique_ptr<ObjectStoreInterface> ObjectStores() const = 0;
  virtual const RestClient& RESTClient() const = 0;
};

/// What a group client is built from: the REST configuration with the API
/// path and group version the requests start from.
struct GroupClientConfig {
  kube::RestConfig rest;
  std::string api_path;
  kube::GroupVersion group_version;
};

/// Group version kesa.zorvik.com/v1alpha1, API path "/apis", and the
/// default user agent when none is set.
void SetConfigDefaults(GroupClientConfig& config);

class KesaV1alpha1Client : public KesaV1alpha1Interface {
 public:
  /// Applies SetConfigDefaults to a copy and builds the REST client; its
  /// error is returned unchanged.
  static base::Result<KesaV1alpha1Client> NewForConfigAndClient(const kube::RestConfig& config);

  std::unique_ptr<ObjectStoreInterface> ObjectStores() const override;
  const RestClient& RESTClient() const override { return rest_client_; }

 private:
  explicit KesaV1alpha1Client(RestClient client) : rest_client_(std::move(client)) {}

  RestClient rest_client_;
};

}  // namespace clientset

#endif  // OBJECTSTORE_CLIENTSET_KESA_V1ALPHA1_CLIENT_H_
