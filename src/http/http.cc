#include "http/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "base/file.h"
#include "base/strings.h"
#include "base/text_format.h"
#include "http/curl_handles.h"
#include "http/pem.h"
#include "http/proxy.h"
#include "http/tls_errors.h"
#include "http/url.h"

namespace http {
namespace {

using Clock = std::chrono::steady_clock;

// A line of text from libcurl (a header line, its parts, the error buffer)
// without the blanks before it and the blanks and line end after it.
std::string_view TrimCurlLine(std::string_view s) {
  return base::TrimRightChars(base::TrimLeftChars(s, " \t"), " \t\r\n");
}

bool HasHeader(const std::vector<Header>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const Header& h) { return base::EqualFold(h.name, name); });
}

void RemoveHeader(std::vector<Header>& headers, std::string_view name) {
  std::erase_if(headers, [&](const Header& h) { return base::EqualFold(h.name, name); });
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Headers that carry the caller's credentials. They travel on a redirect
// only to the same scheme, host and port: a redirect elsewhere, even to
// another port of the same host or a subdomain, may be another party.
constexpr std::string_view kCredentialHeaders[] = {"Authorization", "Www-Authenticate", "Cookie",
                                                   "Cookie2"};

bool SameOrigin(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.host == b.host && a.EffectivePort() == b.EffectivePort();
}

// State shared with libcurl's callbacks during one hop.
struct HopState {
  Response response;
  const ChunkHandler* on_chunk = nullptr;
  bool follow_redirects = false;
  bool stopped_by_handler = false;
  size_t max_body_bytes = 0;  // 0: none
  size_t body_bytes = 0;
  bool too_large = false;
  /// The blank line that ends the reply's head has arrived.
  bool head_ended = false;
};

// Which connection limit ended a hop, if any.
enum class ConnectLimit { kNone, kConnect, kHandshake };

// The connection phase of one hop. libcurl has one time-out for TCP connect
// and TLS handshake together; the two limits are kept apart here. The
// handshake starts when libcurl sets up its TLS context (after the TCP
// connect, and after a proxy's tunnel), and the phase ends once a
// connection, new or reused, is ready for the request. The progress
// callback checks the limits; libcurl calls it at least once a second.
struct ConnectPhase {
  Clock::time_point start = Clock::now();
  std::chrono::milliseconds connect_limit{0};
  std::chrono::milliseconds handshake_limit{0};
  std::optional<Clock::time_point> handshake_start;
  const std::atomic<bool>* cancelled = nullptr;
  bool ready = false;
  ConnectLimit hit = ConnectLimit::kNone;
};

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* phase = static_cast<ConnectPhase*>(user);
  if (phase->cancelled != nullptr && phase->cancelled->load(std::memory_order_relaxed)) return 1;
  if (phase->ready) return 0;
  const Clock::time_point now = Clock::now();
  if (phase->handshake_start) {
    if (phase->handshake_limit.count() > 0 &&
        now - *phase->handshake_start > phase->handshake_limit) {
      phase->hit = ConnectLimit::kHandshake;
      return 1;
    }
  } else if (phase->connect_limit.count() > 0 && now - phase->start > phase->connect_limit) {
    phase->hit = ConnectLimit::kConnect;
    return 1;
  }
  return 0;
}

CURLcode OnTlsContext(CURL*, void* ssl_ctx, void* user) {
  static_cast<ConnectPhase*>(user)->handshake_start = Clock::now();
  WatchCertificateCheck(ssl_ctx);  // for the wording of a verification failure
  return CURLE_OK;
}

int OnConnectionReady(void* user, char*, char*, int, int) {
  static_cast<ConnectPhase*>(user)->ready = true;
  return CURL_PREREQFUNC_OK;
}

// "30s", "250ms": a limit as the errors name it.
std::string LimitText(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + "s";
  return std::to_string(limit.count()) + "ms";
}

