/*
 * Runs an emulator process for a test and talks to its three HTTPS servers. The constructor makes
 * a scratch folder, launches the process on a loopback address, waits for its ready line, then
 * reads the chosen ports and certificates from the state file. Failures on that path end in
 * error_, which is what ok() looks at, so a test checks ok() before using ports or sending
 * requests. Eas, Cloud and Ose differ in port, CA file and token handling and share Send; the
 * admin calls go through Eas. The destructor stops the process and deletes the folder.
 */
#include "support/emulator.h"

#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {
namespace {

constexpr const char* kEmulatorBinary = OBJECTSTORE_EMULATOR;
constexpr int kStartAttempts = 5;

// A loopback address of its own for each emulator of each test process.
std::string NextHost() {
  static std::atomic<unsigned> counter{0};
  unsigned n = (static_cast<unsigned>(getpid()) * 37u + counter.fetch_add(1) * 7919u) % 0xfffffeu;
  if (n == 1) n = 2;  // leave 127.0.0.1 to whatever else runs on the machine
  return "127." + std::to_string((n >> 16) & 0xff) + "." + std::to_string((n >> 8) & 0xff) + "." +
         std::to_string(n & 0xff);
}

std::string ReadAll(const std::string& path) {
  // A file that cannot be opened reads as empty text, which the constructor's JSON parse then
  // rejects.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing first makes a failed buffered write show in the stream state; a failed open shows
  // there too.
  return static_cast<bool>(out.flush());
}

}  // namespace

Emulator::Emulator(EmulatorOptions options) : options_(std::move(options)) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/objectstore-emu-XXXXXX";
  // mkdtemp writes the final name into the pattern in place. dir_ is set only after it succeeds,
  // so the destructor has nothing to remove otherwise.
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "cannot create a temporary folder";
    return;
  }
  dir_ = pattern;
  home_ = dir_ + "/home";
  kubeconfig_ = home_ + "/.kube/config";
  std::error_code ec;
  std::filesystem::create_directories(home_ + "/.kube", ec);
  if (ec) {
    error_ = "cannot create " + home_ + "/.kube: " + ec.message();
    return;
  }
  const std::string state_file = dir_ + "/state.json";

  // Only an emulator that starts but does not get ready is retried, each time on a fresh address;
  // a failed launch returns at once. Five attempts of up to 60 seconds each can hold a test for
  // five minutes.
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    host_ = NextHost();
    ProcessOptions po;
    po.argv = {kEmulatorBinary,
               "--host",
               host_,
               "--port",
               "0",
               "--kubeconfig",
               kubeconfig_,
               "--state-file",
               state_file,
               "--token",
               options_.token,
               "--ready-after",
               std::to_string(options_.ready_after_ms),
               "--seed",
               std::to_string(options_.seed),
               "--server-version",
               options_.server_version.value_or("")};
    po.argv.insert(po.argv.end(), options_.extra_args.begin(), options_.extra_args.end());
    std::string start_error;
    process_ = StartProcess(po, &start_error);
    if (!process_) {
      error_ = start_error;
      return;
    }
    if (process_->WaitForLine("ready", std::chrono::seconds(60))) {
      // An earlier attempt may have left its text here, and ok() would then report failure despite
      // this success.
      error_.clear();
      break;
    }
    // Stop() comes before the reset because the exit code and stderr for the message come from its
    // result.
    ProcessResult ended = process_->Stop();
    process_.reset();
    error_ = "emulator did not become ready on " + host_ + " (exit " +
             std::to_string(ended.exit_code) + "): " + ended.err;
  }
  if (!error_.empty()) return;

  try {
    // Port 0 was passed on the command line, so the real ports are known only from this file. A
    // missing key or a wrong type throws a json::exception as well and ends in the same catch.
    auto state = nlohmann::json::parse(ReadAll(state_file));
    port_ = state.at("port").get<int>();
    cloud_port_ = state.at("cloud_port").get<int>();
    ose_port_ = state.at("ose_port").get<int>();
    ca_pem_ = state.at("ca_pem").get<std::string>();
    ose_cert_pem_ = state.at("ose_cert_pem").get<std::string>();
  } catch (const nlohmann::json::exception& e) {
    error_ = std::string("cannot read the emulator's state file: ") + e.what();
    return;
  }
  ca_file_ = dir_ + "/ca.pem";
  ose_ca_file_ = dir_ + "/ose-ca.pem";
  if (!WriteAll(ca_file_, ca_pem_) || !WriteAll(ose_ca_file_, ose_cert_pem_)) {
    error_ = "cannot write CA files under " + dir_;
  }
}

