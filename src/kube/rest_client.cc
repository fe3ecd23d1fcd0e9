#include "kube/rest_client.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "base/build_arch.h"
#include "base/strings.h"
#include "base/text_format.h"
#include "http/overlap.h"
#include "http/url.h"

namespace kube {
namespace {

bool IsSuccess(int status) { return (status >= 200 && status <= 206) || status == 101; }

// How long a read whose connection broke off waits before it is sent
// again: long enough for a restarting server or balancer to take
// connections again, short against the request's own time.
constexpr std::chrono::seconds kBrokenOffPause{1};

// A connection that broke off under a request: a read may be sent again.
bool IsBrokenOff(const base::Error& e) {
  return e.kind() == base::ErrorKind::kConnectionReset || e.kind() == base::ErrorKind::kEarlyEof;
}

// Only a body this small is looked at as a possible Status object, so large
// replies (a list of many instances) are never parsed twice.
constexpr size_t kMaxStatusSize = 1 << 20;

// Streamed replies (long lists) are transferred on a second thread while
// this one reads them (http/overlap.h); a build value, CMake's
// OBJECTSTORE_OVERLAP.
#if defined(OBJECTSTORE_OVERLAP)
constexpr bool kOverlapTransfer = true;
#else
constexpr bool kOverlapTransfer = false;
#endif

// The message of a body that is a Status object with status "Failure".
// Only a body that spells "Failure" out, or may spell it with \u escapes,
// is parsed.
std::optional<std::string> FailureStatusMessage(const std::string& body) {
  if (body.size() > kMaxStatusSize ||
      (body.find("\"Failure\"") == std::string::npos && body.find("\\u") == std::string::npos)) {
    return std::nullopt;
  }
  base::Result<base::Json> json = base::ParseJson(body);
  if (!json.ok() || !json->is_object()) return std::nullopt;
  const base::Json* kind = json->Find("kind");
  const base::Json* status = json->Find("status");
  if (kind == nullptr || !kind->is_string() || kind->text() != "Status") return std::nullopt;
  if (status == nullptr || !status->is_string() || status->text() != "Failure") return std::nullopt;
  const base::Json* message = json->Find("message");
  return message != nullptr && message->is_string() ? message->text() : "";
}

// An integer Retry-After in seconds, when the reply asks to be retried.
std::optional<int> RetryAfter(const http::Response& r) {
  if (r.status != 429 && r.status < 500) return std::nullopt;
  std::string v = r.headers.Get("Retry-After");
  if (v.empty() ||
      !std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); }) ||
      v.size() > 6) {
    return std::nullopt;
  }
  return std::stoi(v);
}

// What the server said in a non-Status reply: the trimmed body (at most
// kMaxErrorBodyShown bytes) when it is text, else "unknown".
std::string ServerMessage(const http::Response& r) {
  std::string type = base::AsciiLower(base::TrimAsciiSpace(r.headers.Get("Content-Type")));
  if (!type.empty() && type.rfind("text/", 0) != 0) return "unknown";
  return std::string(
      base::TrimAsciiSpace(std::string_view(r.body).substr(0, http::kMaxErrorBodyShown)));
}

}  // namespace

std::optional<std::chrono::seconds> RetryAfterWait(const http::Response& response) {
  std::optional<int> wait = RetryAfter(response);
  if (!wait) return std::nullopt;
  return std::min(std::chrono::seconds(*wait), kMaxRetryAfterWait);
}

std::string DefaultUserAgent() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string exe = "unknown";
  if (n > 0) {
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!base.empty()) exe = base;
  }
  return exe + "/v0.0.0 (linux/" + std::string(base::BuildArch()) + ") kubernetes/$Format";
}

base::Status ValidateResourceName(const std::string& name) {
  if (name.empty()) return base::Error("resource name may not be empty");
  std::vector<std::string> reasons;
  if (name == ".") reasons.push_back("may not be '.'");
  if (name == "..") reasons.push_back("may not be '..'");
  if (name.find('/') != std::string::npos) reasons.push_back("may not contain '/'");
  if (name.find('%') != std::string::npos) reasons.push_back("may not contain '%'");
  if (reasons.empty()) return base::Ok();
  return base::Errorf("invalid resource name {}: [{}]", base::Quote(name),
                      base::Join(reasons, " "));
}