// The error text of a hop ended by a connection limit, in the words of Go's
// transport plus the limit that was hit. `dialed` is "host:port" of the
// server, or of the proxy when one is used.
std::string ConnectLimitText(const ConnectPhase& phase, const std::string& dialed, bool via_proxy) {
  if (phase.hit == ConnectLimit::kHandshake) {
    return "net/http: TLS handshake timeout (handshake limit " + LimitText(phase.handshake_limit) +
           ")";
  }
  return std::string(via_proxy ? "proxyconnect tcp: " : "") + "dial tcp " + dialed +
         ": i/o timeout (connect limit " + LimitText(phase.connect_limit) + ")";
}

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* state = static_cast<HopState*>(user);
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    // A new status line (after 100 Continue or a proxy's CONNECT reply)
    // starts the head afresh.
    state->response.headers = Headers();
    state->response.reason.clear();
    state->head_ended = false;
    std::string_view rest = TrimCurlLine(line);
    size_t sp = rest.find(' ');
    rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
    size_t sp2 = rest.find(' ');
    std::string code(rest.substr(0, sp2));
    state->response.status = std::atoi(code.c_str());
    if (sp2 != std::string_view::npos)
      state->response.reason = std::string(TrimCurlLine(rest.substr(sp2 + 1)));
    return size * n;
  }
  if (TrimCurlLine(line).empty()) {
    state->head_ended = true;
    return size * n;
  }
  size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    state->response.headers.Add(std::string(TrimCurlLine(line.substr(0, colon))),
                                std::string(TrimCurlLine(line.substr(colon + 1))));
  }
  return size * n;
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* state = static_cast<HopState*>(user);
  std::string_view chunk(data, size * n);
  // Counted before a redirect's body is dropped: one that never ends would
  // otherwise be read for ever.
  state->body_bytes += chunk.size();
  if (state->max_body_bytes > 0 && state->body_bytes > state->max_body_bytes) {
    state->too_large = true;
    return 0;  // ends the transfer
  }
  if (state->follow_redirects && IsRedirect(state->response.status) &&
      state->response.headers.Has("Location")) {
    // The body of a redirect being followed is dropped. A stream has no
    // bound of its own, but a redirect's body is no part of it.
    if (state->body_bytes > kMaxBodyBytes) {
      state->too_large = true;
      return 0;
    }
    return chunk.size();
  }
  if (state->on_chunk == nullptr) {
    state->response.body.append(chunk);
    return chunk.size();
  }
  if (!(*state->on_chunk)(state->response, chunk)) {
    state->stopped_by_handler = true;
    return 0;
  }
  return chunk.size();
}

base::ErrorKind Classify(CURLcode code, long os_errno, const std::string& detail) {
  if (code == CURLE_SSL_CONNECT_ERROR) {
    // A peer that hangs up during the handshake: the same early end of the
    // connection as a missing reply, not a certificate problem.
    if (os_errno == ECONNRESET) return base::ErrorKind::kConnectionReset;
    if (detail.find("SSL_ERROR_SYSCALL") != std::string::npos ||
        detail.find("unexpected eof") != std::string::npos) {
      return base::ErrorKind::kEarlyEof;
    }
    return base::ErrorKind::kTls;
  }
  switch (code) {
    case CURLE_COULDNT_CONNECT:
      return os_errno == ECONNREFUSED ? base::ErrorKind::kConnectionRefused
                                      : base::ErrorKind::kOther;
    case CURLE_OPERATION_TIMEDOUT:
      return base::ErrorKind::kTimeout;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return base::ErrorKind::kConnectionReset;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return base::ErrorKind::kEarlyEof;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return base::ErrorKind::kTls;
    default:
      return base::ErrorKind::kOther;
  }
}

// Collects the first failing curl_easy_setopt so that none goes unchecked.
class Options {
 public:
  explicit Options(CURL* h) : h_(h) {}
  template <typename T>
  void Set(CURLoption opt, T value) {
    if (code_ != CURLE_OK) return;
    code_ = curl_easy_setopt(h_, opt, value);
  }
  CURLcode code() const { return code_; }

 private:
  CURL* h_;
  CURLcode code_ = CURLE_OK;
};

// The proxy URL a hop goes through as libcurl takes it; "" for none. A
// configured proxy applies to every host, loopback included; environment
// proxies never to loopback.
std::string ChooseProxy(const Request& request, const base::Result<Url>& target) {
  if (!target.ok()) return "";
  std::string proxy;
  if (request.proxy_mode == ProxyMode::kExplicit) {
    proxy = request.proxy_url;
  } else if (request.proxy_mode == ProxyMode::kEnvironment) {
    proxy = ProxyFromEnvironment(*target);
  }
  // A SOCKS5 proxy resolves the target's name itself, as Kubernetes clients
  // have it; libcurl spells that socks5h.
  if (base::Result<Url> u = ParseUrl(proxy); u.ok() && u->scheme == "socks5") {
    proxy = "socks5h" + proxy.substr(proxy.find("://"));
  }
  return proxy;
}