Emulator::~Emulator() {
  // The process must end before its folder goes, since it was given paths inside it. The
  // error_code overload keeps a failed removal from throwing out of the destructor.
  Stop();
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

ProcessResult Emulator::Stop() {
  if (!process_) return ProcessResult{};
  // process_ stays set, so a test's own Stop() is followed by another from the destructor;
  // RunningProcess::Stop() has to accept repeated calls.
  return process_->Stop();
}

std::string Emulator::server_url() const {
  return "https://" + host_ + ":" + std::to_string(port_);
}

ProcessEnv Emulator::ClientEnv() const {
  ProcessEnv env;
  env.set["HOME"] = home_;
  // With KUBECONFIG gone a client falls back to the file under HOME, and without the proxy
  // variables its requests go straight to the loopback address.
  env.unset = {"KUBECONFIG",
               "ORN_CLI_INVOKED_GROUP",
               "ORN_CLI_INVOKED_COMMAND",
               "ORN_CLI_COMMAND_MAPPED_FROM",
               "ORN_CLI_LOG_LEVEL",
               "KUBERNETES_SERVICE_HOST",
               "KUBERNETES_SERVICE_PORT",
               "HTTPS_PROXY",
               "https_proxy",
               "HTTP_PROXY",
               "http_proxy"};
  return env;
}

HttpReply Emulator::Send(const std::string& host, int port, const std::string& ca_file,
                         const std::string& method, const std::string& path,
                         const std::string& body, std::map<std::string, std::string> headers,
                         const std::string& token) const {
  HttpReply reply;
  httplib::SSLClient client(host, port);
  client.set_ca_cert_path(ca_file);
  client.enable_server_certificate_verification(true);
  client.set_connection_timeout(std::chrono::seconds(10));
  client.set_read_timeout(std::chrono::seconds(120));
  httplib::Request req;
  req.method = method;
  req.path = path;
  // A non-empty token replaces an Authorization header given by the caller.
  if (!token.empty()) headers["Authorization"] = "Bearer " + token;
  if (!body.empty() && headers.count("Content-Type") == 0) {
    headers["Content-Type"] = "application/json";
  }
  for (const auto& [k, v] : headers) req.headers.emplace(k, v);
  req.body = body;
  auto res = client.send(req);
  if (!res) {
    reply.error = httplib::to_string(res.error());
    return reply;
  }
  reply.status = res->status;
  reply.body = res->body;
  reply.content_type = res->get_header_value("Content-Type");
  // When a reply repeats a header name, the last value wins.
  for (const auto& [k, v] : res->headers) reply.headers[k] = v;
  return reply;
}

HttpReply Emulator::Eas(const std::string& method, const std::string& path, const std::string& body,
                        const std::map<std::string, std::string>& headers,
                        std::optional<std::string> token) const {
  // Without a token argument the emulator's own token is sent; an empty string sends no
  // Authorization header.
  return Send(host_, port_, ca_file_, method, path, body, headers, token.value_or(options_.token));
}

HttpReply Emulator::Cloud(const std::string& method, const std::string& path,
                          const std::string& body,
                          const std::map<std::string, std::string>& headers,
                          bool with_token) const {
  return Send(host_, cloud_port_, ca_file_, method, path, body, headers,
              with_token ? options_.token : "");
}

HttpReply Emulator::Ose(const std::string& method, const std::string& path,
                        const std::map<std::string, std::string>& headers, bool with_token) const {
  return Send(host_, ose_port_, ose_ca_file_, method, path, "", headers,
              with_token ? options_.token : "");
}

std::string Emulator::AdminCall(const std::string& method, const std::string& path,
                                const std::string& body) const {
  HttpReply r = Eas(method, path, body);
  if (!r.error.empty()) return method + " " + path + ": " + r.error;
  // Only 200 counts as success, so even a 204 comes back as an error text.
  if (r.status != 200) return method + " " + path + ": " + std::to_string(r.status) + " " + r.body;
  return "";
}

std::string Emulator::ClearRequests() const {
  return AdminCall("DELETE", "/_emulator/requests", "");
}

std::string Emulator::AddFault(const nlohmann::json& fault) const {
  return AdminCall("POST", "/_emulator/faults", fault.dump());
}

std::string Emulator::ClearFaults() const { return AdminCall("DELETE", "/_emulator/faults", ""); }

std::string Emulator::SetOseData(const nlohmann::json& data) const {
  return AdminCall("POST", "/_emulator/ose-data", data.dump());
}

std::string Emulator::SetServerVersion(const nlohmann::json& config) const {
  return AdminCall("POST", "/_emulator/server-version", config.dump());
}

nlohmann::json Emulator::Requests() const {
  HttpReply r = Eas("GET", "/_emulator/requests");
  // A transport failure leaves status 0 and lands here too, so an empty array can mean no requests
  // or a failed call.
  if (r.status != 200) return nlohmann::json::array();
  try {
    return nlohmann::json::parse(r.body);
  } catch (const nlohmann::json::exception&) {
    return nlohmann::json::array();
  }
}

}  // namespace testsupport
