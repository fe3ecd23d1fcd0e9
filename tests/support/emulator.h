// Starts an objectstore-emulator for one test: its own loopback address (so
// parallel tests can each own port 443 there), an ephemeral API port, and a
// temporary home whose .kube/config points at it. Stopped by the destructor.
#ifndef OBJECTSTORE_TESTS_SUPPORT_EMULATOR_H_
#define OBJECTSTORE_TESTS_SUPPORT_EMULATOR_H_

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"

namespace testsupport {

struct EmulatorOptions {
  std::optional<std::string> server_version = std::string("v9.1.1");  // none: no version field
  int ready_after_ms = 0;
  int seed = 0;
  std::string token = "emulator-test-token";
  std::vector<std::string> extra_args;
};

/// One HTTP exchange with the emulator.
struct HttpReply {
  int status = 0;  // 0 when no reply came
  std::string body;
  std::string content_type;
  std::map<std::string, std::string> headers;
  std::string error;  // transport failure
};

class Emulator {
 public:
  explicit Emulator(EmulatorOptions options = {});
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  /// Whether it started; error() says why not (with the emulator's stderr).
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  const std::string& host() const { return host_; }
  int port() const { return port_; }
  int cloud_port() const { return cloud_port_; }
  int ose_port() const { return ose_port_; }
  const std::string& token() const { return options_.token; }
  std::string server_url() const;                    // https://HOST:PORT
  const std::string& dir() const { return dir_; }    // scratch folder, removed at the end
  const std::string& home() const { return home_; }  // HOME with .kube/config
  const std::string& kubeconfig() const { return kubeconfig_; }  // HOME/.kube/config
  const std::string& ca_pem() const { return ca_pem_; }
  const std::string& ca_file() const { return ca_file_; }
  const std::string& ose_cert_pem() const { return ose_cert_pem_; }

  /// Environment for running a client against it: HOME is the emulator's home,
  /// KUBECONFIG and the plugin's host variables are unset.
  ProcessEnv ClientEnv() const;

  /// Raw requests with the bearer token (none when `token` is nullopt).
  HttpReply Eas(const std::string& method, const std::string& path, const std::string& body = "",
                const std::map<std::string, std::string>& headers = {},
                std::optional<std::string> token = std::nullopt) const;
  HttpReply Cloud(const std::string& method, const std::string& path, const std::string& body = "",
                  const std::map<std::string, std::string>& headers = {},
                  bool with_token = true) const;
  HttpReply Ose(const std::string& method, const std::string& path,
                const std::map<std::string, std::string>& headers = {},
                bool with_token = true) const;

  /// Admin API. Each returns an error text, empty on success.
  std::string ClearRequests() const;
  std::string AddFault(const nlohmann::json& fault) const;
  std::string ClearFaults() const;
  std::string SetOseData(const nlohmann::json& data) const;
  std::string SetServerVersion(const nlohmann::json& config) const;
  /// Recorded requests of all three servers, oldest first (an empty array on failure).
  nlohmann::json Requests() const;

  /// Stops the emulator (SIGTERM) and returns how it ended.
  ProcessResult Stop();

 private:
  HttpReply Send(const std::string& host, int port, const std::string& ca_file,
                 const std::string& method, const std::string& path, const std::string& body,
                 std::map<std::string, std::string> headers, const std::string& token) const;
  std::string AdminCall(const std::string& method, const std::string& path,
                        const std::string& body) const;

  EmulatorOptions options_;
  std::string error_;
  std::string host_;
  int port_ = 0;
  int cloud_port_ = 0;
  int ose_port_ = 0;
  std::string dir_;
  std::string home_;
  std::string kubeconfig_;
  std::string ca_pem_;
  std::string ca_file_;
  std::string ose_cert_pem_;
  std::string ose_ca_file_;
  std::unique_ptr<RunningProcess> process_;
};

}  // namespace testsupport

#endif  // OBJECTSTORE_TESTS_SUPPORT_EMULATOR_H_