// An https proxy is verified against the request's trusted roots (the
// system's when none are set) unless verification is off. The client
// certificate is for the server only and is not shown to the proxy.
void SetProxy(Options& o, const TlsSettings& tls, const std::string& proxy) {
  o.Set(CURLOPT_PROXY, proxy.c_str());
  o.Set(CURLOPT_NOPROXY, "");
  if (proxy.empty()) return;
  o.Set(CURLOPT_PROXY_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  o.Set(CURLOPT_PROXY_SSL_VERIFYPEER, tls.insecure ? 0L : 1L);
  o.Set(CURLOPT_PROXY_SSL_VERIFYHOST, tls.insecure ? 0L : 2L);
  if (!tls.ca_pem.empty()) {
    curl_blob ca = BlobOf(tls.ca_pem);
    o.Set(CURLOPT_PROXY_CAINFO_BLOB, &ca);
    o.Set(CURLOPT_PROXY_CAINFO, static_cast<char*>(nullptr));
    o.Set(CURLOPT_PROXY_CAPATH, static_cast<char*>(nullptr));
  }
}

// libcurl's error text with the proxy's password masked, in case a message
// quotes the proxy's URL or its password. The URL may be one that does not
// parse (a typo in its port), so the password is found as a reader would
// find it. (Very short passwords are left: masking them would garble the
// text and they cannot be told from ordinary words.)
std::string WithoutProxyCredentials(std::string text, const std::string& proxy) {
  const std::string redacted = RedactUrl(proxy);
  if (redacted == proxy) return text;
  for (size_t at = text.find(proxy); at != std::string::npos;
       at = text.find(proxy, at + redacted.size())) {
    text.replace(at, proxy.size(), redacted);
  }
  const std::string password = UrlPassword(proxy);
  if (password.size() < 4) return text;
  for (size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + 5)) {
    text.replace(at, password.size(), "xxxxx");
  }
  return text;
}

// One hop of an exchange: the request as sent on the wire for this URL.
struct Hop {
  std::string method;
  std::string url;
  std::vector<Header> headers;
  std::string body;
};

struct HopResult {
  CURLcode code = CURLE_OK;
  long os_errno = 0;
  std::string detail;  // libcurl's error buffer
  std::string redirect_url;
  /// Set when a connection limit ended the hop: the error text to give.
  std::string connect_limit_text;
  /// Set when certificate verification failed: the reason as Kubernetes
  /// clients word it.
  std::string verify_text;
  /// The reply's Content-Encoding, when its body could not be decoded.
  std::string bad_encoding;
  /// The connection ended after a request that is not a read had gone out,
  /// and it was not sent again.
  bool resend_refused = false;
};

// The wording of a certificate verification failure; "" when it is not one
// or not one worded here. `checked_host` is the name the certificate had to
// match.
std::string VerifyFailureText(CURL* easy, CURLcode code, const PeerCertificate& peer,
                              const std::string& checked_host) {
  if (code != CURLE_PEER_FAILED_VERIFICATION) return "";
  long verify_result = 0;
  if (curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verify_result) != CURLE_OK) return "";
  // libcurl reports 1 (unspecified) until OpenSSL's result is known. A
  // chain that verified leaves only libcurl's own check of the host name.
  if (verify_result <= 1 && peer.error == 0) {
    return VerificationFailureText(VerifyFailure::kHostName, 0, peer, checked_host);
  }
  if (verify_result <= 1) verify_result = peer.error;
  return VerificationFailureText(VerifyFailure::kChain, verify_result, peer, checked_host);
}

// Bounds the connection phase with the request's two limits. libcurl's own
// connect time-out stays as a backstop behind them.
void SetConnectLimits(Options& o, const Request& request, ConnectPhase& phase) {
  phase.connect_limit = request.connect_timeout;
  phase.handshake_limit = request.tls_handshake_timeout;
  phase.cancelled = request.cancelled;
  if (phase.connect_limit.count() > 0 && phase.handshake_limit.count() > 0) {
    auto backstop = phase.connect_limit + phase.handshake_limit + std::chrono::seconds(2);
    o.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(backstop.count()));
  }
  o.Set(CURLOPT_NOPROGRESS, 0L);
  o.Set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
  o.Set(CURLOPT_XFERINFODATA, &phase);
  o.Set(CURLOPT_SSL_CTX_FUNCTION, &OnTlsContext);
  o.Set(CURLOPT_SSL_CTX_DATA, &phase);
  o.Set(CURLOPT_PREREQFUNCTION, &OnConnectionReady);
  o.Set(CURLOPT_PREREQDATA, &phase);
}

