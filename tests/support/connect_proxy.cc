/*
 * Runs a small HTTP proxy on the loopback address that tunnels CONNECT requests and records the
 * target and proxy credentials of each tunnel it opens. One thread accepts clients and gives each
 * its own worker, which reads the request head, dials the target, answers, and then copies bytes
 * both ways. Workers only shut their sockets down; the destructor closes them after joining, so a
 * descriptor number in the shared list cannot be reused while a worker may still use it. The mutex
 * guards that list and the tunnel records.
 */
#include "support/connect_proxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {
namespace {

bool SendAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the process. A send may take only part of the data, hence the loop.
    ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

int Dial(const std::string& target) {
  // The last colon splits host from port, so "[::1]:443" gives "[::1]" and "443"; the brackets
  // then come off, as getaddrinfo wants a bare "::1".
  size_t colon = target.rfind(':');
  if (colon == std::string::npos) return -1;
  std::string host = target.substr(0, colon);
  if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.size() - 2);
  std::string port = target.substr(colon + 1);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0) return -1;
  int fd = -1;
  // Tries each resolved address in turn until one connects; -1 means none did.
  for (addrinfo* a = res; a != nullptr && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(res);
  return fd;
}

// Copies both ways until either side closes.
void Relay(int a, int b) {
  char buf[16384];
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) <= 0) return;
    for (int i = 0; i < 2; ++i) {
      // poll reports POLLHUP and POLLERR even though only POLLIN was asked for; the recv below
      // then sees the end or the error and stops the relay.
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t r = ::recv(fds[i].fd, buf, sizeof buf, 0);
      if (r <= 0 || !SendAll(fds[1 - i].fd, buf, static_cast<size_t>(r))) return;
    }
  }
}

}  // namespace

std::unique_ptr<ConnectProxy> ConnectProxy::Start(std::string* error) {
  std::unique_ptr<ConnectProxy> p(new ConnectProxy());
  p->listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is still zero, so bind picks a free one and getsockname reads it back.
  if (p->listen_fd_ < 0 || ::bind(p->listen_fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(p->listen_fd_, 64) != 0 ||
      ::getsockname(p->listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (error != nullptr) *error = std::string("proxy listen: ") + std::strerror(errno);
    return nullptr;
  }
  p->port_ = ntohs(addr.sin_port);
  p->acceptor_ = std::thread([raw = p.get()] { raw->AcceptLoop(); });
  return p;
}

ConnectProxy::~ConnectProxy() {
  // Set before the shutdown that wakes accept, so the loop sees it. The acceptor is joined first
  // because it alone adds to workers_.
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Wakes workers blocked in recv or poll so that the joins can finish.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& t : workers_) t.join();
  for (int fd : open_fds_) ::close(fd);
  ::close(listen_fd_);
}

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<ConnectProxy::Tunnel> ConnectProxy::tunnels() const {
  std::lock_guard<std::mutex> lock(mu_);
  return tunnels_;
}

void ConnectProxy::AcceptLoop() {
  for (;;) {
    int c = ::accept(listen_fd_, nullptr, nullptr);
    if (c < 0 || stopping_) {
      if (c >= 0) ::close(c);
      return;
    }
    std::lock_guard<std::mutex> lock(mu_);
    open_fds_.push_back(c);
    workers_.emplace_back([this, c] { Serve(c); });
  }
}

void ConnectProxy::Serve(int client) {
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    ssize_t r = ::recv(client, buf, sizeof buf, 0);
    if (r <= 0) return;
    head.append(buf, static_cast<size_t>(r));
  }
  // The client waits for our reply before it sends anything else, so the
  // head is all that was read.
  Tunnel tunnel;
  size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  if (request_line.rfind("CONNECT ", 0) != 0) {
    const char kNotAllowed[] = "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n";
    SendAll(client, kNotAllowed, sizeof kNotAllowed - 1);
    ::shutdown(client, SHUT_RDWR);
    return;
  }
  // For "CONNECT host:443 HTTP/1.1" the next space is at 16, so 16 - 8 = 8 characters, "host:443",
  // are taken.
  tunnel.target = request_line.substr(8, request_line.find(' ', 8) - 8);
  for (size_t at = line_end + 2; at < head.size();) {
    size_t end = head.find("\r\n", at);
    std::string line = head.substr(at, end - at);
    at = end + 2;
    if (strncasecmp(line.c_str(), "Proxy-Authorization:", 20) == 0) {
      size_t value = line.find_first_not_of(' ', 20);
      if (value != std::string::npos) tunnel.proxy_authorization = line.substr(value);
    }
    if (line.empty()) break;
  }
  int upstream = Dial(tunnel.target);
  if (upstream < 0) {
    const char kBadGateway[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    SendAll(client, kBadGateway, sizeof kBadGateway - 1);
    ::shutdown(client, SHUT_RDWR);
    return;
  }
  {
    // Recorded before the 200 reply goes out, so a client that has seen the reply will find its
    // tunnel in tunnels().
    std::lock_guard<std::mutex> lock(mu_);
    tunnels_.push_back(tunnel);
    open_fds_.push_back(upstream);
  }
  const char kEstablished[] = "HTTP/1.1 200 Connection established\r\n\r\n";
  if (SendAll(client, kEstablished, sizeof kEstablished - 1)) Relay(client, upstream);
  ::shutdown(client, SHUT_RDWR);
  ::shutdown(upstream, SHUT_RDWR);
}

}  // namespace testsupport