base::Error ResponseError(const RestRequest& request, const std::string& group,
                          const http::Response& response) {
  if (std::optional<std::string> message = FailureStatusMessage(response.body)) {
    return base::Error(*message);
  }
  std::string message;
  switch (response.status) {
    case 400:
      message = "the server rejected our request for an unknown reason";
      break;
    case 401:
      message = "the server has asked for the client to provide credentials";
      break;
    case 403:
      message = ServerMessage(response);
      break;
    case 404:
      message = "the server could not find the requested resource";
      break;
    case 405:
      message = "the server does not allow this method on the requested resource";
      break;
    case 409:
      message = "the server reported a conflict";
      break;
    case 422:
      message = "the server rejected our request due to an error in our request";
      break;
    case 429:
      message = "the server has received too many requests and has asked us to try again later";
      break;
    case 503:
      message = "the server is currently unable to handle the request";
      break;
    case 504:
      message =
          "the server was unable to return a response in the time allotted, but may still be "
          "processing the request";
      break;
    default:
      if (response.status >= 500) {
        message = "an error on the server (" + base::Quote(ServerMessage(response)) +
                  ") has prevented the request from succeeding";
      } else {
        message = "the server responded with the status code " + std::to_string(response.status) +
                  " but did not return more information";
      }
  }
  if (!request.resource.empty()) {
    std::string qualified = request.resource + (group.empty() ? "" : "." + group);
    std::string name = request.name.value_or("");
    message += " (" + base::AsciiLower(request.verb) + " " + qualified +
               (name.empty() ? "" : " " + name) + ")";
  }
  return base::Error(message);
}

base::Result<RestClient> RestClient::New(const RestConfig& config, std::string api_path,
                                         GroupVersion group_version) {
  RestClient c;
  c.config_ = config;
  if (c.config_.user_agent.empty()) c.config_.user_agent = DefaultUserAgent();
  c.api_path_ = std::move(api_path);
  c.group_version_ = std::move(group_version);

  if (c.config_.host.empty()) return base::Error("host must be a URL or a host:port pair");
  std::string host = c.config_.host;
  if (host.find("://") == std::string::npos) {
    const bool tls =
        !c.config_.tls.ca_pem.empty() || !c.config_.tls.cert_pem.empty() || c.config_.tls.insecure;
    host = (tls ? "https://" : "http://") + host;
  }
  base::Result<http::Url> url = http::ParseUrl(host);
  if (!url.ok()) return url.error();
  std::string path = url->path;
  while (!path.empty() && path.back() == '/') path.pop_back();
  c.base_url_ =
      url->scheme + "://" + url->HostForUrl() + (url->port.empty() ? "" : ":" + url->port) + path;

  c.clock_ = c.config_.clock ? c.config_.clock : base::RealClock();
  if (c.config_.rate_limiter) {
    c.limiter_ = c.config_.rate_limiter;
  } else if (c.config_.qps > 0) {
    if (c.config_.burst <= 0) {
      return base::Error(
          "burst is required to be greater than 0 when RateLimiter is not set and QPS is set to "
          "greater than 0");
    }
    c.limiter_ = std::make_shared<TokenBucket>(c.config_.qps, c.config_.burst, c.clock_);
  } else {
    c.limiter_ = std::make_shared<TokenBucket>(5.0, 10, c.clock_);
  }
  base::Result<Transport> transport = Transport::New(c.config_);
  if (!transport.ok()) return transport.error();
  c.transport_ = std::move(*transport);
  return c;
}

std::string RestClient::Url(const RestRequest& request) const {
  std::string url = base_url_;
  if (!request.absolute_path.empty()) {
    url += request.absolute_path;
  } else {
    std::vector<std::string> segments;
    auto add_path = [&segments](const std::string& p) {
      size_t start = 0;
      while (start <= p.size()) {
        size_t slash = p.find('/', start);
        std::string seg =
            p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!seg.empty()) segments.push_back(seg);
        start = slash == std::string::npos ? p.size() + 1 : slash + 1;
      }
    };
    add_path(api_path_);
    if (!group_version_.group.empty()) segments.push_back(group_version_.group);
    if (!group_version_.version.empty()) segments.push_back(group_version_.version);
    if (!request.resource.empty()) segments.push_back(request.resource);
    if (request.name && !request.name->empty()) segments.push_back(*request.name);
    for (const std::string& s : request.subresources) {
      if (!s.empty()) segments.push_back(s);
    }
    for (const std::string& s : segments)
      url += "/" + http::PercentEncode(s, http::EncodeRule::kPathSegment);
    if (segments.empty()) url += "/";
  }
  // Parameters go out sorted by key, as Kubernetes clients encode them.
  std::vector<std::pair<std::string, std::string>> params = request.params;
  std::stable_sort(params.begin(), params.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string query;
  for (const auto& [k, v] : params) {
    query += (query.empty() ? "" : "&") + http::PercentEncode(k, http::EncodeRule::kQuery) + "=" +
             http::PercentEncode(v, http::EncodeRule::kQuery);
  }
  if (!query.empty()) url += "?" + query;
  return url;
}