// "host:port" the hop's socket goes to: the proxy's when there is one.
std::string DialedAddress(const base::Result<Url>& target, const std::string& proxy) {
  base::Result<Url> u = proxy.empty() ? target : ParseUrl(proxy);
  if (!u.ok()) return "";
  return u->HostForUrl() + ":" + u->EffectivePort();
}

void LockShared(CURL*, curl_lock_data data, curl_lock_access, void* locks) {
  static_cast<std::mutex*>(locks)[data].lock();
}

void UnlockShared(CURL*, curl_lock_data data, void* locks) {
  static_cast<std::mutex*>(locks)[data].unlock();
}

CURLSH* NewSharedCaches(std::mutex* locks) {
  CURLSH* sh = curl_share_init();
  if (sh == nullptr) return sh;
  if (curl_share_setopt(sh, CURLSHOPT_LOCKFUNC, &LockShared) != CURLSHE_OK ||
      curl_share_setopt(sh, CURLSHOPT_UNLOCKFUNC, &UnlockShared) != CURLSHE_OK ||
      curl_share_setopt(sh, CURLSHOPT_USERDATA, static_cast<void*>(locks)) != CURLSHE_OK ||
      curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK ||
      curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK ||
      curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK) {
    curl_share_cleanup(sh);
    return nullptr;  // each request then connects on its own
  }
  return sh;
}

// One connection cache and TLS session cache for the whole process, so that
// requests to one server (the compatibility check, then the command) travel
// over one connection with one handshake. libcurl hands a cached connection
// or session only to a request whose TLS settings (trusted roots, client
// certificate, verification switches) and proxy equal those it was made
// with. Made on first use; CloseIdleConnections ends it.
struct SharedCacheState {
  std::mutex mu;
  std::mutex locks[CURL_LOCK_DATA_LAST];
  CURLSH* share = nullptr;
};

SharedCacheState& SharedCache() {
  static SharedCacheState* const state = new SharedCacheState();  // lives as long as the process
  return *state;
}

CURLSH* SharedCaches() {
  SharedCacheState& c = SharedCache();
  std::lock_guard<std::mutex> lock(c.mu);
  if (c.share == nullptr) c.share = NewSharedCaches(c.locks);
  return c.share;
}

// Where a hop's request goes: the URL as libcurl takes it, the headers to
// send, and libcurl's connect-to entry ("" for none).
struct HopTarget {
  std::string url;
  std::vector<Header> headers;
  std::string connect_to;
};

// The target of a hop. With a TLS server name other than the URL's host,
// the certificate is checked against the server name while the socket goes
// to the URL's own address; the Host header keeps the URL's host.
HopTarget TargetFor(const Hop& hop, const base::Result<Url>& parsed,
                    const std::string& server_name) {
  HopTarget target{hop.url, hop.headers, ""};
  if (!parsed.ok() || server_name.empty() || parsed->scheme != "https" ||
      parsed->host == server_name) {
    return target;
  }
  CurlUrl u;
  if (!u || curl_url_set(u.get(), CURLUPART_URL, hop.url.c_str(), 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_HOST, server_name.c_str(), 0) != CURLUE_OK) {
    return target;
  }
  char* rewritten = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &rewritten, 0) != CURLUE_OK) return target;
  target.url = rewritten;
  curl_free(rewritten);
  const std::string port = parsed->EffectivePort();
  target.connect_to = server_name + ":" + port + ":" + parsed->HostForUrl() + ":" + port;
  if (!HasHeader(target.headers, "Host")) {
    std::string host = parsed->HostForUrl();
    if (!parsed->port.empty()) host += ":" + parsed->port;
    target.headers.insert(target.headers.begin(), Header{"Host", host});
  }
  return target;
}

// The URL and the connect-to entry, kept in `connect_list` for the transfer.
void SetTarget(Options& o, const HopTarget& target, CurlSlist& connect_list) {
  o.Set(CURLOPT_URL, target.url.c_str());
  if (!target.connect_to.empty()) {
    connect_list.Append(target.connect_to);
    o.Set(CURLOPT_CONNECT_TO, connect_list.get());
  }
}

// The body of a request that is not a read, handed to libcurl piece by
// piece. When a kept connection turns out dead after part of a request went
// out, libcurl rewinds the body to send the request again on a fresh
// connection; the server may have acted on the first copy (an instance
// created, or deleted), so the rewind is refused once any byte was handed
// over and the exchange fails instead. A rewind before that is harmless.
struct BodySource {
  std::string_view data;
  size_t offset = 0;
  bool resend_refused = false;
};

