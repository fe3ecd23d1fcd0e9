// A forward proxy on 127.0.0.1 for tests: answers CONNECT by opening a
// tunnel to the named host and port and relaying bytes both ways; anything
// else gets 405. It counts the tunnels and records each CONNECT's target and
// Proxy-Authorization header, so a test can tell a request went through it.
#ifndef OBJECTSTORE_TESTS_SUPPORT_CONNECT_PROXY_H_
#define OBJECTSTORE_TESTS_SUPPORT_CONNECT_PROXY_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class ConnectProxy {
 public:
  struct Tunnel {
    std::string target;               ///< "host:port" of the CONNECT line
    std::string proxy_authorization;  ///< "" when absent
  };

  /// Listening before it returns; nullptr (reason in *error) on failure.
  static std::unique_ptr<ConnectProxy> Start(std::string* error);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  int port() const { return port_; }
  /// "http://127.0.0.1:<port>"
  std::string url() const;
  /// The tunnels opened so far, in order.
  std::vector<Tunnel> tunnels() const;

 private:
  ConnectProxy() = default;
  void AcceptLoop();
  void Serve(int client);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mu_;
  std::vector<Tunnel> tunnels_;
  std::vector<int> open_fds_;  // shut down on stop so relays end, then closed
  std::vector<std::thread> workers_;
};

}  // namespace testsupport

#endif  // OBJECTSTORE_TESTS_SUPPORT_CONNECT_PROXY_H_
