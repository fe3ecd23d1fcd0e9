/*
 * Wraps kube::RestClient behind a small copyable handle. New builds the underlying client once,
 * and the other calls forward to it through a shared pointer to const, so copies of a handle use
 * the same instance.
 */
#include "clientset/rest.h"

#include <utility>

namespace clientset {

base::Result<RestClient> RestClient::New(const kube::RestConfig& config, std::string api_path,
                                         std::string group, std::string version) {
  base::Result<kube::RestClient> built =
      kube::RestClient::New(config, api_path, kube::GroupVersion{group, version});
  if (!built.ok()) return built.error();
  // The default constructor leaves impl_ null, which the forwarding methods would dereference; it
  // is private, and New fills the pointer before returning.
  RestClient c;
  c.impl_ = std::make_shared<const kube::RestClient>(std::move(built).value());
  c.api_path_ = std::move(api_path);
  c.group_ = std::move(group);
  c.version_ = std::move(version);
  return c;
}

base::Result<RestResponse> RestClient::Do(const RestRequest& request) const {
  return impl_->Do(request);
}

base::Status RestClient::DoStreaming(const RestRequest& request, kube::BodyReader& reader) const {
  return impl_->DoStreaming(request, reader);
}

base::Status RestClient::Watch(const RestRequest& request,
                               const std::function<bool(const base::Json& event)>& on_event) const {
  return impl_->Watch(request, on_event);
}

std::string RestClient::Url(const RestRequest& request) const { return impl_->Url(request); }

RestClient RestClient::WithTimeout(std::chrono::milliseconds timeout) const {
  // Only the copy gets the new implementation, so this handle and its other copies keep their
  // timeout.
  RestClient c = *this;
  c.impl_ = std::make_shared<const kube::RestClient>(impl_->WithTimeout(timeout));
  return c;
}

const kube::RestConfig& RestClient::config() const { return impl_->config(); }

std::string DefaultUserAgent() { return kube::DefaultUserAgent(); }

}  // namespace clientset