size_t OnReadBody(char* buffer, size_t size, size_t n, void* user) {
  auto* source = static_cast<BodySource*>(user);
  const size_t count = std::min(size * n, source->data.size() - source->offset);
  std::memcpy(buffer, source->data.data() + source->offset, count);
  source->offset += count;
  return count;
}

int OnSeekBody(void* user, curl_off_t offset, int origin) {
  auto* source = static_cast<BodySource*>(user);
  if (origin == SEEK_SET && offset == 0 && source->offset == 0) return CURL_SEEKFUNC_OK;
  source->resend_refused = true;
  return CURL_SEEKFUNC_FAIL;
}

bool IsRead(std::string_view method) { return method == "GET" || method == "HEAD"; }

// Method and body; true when the hop sends a body (POST, PUT and PATCH
// always do, if empty). The body is not copied: `hop` and `source` outlive
// the transfer. A request that is not a read is written at most once: its
// body comes through `source`, which cannot be sent twice, and one without
// a body goes on a new connection, which libcurl never retries.
bool SetMethodAndBody(Options& o, const Hop& hop, BodySource& source) {
  const bool has_body =
      !hop.body.empty() || hop.method == "POST" || hop.method == "PUT" || hop.method == "PATCH";
  if (hop.method == "GET" && !has_body) {
    o.Set(CURLOPT_HTTPGET, 1L);
  } else if (hop.method == "HEAD") {
    o.Set(CURLOPT_NOBODY, 1L);
  } else {
    o.Set(CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
  if (has_body && IsRead(hop.method)) {
    o.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
    o.Set(CURLOPT_POSTFIELDS, hop.body.data());
  } else if (has_body) {
    source.data = hop.body;
    o.Set(CURLOPT_POST, 1L);
    o.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
    o.Set(CURLOPT_READFUNCTION, &OnReadBody);
    o.Set(CURLOPT_READDATA, static_cast<void*>(&source));
    o.Set(CURLOPT_SEEKFUNCTION, &OnSeekBody);
    o.Set(CURLOPT_SEEKDATA, static_cast<void*>(&source));
  } else if (!IsRead(hop.method)) {
    o.Set(CURLOPT_FRESH_CONNECT, 1L);
  }
  return has_body;
}

// Headers exactly as given, then Accept-Encoding when gzip is asked for,
// kept in `list` for the transfer; libcurl's own defaults (Accept,
// Content-Type, Expect) are switched off.
void SetHeaders(Options& o, const std::vector<Header>& headers, bool has_body, bool accept_gzip,
                CurlSlist& list) {
  for (const Header& h : headers) {
    list.Append(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
  }
  if (accept_gzip && !HasHeader(headers, "Accept-Encoding")) list.Append("Accept-Encoding: gzip");
  if (!HasHeader(headers, "Accept")) list.Append("Accept:");
  if (has_body && !HasHeader(headers, "Content-Type")) list.Append("Content-Type:");
  list.Append("Expect:");
  o.Set(CURLOPT_HTTPHEADER, list.get());
}

// TLS 1.2 or later; verification unless switched off; trusted roots from
// PEM text replace the system's; the client certificate and key from PEM
// text (libcurl copies the blobs).
void SetTls(Options& o, const TlsSettings& tls) {
  o.Set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (tls.insecure) {
    o.Set(CURLOPT_SSL_VERIFYPEER, 0L);
    o.Set(CURLOPT_SSL_VERIFYHOST, 0L);
    if (tls.ca_pem.empty()) {  // nothing is verified: load no trust store
      o.Set(CURLOPT_CAINFO, static_cast<char*>(nullptr));
      o.Set(CURLOPT_CAPATH, static_cast<char*>(nullptr));
    }
  } else {
    o.Set(CURLOPT_SSL_VERIFYPEER, 1L);
    o.Set(CURLOPT_SSL_VERIFYHOST, 2L);
  }
  if (!tls.ca_pem.empty()) {
    curl_blob ca = BlobOf(tls.ca_pem);
    o.Set(CURLOPT_CAINFO_BLOB, &ca);
    o.Set(CURLOPT_CAINFO, static_cast<char*>(nullptr));  // no system roots beside it
    o.Set(CURLOPT_CAPATH, static_cast<char*>(nullptr));
  }
  if (!tls.cert_pem.empty() && !tls.key_pem.empty()) {
    curl_blob cert = BlobOf(tls.cert_pem);
    curl_blob key = BlobOf(tls.key_pem);
    o.Set(CURLOPT_SSLCERT_BLOB, &cert);
    o.Set(CURLOPT_SSLCERTTYPE, "PEM");
    o.Set(CURLOPT_SSLKEY_BLOB, &key);
    o.Set(CURLOPT_SSLKEYTYPE, "PEM");
    // An empty passphrase: a key that still turns out encrypted fails to
    // load instead of the TLS library asking on the terminal.
    o.Set(CURLOPT_KEYPASSWD, "");
  }
}

// The connection limits (watched through `phase`) and what is left of the
// whole exchange's deadline, at least one millisecond.
void SetTimeouts(Options& o, const Request& request, std::optional<Clock::time_point> deadline,
                 ConnectPhase& phase) {
  SetConnectLimits(o, request, phase);
  if (deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
    o.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<int64_t>(left.count(), 1)));
  }
}

// What a failed transfer's error needs beyond libcurl's code: the system
// error, the connection limit that was hit, the wording of a certificate
// verification failure.
void ExplainFailure(CURL* easy, const Request& request, const base::Result<Url>& parsed,
                    const std::string& proxy, const ConnectPhase& phase,
                    const PeerCertificate& peer, HopResult& result) {
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &result.os_errno);
  if (result.code == CURLE_ABORTED_BY_CALLBACK && phase.hit != ConnectLimit::kNone) {
    result.connect_limit_text =
        ConnectLimitText(phase, DialedAddress(parsed, proxy), !proxy.empty());
  }
  if (parsed.ok()) {
    const std::string& checked =
        request.tls.server_name.empty() ? parsed->host : request.tls.server_name;
    result.verify_text = VerifyFailureText(easy, result.code, peer, checked);
  }
}