base::Result<http::Request> RestClient::Build(const RestRequest& request) const {
  if (request.name) {
    base::Status st = ValidateResourceName(*request.name);
    if (!st.ok()) return st.error();
  }
  http::Request r;
  r.method = request.verb;
  r.url = Url(request);
  r.headers.push_back({"Accept", "application/json, */*"});
  r.headers.push_back({"User-Agent", config_.user_agent});
  if (request.body) {
    r.body = *request.body;
    r.headers.push_back({"Content-Type", request.content_type});
  }
  // The transport's connection limits (30 s connect, 10 s TLS handshake)
  // are the request's defaults. The bound of the whole request (Deadline)
  // is given to each attempt as what is left of it (SendWithRetries).
  transport_.Apply(r);
  return r;
}

std::optional<base::Clock::TimePoint> RestClient::Deadline(const RestRequest& request) const {
  const std::chrono::milliseconds bound =
      request.timeout.count() > 0 ? request.timeout : config_.timeout;
  if (bound.count() <= 0) return std::nullopt;
  return clock_->Now() + bound;
}

namespace {

// What is left until `deadline` as an exchange's bound: at least 1 ms, as 0
// would mean none; 0 without a deadline.
std::chrono::milliseconds Left(const base::Clock& clock,
                               std::optional<base::Clock::TimePoint> deadline) {
  if (!deadline) return std::chrono::milliseconds(0);
  return std::max(std::chrono::ceil<std::chrono::milliseconds>(*deadline - clock.Now()),
                  std::chrono::milliseconds(1));
}

base::Error OutOfTimeForLimiter(const http::Request& built) {
  return base::Errorf(base::ErrorKind::kTimeout,
                      "{} {}: the client rate limiter would hold the request past its time-out",
                      http::MethodForError(built.method), base::Quote(http::RedactUrl(built.url)));
}

}  // namespace

base::Result<http::Response> RestClient::SendWithRetries(
    const RestRequest& request, const http::Request& built,
    const std::function<base::Result<http::Response>(std::chrono::milliseconds bound)>& attempt,
    const std::function<bool()>& may_repeat) const {
  const bool is_get = request.verb == "GET";
  const std::optional<base::Clock::TimePoint> deadline = Deadline(request);
  // Whether a pause of `d` leaves time for one more attempt.
  auto fits = [&](base::Clock::Duration d) { return !deadline || clock_->Now() + d < *deadline; };
  for (int retries = 0;; ++retries) {
    if (!limiter_->Wait(deadline)) return OutOfTimeForLimiter(built);
    base::Result<http::Response> reply = attempt(Left(*clock_, deadline));
    const bool retries_left = retries < config_.max_retries;
    if (!reply.ok()) {
      // Only a read is sent again after its connection broke off: a write
      // may have reached the server, which may have acted on it.
      if (is_get && retries_left && may_repeat() && IsBrokenOff(reply.error()) &&
          fits(kBrokenOffPause)) {
        clock_->Sleep(kBrokenOffPause);
        continue;
      }
      return reply;
    }
    // A reply that asks to be asked again, whatever the verb: the server
    // has not acted on the request.
    if (std::optional<std::chrono::seconds> wait = RetryAfterWait(*reply);
        wait && retries_left && fits(*wait)) {
      clock_->Sleep(*wait);
      continue;
    }
    return reply;
  }
}

base::Result<RestResponse> RestClient::Do(const RestRequest& request) const {
  base::Result<http::Request> built = Build(request);
  if (!built.ok()) return built.error();
  base::Result<http::Response> reply = SendWithRetries(
      request, *built,
      [&built](std::chrono::milliseconds bound) {
        built->timeout = bound;
        return http::Send(*built);
      },
      [] { return true; });
  if (!reply.ok()) return reply.error();
  if (!IsSuccess(reply->status)) return ResponseError(request, group_version_.group, *reply);
  if (std::optional<std::string> message = FailureStatusMessage(reply->body)) {
    return base::Error(*message);
  }
  return RestResponse{reply->status, std::move(reply->headers), std::move(reply->body)};
}

