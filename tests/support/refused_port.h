// A TCP port that refuses connections for as long as the object lives: a
// socket bound to it that never listens. Unlike a port closed again after
// use, no other test process can take it meanwhile.
#ifndef OBJECTSTORE_TESTS_SUPPORT_REFUSED_PORT_H_
#define OBJECTSTORE_TESTS_SUPPORT_REFUSED_PORT_H_

#include <string>

namespace testsupport {

class RefusedPort {
 public:
  /// Binds `address` (IPv4) at `port`; 0 picks a free port.
  explicit RefusedPort(const std::string& address = "127.0.0.1", int port = 0);
  ~RefusedPort();
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;

  /// Whether the port is held; error() says why not.
  bool ok() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::string error_;
};

}  // namespace testsupport

#endif  // OBJECTSTORE_TESTS_SUPPORT_REFUSED_PORT_H_