// The status of a finished transfer and where it redirects to, if anywhere.
void ReadStatus(CURL* easy, HopState& state, HopResult& result) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  state.response.status = static_cast<int>(status);
  char* location = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
      location != nullptr) {
    result.redirect_url = location;
  }
}

// One hop: the request for one URL, set up by concern (target and server
// name, method and body, headers, TLS, proxy, time-outs) and performed.
HopResult PerformHop(const Request& request, const Hop& hop,
                     std::optional<Clock::time_point> deadline, HopState& state) {
  HopResult result;
  CurlEasy easy;
  if (!easy) {
    result.code = CURLE_OUT_OF_MEMORY;
    return result;
  }
  char errbuf[CURL_ERROR_SIZE] = {0};
  Options o(easy.get());
  o.Set(CURLOPT_ERRORBUFFER, errbuf);
  o.Set(CURLOPT_NOSIGNAL, 1L);
  o.Set(CURLOPT_PROTOCOLS_STR, "http,https");
  o.Set(CURLOPT_FOLLOWLOCATION, 0L);  // followed here, to control headers
  if (CURLSH* shared = SharedCaches(); shared != nullptr) o.Set(CURLOPT_SHARE, shared);

  const base::Result<Url> parsed = ParseUrl(hop.url);
  const HopTarget target = TargetFor(hop, parsed, request.tls.server_name);
  CurlSlist connect_list;
  SetTarget(o, target, connect_list);
  BodySource body_source;
  const bool has_body = SetMethodAndBody(o, hop, body_source);
  CurlSlist header_list;
  SetHeaders(o, target.headers, has_body, request.accept_gzip, header_list);
  // Turns on libcurl's decoding, before OnBody sees the body; the header it
  // would add itself (second in the head) gives way to the one set above.
  if (request.accept_gzip) o.Set(CURLOPT_ACCEPT_ENCODING, "gzip");
  SetTls(o, request.tls);
  // Proxy: decided here; libcurl's own reading of the environment is off.
  const std::string proxy = ChooseProxy(request, parsed);
  SetProxy(o, request.tls, proxy);
  if (request.version == HttpVersion::kHttp11) {
    o.Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  }
  ConnectPhase phase;
  SetTimeouts(o, request, deadline, phase);
  o.Set(CURLOPT_HEADERFUNCTION, &OnHeader);
  o.Set(CURLOPT_HEADERDATA, &state);
  o.Set(CURLOPT_WRITEFUNCTION, &OnBody);
  o.Set(CURLOPT_WRITEDATA, &state);
  if (o.code() != CURLE_OK) {
    result.code = o.code();
    return result;
  }

  PeerCertificate peer;
  {
    CertificateWatch watch(&peer);
    result.code = curl_easy_perform(easy.get());
  }
  result.detail = WithoutProxyCredentials(std::string(TrimCurlLine(errbuf)), proxy);
  result.resend_refused = result.code != CURLE_OK && body_source.resend_refused;
  if (result.code == CURLE_BAD_CONTENT_ENCODING) {
    result.bad_encoding = state.response.headers.Get("Content-Encoding");
  }
  if (result.code != CURLE_OK) {
    ExplainFailure(easy.get(), request, parsed, proxy, phase, peer, result);
  } else {
    ReadStatus(easy.get(), state, result);
  }
  return result;
}

