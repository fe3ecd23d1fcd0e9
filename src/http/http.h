#ifndef OBJECTSTORE_HTTP_HTTP_H_
#define OBJECTSTORE_HTTP_HTTP_H_

// The program's one HTTPS client: a request with its TLS settings, time-outs,
// redirect and proxy policy goes in; status, reason, headers and body come out,
// or an error. Transport failure is kept apart from HTTP status: any reply,
// whatever its status, is a Response.
//
// libcurl must have been initialised by the process (by the lazy loader in
// src/http/lazy when it loads the library, by main when the executable is
// linked without that loader, by the test main); never here.
// A new call into libcurl, libssl or libcrypto needs a line in
// src/http/lazy/lazy_calls.inc, or the executable does not link.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace http {

/// TLS settings of one request. PEM texts are held in memory, never written
/// to disk.
struct TlsSettings {
  /// Trusted roots; when set they replace the system roots.
  std::string ca_pem;
  /// Client certificate and its key, both PEM; used when both are set.
  std::string cert_pem;
  std::string key_pem;
  /// Turns off verification of the peer's certificate and host name.
  bool insecure = false;
  /// Name sent as SNI and checked against the certificate instead of the
  /// URL's host, while still connecting to the URL's address.
  std::string server_name;
};

enum class ProxyMode {
  kNone,         ///< always a direct connection
  kEnvironment,  ///< HTTPS_PROXY / HTTP_PROXY / NO_PROXY, upper or lower case
  kExplicit,     ///< Request::proxy_url, for every host (loopback included)
};

enum class HttpVersion { kDefault, kHttp11 };

struct Header {
  std::string name;
  std::string value;
};

/// Response headers in arrival order with case-insensitive lookup.
class Headers {
 public:
  void Add(std::string name, std::string value);
  /// First value of the header, or "" when absent.
  std::string Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  const std::vector<Header>& entries() const { return entries_; }

 private:
  std::vector<Header> entries_;
};

/// Default bound on a reply body. Replies are objects, lists of instances
/// and credential pages of some kilobytes; a body past this is a broken or
/// hostile server, and without a bound it would grow the process until it
/// runs out of memory.
inline constexpr size_t kMaxBodyBytes = size_t{64} << 20;

/// How much of an error reply's body a message shows: enough for any
/// server's explanation, short enough to read on a terminal.
inline constexpr size_t kMaxErrorBodyShown = 2048;

struct Request {
  std::string method = "GET";
  std::string url;
  /// Sent in this order. A header the caller does not set is not added by
  /// the transport (no default Accept or Content-Type), except Host and,
  /// with `accept_gzip`, Accept-Encoding.
  std::vector<Header> headers;
  std::string body;
  TlsSettings tls;
  /// Bound on the TCP connect (through a proxy: until its tunnel is open).
  /// 0 = no bound of its own: then `timeout` bounds the connection phase.
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  /// Bound on the TLS handshake, from its start; 0 = no bound of its own.
  /// The two limits are checked at least once a second.
  std::chrono::milliseconds tls_handshake_timeout{std::chrono::seconds(10)};
  /// Bound on the whole exchange, redirects included; 0 = none.
  std::chrono::milliseconds timeout{0};
  /// Redirects followed in a row before failing; 0 = return the redirect reply.
  /// Credentials (Authorization, cookies) follow a redirect only to the same
  /// scheme, host and port; one from https to http with credentials fails.
  int max_redirects = 10;
  ProxyMode proxy_mode = ProxyMode::kEnvironment;
  std::string proxy_url;  ///< for ProxyMode::kExplicit
  HttpVersion version = HttpVersion::kDefault;
  /// Bound on the reply body in bytes, collected or handed over in chunks;
  /// past it the exchange fails (base::ErrorKind::kBodyTooLarge). 0: none, for
  /// streams whose handler keeps nothing.
  size_t max_body_bytes = kMaxBodyBytes;
  /// Asks for a gzip-compressed reply (`Accept-Encoding: gzip`) and decodes
  /// it as it arrives: handlers see decoded bytes, and max_body_bytes
  /// bounds the decoded body, so a small reply that expands without end is
  /// cut off at the bound. A body that is not what its Content-Encoding
  /// says fails the exchange.
  bool accept_gzip = false;
  /// When set, another thread may end the exchange by making it true: it
  /// then fails at libcurl's next progress check (at least once a second,
  /// also while no byte arrives). For a caller that has stopped reading.
  const std::atomic<bool>* cancelled = nullptr;
};

struct Response {
  int status = 0;
  /// Reason phrase of the status line ("Not Found"); empty when the protocol
  /// has none (HTTP/2).
  std::string reason;
  Headers headers;
  std::string body;
};

/// Sends the request and reads the whole reply. Transport failures read
/// `Get "https://h/p": <curl's text>: <detail>` (method as Go spells it, the
/// URL with any password masked); a connection limit reads
/// `... dial tcp h:443: i/o timeout (connect limit 30s)` or
/// `... net/http: TLS handshake timeout (handshake limit 10s)`. The error's
/// kind tells the cause callers decide on (retry or not): kConnectionRefused,
/// kConnectionReset (by the peer while sending or receiving), kEarlyEof (the
/// connection ended before a whole reply), kTimeout, kTls, kBodyTooLarge;
/// kOther for the rest.
base::Result<Response> Send(const Request& request);

/// Receives the reply head (status, reason, headers; body empty) with each
/// chunk of the body as it arrives. Returning false ends the exchange early
/// without an error.
using ChunkHandler = std::function<bool(const Response& head, std::string_view chunk)>;

/// As Send, but the body is handed to `on_chunk` instead of being collected;
/// the returned Response has an empty body. Redirect replies that are
/// followed are not handed over.
base::Result<Response> SendStreaming(const Request& request, const ChunkHandler& on_chunk);

/// Refuses header names and values that would break the request's head
/// (CR, LF or NUL; in names also ':'). Send and SendStreaming check every
/// header this way before anything is sent. The error names the header,
/// never its value.
base::Status CheckHeaders(const std::vector<Header>& headers);

/// The body as an error message shows it: the first kMaxErrorBodyShown
/// bytes (never splitting a UTF-8 sequence), with "..." when cut.
std::string ShownErrorBody(std::string_view body);

/// Closes the connections kept for reuse. Requests share one process-wide
/// cache of connections and TLS sessions, each reused only by requests with
/// the same TLS settings and proxy; a later request connects afresh. Call
/// it when no request is in flight (tests do, so that a local server can
/// stop without waiting for the client to hang up).
void CloseIdleConnections();

/// The error for a reply body past `bound` bytes:
/// `Get "https://h/p": reply body larger than 64 MiB` (password masked).
base::Error BodyTooLargeError(std::string_view method, std::string_view url, size_t bound);

/// The method as Go's transport errors print it: "Get", "Post", "Patch".
std::string MethodForError(std::string_view method);

}  // namespace http

#endif  // OBJECTSTORE_HTTP_HTTP_H_
