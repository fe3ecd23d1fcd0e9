// A real HTTPS server on 127.0.0.1 for tests: cpp-httplib's SSLServer on an
// ephemeral port in its own thread, answering every method and path from a
// script or a handler and recording each request it receives.
#ifndef OBJECTSTORE_TESTS_SUPPORT_HTTPS_SERVER_H_
#define OBJECTSTORE_TESTS_SUPPORT_HTTPS_SERVER_H_

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class SSLServer;
}

struct ssl_ctx_st;

namespace testsupport {

/// Gives `ctx` the PEM certificate and key; false when either does not load.
bool LoadCertAndKey(ssl_ctx_st& ctx, const std::string& cert_pem, const std::string& key_pem);

/// Certificates for loopback tests, made once per process: a CA; a server
/// certificate from it for 127.0.0.1 and localhost; one for the name
/// "eas.internal" only; a client certificate; and a second, unrelated CA.
struct TestPki {
  std::string ca_pem, ca_key_pem;
  std::string server_cert_pem, server_key_pem;
  std::string named_cert_pem, named_key_pem;
  std::string client_cert_pem, client_key_pem;
  std::string other_ca_pem;
};
/// nullptr when the certificates cannot be made (the reason in *error).
const TestPki* SharedTestPki(std::string* error);

struct RecordedRequest {
  std::string method;
  std::string path;   ///< without the query
  std::string query;  ///< raw, without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  /// First value of the header (case-insensitive), "" when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

struct Reply {
  int status = 200;
  std::string body{};
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers{};
  /// When not empty the body is sent chunked, one chunk per entry.
  std::vector<std::string> chunks{};
  /// With chunks: the connection is dropped after the last one instead of
  /// the body being ended, as when a server goes away mid-reply.
  bool cut = false;
  /// When set, the body is sent chunked and never ends: `chunks` first,
  /// then endless(0), endless(1), ... for as long as the client reads.
  std::function<std::string(size_t index)> endless = nullptr;
};

class HttpsServer {
 public:
  struct Options {
    std::string cert_pem{};
    std::string key_pem{};
    /// When set, clients must present a certificate issued by this CA.
    std::string client_ca_pem{};
  };

  /// Starts listening before returning; nullptr (with the reason in *error)
  /// when the server cannot be set up.
  static std::unique_ptr<HttpsServer> Start(const Options& options, std::string* error);
  /// A server with the shared test certificates that asks for no client
  /// certificate; `*pki` gets the certificates. nullptr as Start gives it.
  static std::unique_ptr<HttpsServer> StartWithSharedPki(const TestPki** pki, std::string* error);
  ~HttpsServer();

  int port() const { return port_; }
  /// "https://127.0.0.1:<port>"
  std::string url() const;

  /// Replies in order; the last one repeats.
  void Script(std::vector<Reply> replies);
  void SetHandler(std::function<Reply(const RecordedRequest&)> handler);
  std::vector<RecordedRequest> requests() const;

 private:
  HttpsServer() = default;
  Reply Answer(const RecordedRequest& request);

  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  std::atomic<bool> loop_ended_{false};
  int port_ = 0;
  mutable std::mutex mu_;
  std::vector<Reply> script_;
  size_t next_ = 0;
  std::function<Reply(const RecordedRequest&)> handler_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace testsupport

#endif  // OBJECTSTORE_TESTS_SUPPORT_HTTPS_SERVER_H_
