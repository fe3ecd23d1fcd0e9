/*
 * Builds the group's client by laying defaults over a copy of the configuration and making from it
 * the one REST client that ObjectStores passes on.
 */
#include "clientset/kesa_v1alpha1_client.h"

#include "apis/objectstore/v1alpha1/register.h"

namespace clientset {

void SetConfigDefaults(GroupClientConfig& config) {
  config.group_version = apis::objectstore::v1alpha1::SchemeGroupVersion();
  config.api_path = "/apis";
  // Only the user agent respects the caller's value; the two fields above are overwritten.
  if (config.rest.user_agent.empty()) config.rest.user_agent = DefaultUserAgent();
}

base::Result<KesaV1alpha1Client> KesaV1alpha1Client::NewForConfigAndClient(
    const kube::RestConfig& config) {
  // The empty path and version are filled by SetConfigDefaults, which must run before New reads
  // them.
  GroupClientConfig copy{config, "", {}};
  SetConfigDefaults(copy);
  base::Result<RestClient> client = RestClient::New(
      copy.rest, copy.api_path, copy.group_version.group, copy.group_version.version);
  if (!client.ok()) return client.error();
  return KesaV1alpha1Client(std::move(client).value());
}

std::unique_ptr<ObjectStoreInterface> KesaV1alpha1Client::ObjectStores() const {
  return NewObjectStores(rest_client_);
}

}  // namespace clientset