// A reply body that is not what its Content-Encoding says, with the
// decoder's reason when libcurl gives one.
std::string BadEncodingText(const HopResult& r) {
  constexpr std::string_view kDecoderPrefix = "Error while processing content unencoding: ";
  std::string encoding = base::AsciiLower(r.bad_encoding);
  std::string_view detail = r.detail;
  if (!detail.starts_with(kDecoderPrefix)) {
    return "reply has a Content-Encoding that cannot be decoded: " + base::Quote(r.bad_encoding);
  }
  detail.remove_prefix(kDecoderPrefix.size());
  return "reply body is not valid " + (encoding.empty() ? std::string("gzip") : encoding) + ": " +
         std::string(detail);
}

// What went wrong in a failed hop, after the method and URL.
std::string HopErrorText(const HopResult& r) {
  if (r.resend_refused) {
    return "the connection closed before a reply, after the request was sent; it was not sent "
           "again, as the server may have acted on it";
  }
  if (!r.connect_limit_text.empty()) return r.connect_limit_text;
  if (!r.verify_text.empty()) return r.verify_text;
  if (r.code == CURLE_BAD_CONTENT_ENCODING) return BadEncodingText(r);
  std::string text = curl_easy_strerror(r.code);
  if (!r.detail.empty() && r.detail != text) text += ": " + r.detail;
  return text;
}

base::Result<Response> Exchange(const Request& request, const ChunkHandler* on_chunk) {
  const std::string op = MethodForError(request.method.empty() ? "GET" : request.method);
  std::optional<Clock::time_point> deadline;
  if (request.timeout.count() > 0) deadline = Clock::now() + request.timeout;

  base::Result<Url> initial = ParseUrl(request.url);
  if (!initial.ok()) {
    return base::Errorf("{} {}: {}", op, base::Quote(RedactUrl(request.url)),
                        initial.error().message());
  }
  if (base::Status st = CheckHeaders(request.headers); !st.ok()) {
    return base::Errorf("{} {}: {}", op, base::Quote(RedactUrl(request.url)), st.error().message());
  }
  if (!request.tls.key_pem.empty() && IsEncryptedPemKey(request.tls.key_pem)) {
    return base::Errorf(base::ErrorKind::kTls, "{} {}: {}", op, base::Quote(RedactUrl(request.url)),
                        kEncryptedKeyError);
  }
  Hop hop{request.method.empty() ? "GET" : request.method, request.url, request.headers,
          request.body};
  for (int redirects = 0;; ++redirects) {
    HopState state;
    state.on_chunk = on_chunk;
    state.follow_redirects = request.max_redirects > 0;
    state.max_body_bytes = request.max_body_bytes;
    HopResult r = PerformHop(request, hop, deadline, state);
    if (r.code == CURLE_WRITE_ERROR && state.too_large) {
      return BodyTooLargeError(request.method.empty() ? "GET" : request.method, hop.url,
                               request.max_body_bytes > 0 ? request.max_body_bytes : kMaxBodyBytes);
    }
    if (r.code == CURLE_WRITE_ERROR && state.stopped_by_handler) {
      state.response.body.clear();
      return std::move(state.response);
    }
    if (r.code == CURLE_OK && !state.head_ended) {
      // libcurl takes a connection that closes inside an unfinished header
      // line for the end of a whole reply; it is a reply cut short.
      return base::Errorf(base::ErrorKind::kEarlyEof, "{} {}: reply cut short inside its headers",
                          op, base::Quote(RedactUrl(hop.url)));
    }
    if (r.code != CURLE_OK) {
      const base::ErrorKind kind = r.resend_refused ? base::ErrorKind::kEarlyEof
                                   : r.connect_limit_text.empty()
                                       ? Classify(r.code, r.os_errno, r.detail)
                                       : base::ErrorKind::kTimeout;
      return base::Errorf(kind, "{} {}: {}", op, base::Quote(RedactUrl(hop.url)), HopErrorText(r));
    }
    Response& resp = state.response;
    if (request.max_redirects <= 0 || !IsRedirect(resp.status) || r.redirect_url.empty()) {
      if (on_chunk != nullptr) resp.body.clear();
      return std::move(resp);
    }
    if (redirects >= request.max_redirects) {
      return base::Errorf("{} {}: stopped after {} redirects", op,
                          base::Quote(RedactUrl(r.redirect_url)), request.max_redirects);
    }
    // 301, 302 and 303 turn a request with a body into a GET without one;
    // 307 and 308 repeat it as it was.
    if ((resp.status == 301 || resp.status == 302 || resp.status == 303) && hop.method != "GET" &&
        hop.method != "HEAD") {
      hop.method = "GET";
      hop.body.clear();
      RemoveHeader(hop.headers, "Content-Type");
      RemoveHeader(hop.headers, "Content-Length");
    }
    base::Result<Url> from = ParseUrl(hop.url);
    base::Result<Url> next = ParseUrl(r.redirect_url);
    const bool has_credentials =
        std::any_of(std::begin(kCredentialHeaders), std::end(kCredentialHeaders),
                    [&](std::string_view h) { return HasHeader(hop.headers, h); });
    if (has_credentials && from.ok() && next.ok() && from->scheme == "https" &&
        next->scheme != "https") {
      // Dropping the credentials would still send the request in the clear
      // and get a confusing refusal back; the server asked for a downgrade.
      return base::Errorf("{} {}: refusing to follow a redirect from https to {} with credentials",
                          op, base::Quote(RedactUrl(hop.url)),
                          base::Quote(RedactUrl(r.redirect_url)));
    }
    if (!from.ok() || !next.ok() || !SameOrigin(*from, *next)) {
      for (std::string_view h : kCredentialHeaders) RemoveHeader(hop.headers, h);
    }
    hop.url = r.redirect_url;
  }
}

}  // namespace

