// A TLS server for client tests that need what a full HTTP server hides:
// any address and port (port 443 of a 127.x.y.z or ::1 address), the request
// target exactly as sent, and replies written byte for byte (a status line
// without a reason phrase, a body or head cut short, a reset connection).
// One connection at a time; every reply closes its connection unless
// connections are kept open.
#ifndef OBJECTSTORE_TESTS_SUPPORT_RAW_TLS_SERVER_H_
#define OBJECTSTORE_TESTS_SUPPORT_RAW_TLS_SERVER_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/https_server.h"

namespace testsupport {

struct RawRequest {
  std::string method;
  std::string target;                                        ///< as sent, not decoded
  std::vector<std::pair<std::string, std::string>> headers;  ///< in arrival order
  std::string body;

  /// Values of the header (case-insensitive), in order.
  std::vector<std::string> All(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : headers) {
      if (strcasecmp(k.c_str(), name.c_str()) == 0) out.push_back(v);
    }
    return out;
  }
  /// Names of the headers in arrival order.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& h : headers) out.push_back(h.first);
    return out;
  }
};

/// What is written back: the bytes, then the connection is closed, with a
/// TLS close_notify, or with a TCP reset when `reset` is set.
struct RawAnswer {
  RawAnswer(std::string b) : bytes(std::move(b)) {}  // NOLINT(google-explicit-constructor)
  RawAnswer(const char* b) : bytes(b) {}             // NOLINT(google-explicit-constructor)
  /// No reply at all: the connection is reset once the request is read.
  static RawAnswer Reset() {
    RawAnswer a("");
    a.reset = true;
    return a;
  }

  std::string bytes;
  bool reset = false;
};

using RawHandler = std::function<RawAnswer(const RawRequest&)>;

/// A whole reply with Content-Length and "Connection: close".
inline std::string RawReply(const std::string& status_line, const std::string& body,
                            const std::vector<std::string>& extra_headers = {}) {
  std::string out = "HTTP/1.1 " + status_line + "\r\n";
  for (const std::string& h : extra_headers) out += h + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  return out + body;
}

class RawTlsServer {
 public:
  /// Listens on host:port (port 0: any free one) with the PEM certificate
  /// and key. Null with the reason in *error when it cannot.
  static std::unique_ptr<RawTlsServer> Start(const std::string& host, int port,
                                             const std::string& cert_pem,
                                             const std::string& key_pem, RawHandler handler,
                                             std::string* error) {
    // A client that gave up must not end the test process when we write.
    ::signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<RawTlsServer> s(new RawTlsServer());
    s->handler_ = std::move(handler);
    s->ctx_ = SSL_CTX_new(TLS_server_method());
    if (s->ctx_ == nullptr || !testsupport::LoadCertAndKey(*s->ctx_, cert_pem, key_pem)) {
      *error = "cannot set up the TLS context";
      return nullptr;
    }
    const bool v6 = host.find(':') != std::string::npos;
    s->fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (s->fd_ < 0) {
      *error = std::string("socket: ") + std::strerror(errno);
      return nullptr;
    }
    int one = 1;
    ::setsockopt(s->fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage addr{};
    socklen_t len = 0;
    if (v6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
      a->sin6_family = AF_INET6;
      a->sin6_port = htons(static_cast<uint16_t>(port));
      if (inet_pton(AF_INET6, host.c_str(), &a->sin6_addr) != 1) {
        *error = "bad address " + host;
        return nullptr;
      }
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&addr);
      a->sin_family = AF_INET;
      a->sin_port = htons(static_cast<uint16_t>(port));
      if (inet_pton(AF_INET, host.c_str(), &a->sin_addr) != 1) {
        *error = "bad address " + host;
        return nullptr;
      }
      len = sizeof *a;
    }
    if (::bind(s->fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(s->fd_, 16) != 0) {
      *error =
          "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
      return nullptr;
    }
    sockaddr_storage bound{};
    socklen_t blen = sizeof bound;
    ::getsockname(s->fd_, reinterpret_cast<sockaddr*>(&bound), &blen);
    s->port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    RawTlsServer* self = s.get();
    s->thread_ = std::thread([self] { self->Loop(); });
    return s;
  }

  ~RawTlsServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
  }

  int port() const { return port_; }

  /// Serves further requests on a connection after a reply (which must then
  /// not say "Connection: close"), until the client closes it or the
  /// handler returns "", which drops the connection without a reply, or
  /// stays idle for `idle` (the next connection waits until then).
  void KeepConnectionsOpen(std::chrono::milliseconds idle = std::chrono::seconds(5)) {
    idle_ms_ = idle.count();
    keep_alive_ = true;
  }

  std::vector<RawRequest> requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

 private:
  RawTlsServer() = default;

  void Loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int conn = ::accept(fd_, nullptr, nullptr);
      if (conn < 0) continue;
      Serve(conn);
      ::close(conn);
    }
  }

  void Serve(int conn) {
    const long idle_ms = idle_ms_;
    timeval tv{idle_ms / 1000, (idle_ms % 1000) * 1000};
    ::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, conn);
    if (SSL_accept(ssl) != 1) {
      ERR_clear_error();
      SSL_free(ssl);
      return;
    }
    std::string data;  // bytes read and not yet part of a handled request
    char buf[4096];
    for (;;) {
      size_t head_end = std::string::npos;
      while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
      }
      if (head_end == std::string::npos) break;
      RawRequest req = ParseHead(data.substr(0, head_end));
      size_t want = 0;
      for (const std::string& v : req.All("Content-Length")) want = std::stoul(v);
      data.erase(0, head_end + 4);
      while (data.size() < want) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
      }
      req.body = data.substr(0, want);
      data.erase(0, want);
      {
        std::lock_guard<std::mutex> lock(mu_);
        requests_.push_back(req);
      }
      RawAnswer answer = handler_(req);
      if (!answer.bytes.empty()) {
        SSL_write(ssl, answer.bytes.data(), static_cast<int>(answer.bytes.size()));
      }
      if (answer.reset) {
        linger now{1, 0};  // close() then sends a reset
        ::setsockopt(conn, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        break;
      }
      if (answer.bytes.empty() || !keep_alive_) {
        SSL_shutdown(ssl);
        break;
      }
    }
    ERR_clear_error();
    SSL_free(ssl);
  }

  static RawRequest ParseHead(const std::string& head) {
    RawRequest req;
    size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    size_t sp1 = first.find(' ');
    size_t sp2 = first.find(' ', sp1 + 1);
    req.method = first.substr(0, sp1);
    req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      size_t end = head.find("\r\n", pos);
      if (end == std::string::npos) end = head.size();
      std::string line = head.substr(pos, end - pos);
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        size_t v = line.find_first_not_of(' ', colon + 1);
        req.headers.emplace_back(line.substr(0, colon),
                                 v == std::string::npos ? "" : line.substr(v));
      }
      pos = end + 2;
    }
    return req;
  }

  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> keep_alive_{false};
  std::atomic<long> idle_ms_{5000};
  std::thread thread_;
  RawHandler handler_;
  mutable std::mutex mu_;
  std::vector<RawRequest> requests_;
};

}  // namespace testsupport

#endif  // OBJECTSTORE_TESTS_SUPPORT_RAW_TLS_SERVER_H_