base::Status RestClient::DoStreaming(const RestRequest& request, BodyReader& reader) const {
  base::Result<http::Request> built = Build(request);
  if (!built.ok()) return built.error();
  // The reply may be far larger than any one body held in memory: the
  // reader holds one value at a time and bounds it, and `held` below is
  // bounded by the Status check.
  built->max_body_bytes = 0;
  // What Do reads from a whole body, kept as it passes: a refusal's body,
  // or the start of a success body, each only as far as the checks read
  // (one byte beyond the Status bound tells that it was passed). Each
  // attempt starts them afresh.
  std::string held;
  bool passed = false;  // a success body beyond the bound: not a Status
  bool stopped = false;
  size_t refusal_bytes = 0;  // of a refusal's body, read only for its Status
  auto on_chunk = [&](const http::Response& head, std::string_view chunk) {
    if (!passed && held.size() <= kMaxStatusSize) {
      held.append(chunk.substr(0, kMaxStatusSize + 1 - held.size()));
      if (IsSuccess(head.status) && held.size() > kMaxStatusSize) {
        passed = true;
        std::string().swap(held);
      }
    }
    if (!IsSuccess(head.status)) {
      // Bounded as Do bounds every body: one without end is not read for ever.
      refusal_bytes += chunk.size();
      return refusal_bytes <= http::kMaxBodyBytes;
    }
    if (!reader.Read(chunk)) {
      stopped = true;
      return false;
    }
    return true;
  };
  auto attempt = [&](std::chrono::milliseconds bound) -> base::Result<http::Response> {
    built->timeout = bound;
    reader.Reset();
    held.clear();
    passed = false;
    stopped = false;
    refusal_bytes = 0;
    base::Result<http::Response> head = kOverlapTransfer
                                            ? http::SendStreamingOverlapped(*built, on_chunk)
                                            : http::SendStreaming(*built, on_chunk);
    // A refusal past the bound ends the request, whatever it asks for.
    if (head.ok() && refusal_bytes > http::kMaxBodyBytes) {
      return http::BodyTooLargeError(built->method, built->url, http::kMaxBodyBytes);
    }
    return head;
  };
  base::Result<http::Response> head =
      SendWithRetries(request, *built, attempt, [&reader] { return !reader.Committed(); });
  if (!head.ok()) return head.error();
  if (stopped) return base::Ok();
  if (!IsSuccess(head->status)) {
    head->body = std::move(held);
    return ResponseError(request, group_version_.group, *head);
  }
  if (!passed) {
    if (std::optional<std::string> message = FailureStatusMessage(held)) {
      return base::Error(*message);
    }
  }
  return base::Ok();
}

base::Status RestClient::Watch(const RestRequest& request,
                               const std::function<bool(const base::Json& event)>& on_event) const {
  base::Result<http::Request> built = Build(request);
  if (!built.ok()) return built.error();
  // A watch may run for as long as events come; what is held at a time
  // (one event, or a refusal's body) is bounded here instead.
  const size_t held_bound = built->max_body_bytes;
  built->max_body_bytes = 0;
  const std::optional<base::Clock::TimePoint> deadline = Deadline(request);
  if (!limiter_->Wait(deadline)) return OutOfTimeForLimiter(*built);
  built->timeout = Left(*clock_, deadline);
  std::string pending;     // bytes of an unfinished line
  std::string error_body;  // the body of a refusal, up to the bound
  std::optional<base::Error> event_error;
  auto on_chunk = [&](const http::Response& head, std::string_view chunk) {
    if (!IsSuccess(head.status)) {
      error_body.append(chunk.substr(0, held_bound - error_body.size()));
      return error_body.size() < held_bound;
    }
    if (pending.size() + chunk.size() > held_bound) {
      event_error = base::Errorf(
          "unable to decode an event from the watch stream: event larger "
          "than {} bytes",
          held_bound);
      return false;
    }
    pending.append(chunk);
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line(base::TrimAsciiSpace(std::string_view(pending).substr(0, nl)));
      pending.erase(0, nl + 1);
      if (line.empty()) continue;
      base::Result<base::Json> event = base::ParseJson(line);
      if (!event.ok()) {
        event_error = event.error().Wrap("unable to decode an event from the watch stream");
        return false;
      }
      if (!on_event(*event)) return false;
    }
    return true;
  };
  base::Result<http::Response> head = http::SendStreaming(*built, on_chunk);
  if (!head.ok()) return head.error();
  if (event_error) return *event_error;
  if (!IsSuccess(head->status)) {
    http::Response full = std::move(*head);
    full.body = std::move(error_body);
    return ResponseError(request, group_version_.group, full);
  }
  std::string rest(base::TrimAsciiSpace(pending));
  if (!rest.empty()) {
    base::Result<base::Json> event = base::ParseJson(rest);
    if (!event.ok()) return event.error().Wrap("unable to decode an event from the watch stream");
    on_event(*event);
  }
  return base::Ok();
}

}  // namespace kube
