#ifndef OBJECTSTORE_KUBE_REST_CLIENT_H_
#define OBJECTSTORE_KUBE_REST_CLIENT_H_

// REST requests to a Kubernetes-style API server for one group version:
// URL building, the standard headers, resource-name checks, retries with
// Retry-After, a token-bucket rate limiter, and Status errors turned into
// their message. Typed operations are built on top of Do and Watch.
//
// Deadlines: a request with a bound (its own `timeout`, else the
// configuration's) must be done by one deadline, set when it starts; every
// attempt gets only what is left of it, and every pause (the rate limiter's,
// a retry's) must end before it. A configuration read from a kubeconfig
// sets no bound, so the commands' EAS requests have no deadline: they wait
// as long as the server takes, and only the transport's connect (30 s) and
// TLS handshake (10 s) limits apply to each attempt. Name completion gives
// its client a bound of its own.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/json.h"
#include "http/http.h"
#include "kube/meta.h"
#include "kube/rest_config.h"
#include "kube/rest_rate_limiter.h"
#include "kube/rest_transport.h"

namespace kube {

struct RestRequest {
  std::string verb = "GET";
  /// Resource in the URL and in error suffixes; "" for none.
  std::string resource;
  /// Checked before any request when set (an empty name is refused).
  std::optional<std::string> name{};
  std::vector<std::string> subresources{};
  /// Query parameters; sent sorted by key (stable for equal keys).
  std::vector<std::pair<std::string, std::string>> params{};
  std::optional<std::string> body{};
  std::string content_type = "application/json";
  /// Bound on the whole request: every attempt and every pause between
  /// them (see above); 0: the configuration's, which may be none.
  std::chrono::milliseconds timeout{0};
  /// When set, the path after the server's own path, replacing
  /// api path, group, version, resource and name ("/version").
  std::string absolute_path{};
};

struct RestResponse {
  int status = 0;
  http::Headers headers;
  std::string body;
};

/// Takes the body of a success reply as it arrives (see
/// RestClient::DoStreaming).
class BodyReader {
 public:
  virtual ~BodyReader() = default;
  /// An attempt begins: whatever an earlier attempt read is void.
  virtual void Reset() = 0;
  /// The next piece of the body; false ends the exchange early (the reader
  /// keeps why).
  virtual bool Read(std::string_view chunk) = 0;
  /// Whether what was read has been handed on for good, so that the
  /// request may no longer be repeated.
  virtual bool Committed() const = 0;
};

class RestClient {
 public:
  /// Retries at most this many times (so 11 attempts) unless the
  /// configuration's max_retries says otherwise.
  static constexpr int kMaxRetries = kDefaultMaxRetries;

  /// Copies the configuration; fills the default user agent; takes the
  /// configuration's limiter, or builds one from qps/burst (5 and 10 when
  /// qps is 0); builds the transport (which may run a credential plugin).
  static base::Result<RestClient> New(const RestConfig& config, std::string api_path,
                                      GroupVersion group_version);

  /// The URL the request goes to (no name checks).
  std::string Url(const RestRequest& request) const;

  /// Sends the request, with retries (see SendWithRetries). 200-206 and 101
  /// are success; any other status is an error with the server's or a
  /// composed message.
  base::Result<RestResponse> Do(const RestRequest& request) const;

  /// As Do, but the body of a success reply goes to `reader` as it
  /// arrives and is never held whole. Ok once the body has been read to its
  /// end or the reader ended it; errors as Do gives them. A reply that
  /// breaks off is repeated only while the reader has not committed.
  base::Status DoStreaming(const RestRequest& request, BodyReader& reader) const;

  /// Sends the request and hands each line-delimited JSON event of the reply
  /// to `on_event` until the stream ends or `on_event` returns false.
  base::Status Watch(const RestRequest& request,
                     const std::function<bool(const base::Json& event)>& on_event) const;

  /// This client with `timeout` as the bound of each request that sets
  /// none of its own (retries and their pauses included). Transport, credentials and limiter are
  /// the same, so no credential plugin runs again.
  RestClient WithTimeout(std::chrono::milliseconds timeout) const {
    RestClient c = *this;
    c.config_.timeout = timeout;
    return c;
  }

  const RestConfig& config() const { return config_; }
  const Transport& transport() const { return transport_; }
  const GroupVersion& group_version() const { return group_version_; }
  /// The limiter every request and retry waits for.
  const std::shared_ptr<TokenBucket>& rate_limiter() const { return limiter_; }

 private:
  RestClient() = default;
  base::Result<http::Request> Build(const RestRequest& request) const;
  /// The retry rule. Sends by `attempt` (one exchange each time, bounded
  /// by the time it is given; 0: none) until a reply or an error is final,
  /// at most config().max_retries times again, each time after the rate
  /// limiter:
  /// - any request, a write as much as a read, is sent again after a 429
  ///   or 5xx reply with a Retry-After in seconds, once that wait is over;
  /// - a GET whose connection broke off is sent again after kBrokenOffPause
  ///   while `may_repeat` allows; a write whose connection broke off is
  ///   never sent again, as the server may have acted on it.
  /// With a deadline, a retry whose pause would not end before it is not
  /// made: the last reply or error is the answer. A turn of the rate
  /// limiter that would come after it fails with a kTimeout error.
  base::Result<http::Response> SendWithRetries(
      const RestRequest& request, const http::Request& built,
      const std::function<base::Result<http::Response>(std::chrono::milliseconds bound)>& attempt,
      const std::function<bool()>& may_repeat) const;
  /// When a request must be done by, from now: none without a bound.
  std::optional<base::Clock::TimePoint> Deadline(const RestRequest& request) const;

  RestConfig config_;
  std::string api_path_;
  GroupVersion group_version_;
  std::string base_url_;  // scheme://host[:port][/path], no trailing "/"
  Transport transport_;
  std::shared_ptr<TokenBucket> limiter_;
  std::shared_ptr<const base::Clock> clock_;
};

/// Longest single wait a server's Retry-After can ask for. The header is the
/// server's choice: without a bound one reply could park the command for days
/// (and it may ask again on every retry). A minute is longer than any real
/// overload pause, and ten retries then end within ten minutes.
inline constexpr std::chrono::seconds kMaxRetryAfterWait{60};

/// The wait a reply asks for before the request is tried again: its integer
/// Retry-After on a 429 or 5xx reply, at most kMaxRetryAfterWait; none when
/// the reply asks for no retry.
std::optional<std::chrono::seconds> RetryAfterWait(const http::Response& response);

/// "<exe>/v0.0.0 (linux/<arch>) kubernetes/$Format", exe the base name of
/// the running executable ("unknown" when it cannot be found), arch the
/// build's (base/build_arch.h).
std::string DefaultUserAgent();

/// "" when the name may be used as a path segment, else the error:
/// "resource name may not be empty" or "invalid resource name \"a/b\": [may not contain '/']".
base::Status ValidateResourceName(const std::string& name);

/// The error for a reply outside 200-206 (and 101): a Failure Status's
/// message verbatim, else the message by code with
/// " (<verb> <resource>.<group> <name>)" appended when a resource is named.
base::Error ResponseError(const RestRequest& request, const std::string& group,
                          const http::Response& response);

}  // namespace kube

#endif  // OBJECTSTORE_KUBE_REST_CLIENT_H_