std::string ShownErrorBody(std::string_view body) {
  if (body.size() <= kMaxErrorBodyShown) return std::string(body);
  size_t cut = kMaxErrorBodyShown;
  // Back off over continuation bytes so that no character is split.
  while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
  return std::string(body.substr(0, cut)) + "...";
}

base::Status CheckHeaders(const std::vector<Header>& headers) {
  // A line break would end the header and start another of the sender's
  // choosing; a NUL would cut the value short where libcurl copies it.
  constexpr std::string_view kBreaking("\r\n\0", 3);
  for (const Header& h : headers) {
    if (h.name.empty() || h.name.find_first_of(kBreaking) != std::string::npos ||
        h.name.find(':') != std::string::npos) {
      return base::Errorf("invalid header name {}", base::Quote(h.name));
    }
    if (h.value.find_first_of(kBreaking) != std::string::npos) {
      // The value is not shown: it may be a credential.
      return base::Errorf("invalid value for header {}: it contains CR, LF or NUL",
                          base::Quote(h.name));
    }
  }
  return base::Ok();
}

void Headers::Add(std::string name, std::string value) {
  entries_.push_back(Header{std::move(name), std::move(value)});
}

std::string Headers::Get(std::string_view name) const {
  for (const Header& h : entries_) {
    if (base::EqualFold(h.name, name)) return h.value;
  }
  return "";
}

bool Headers::Has(std::string_view name) const { return HasHeader(entries_, name); }

base::Error BodyTooLargeError(std::string_view method, std::string_view url, size_t bound) {
  return base::Errorf(base::ErrorKind::kBodyTooLarge, "{} {}: reply body larger than {}",
                      MethodForError(method), base::Quote(RedactUrl(url)), base::FormatSize(bound));
}

std::string MethodForError(std::string_view method) {
  if (method.empty()) return "";
  return std::string(1, method[0]) + base::AsciiLower(method.substr(1));
}

void CloseIdleConnections() {
  SharedCacheState& c = SharedCache();
  std::lock_guard<std::mutex> lock(c.mu);
  if (c.share != nullptr && curl_share_cleanup(c.share) == CURLSHE_OK) c.share = nullptr;
}

base::Result<Response> Send(const Request& request) { return Exchange(request, nullptr); }

base::Result<Response> SendStreaming(const Request& request, const ChunkHandler& on_chunk) {
  return Exchange(request, &on_chunk);
}

}  // namespace http
