#ifndef OBJECTSTORE_CLIENTSET_REST_H_
#define OBJECTSTORE_CLIENTSET_REST_H_

// The clientset's handle on the REST facility of kube/: one configured
// client bound to an API path and a group version, used by the typed
// operations, by discovery and by callers that send requests of their own
// (the compatibility gate). It forwards to kube::RestClient.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "kube/rest_client.h"
#include "kube/rest_config.h"

namespace clientset {

/// The REST facility's request and reply, under the names the clientset's
/// callers use.
using RestRequest = kube::RestRequest;
using RestResponse = kube::RestResponse;

class RestClient {
 public:
  /// Builds the client (transport, credentials, limiter) from a copy of the
  /// configuration. Errors are the REST facility's, unchanged.
  static base::Result<RestClient> New(const kube::RestConfig& config, std::string api_path,
                                      std::string group, std::string version);

  /// Sends the request with the facility's retries; a status outside
  /// 200-206 (and 101) is an error carrying the server's message.
  base::Result<RestResponse> Do(const RestRequest& request) const;
  /// As Do, but a success reply's body goes to `reader` as it arrives.
  base::Status DoStreaming(const RestRequest& request, kube::BodyReader& reader) const;
  /// Hands each line-delimited JSON event of the reply to `on_event` until
  /// the stream ends or `on_event` returns false.
  base::Status Watch(const RestRequest& request,
                     const std::function<bool(const base::Json& event)>& on_event) const;
  /// The URL a request goes to.
  std::string Url(const RestRequest& request) const;
  /// This client with `timeout` as the bound of each request that sets
  /// none of its own; credentials and limiter shared, nothing run again.
  RestClient WithTimeout(std::chrono::milliseconds timeout) const;

  /// The configuration as the facility completed it (user agent filled in).
  const kube::RestConfig& config() const;
  const std::string& api_path() const { return api_path_; }
  const std::string& group() const { return group_; }
  const std::string& version() const { return version_; }

 private:
  RestClient() = default;

  std::shared_ptr<const kube::RestClient> impl_;
  std::string api_path_;
  std::string group_;
  std::string version_;
};

/// "<exe>/v0.0.0 (linux/<arch>) kubernetes/$Format", exe the base name of
/// the running executable ("unknown" when there is none), arch the build's.
std::string DefaultUserAgent();

}  // namespace clientset

#endif  // OBJECTSTORE_CLIENTSET_REST_H_
