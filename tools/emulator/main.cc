// objectstore-emulator: a local stand-in for the extension API server, the
// per-instance OSE adapters and the cloud extension API, over TLS on loopback.
// It prints "ready" once listening and never prints tokens or keys.
#include <arpa/inet.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "certs.h"
#include "servers.h"
#include "store.h"

namespace {

// An empty or zero field carries meaning here: port 0 asks the system for a free port, an empty
// token makes main generate one, and an empty kubeconfig or state_file means that file is not
// written. The defaults are repeated in kUsage, so change both together.
struct Flags {
  std::string host = "127.0.0.1";
  int port = 0;
  int cloud_port = 443;
  int ose_port = 0;
  std::string kubeconfig;
  std::string token;
  // Holds no value after "--server-version=" with nothing behind it; the replies then leave the
  // version field out.
  std::optional<std::string> server_version = std::string("v9.1.1");
  long ready_after_ms = 0;
  int seed = 0;
  std::string state_file;
};

const char* kUsage =
    "usage: objectstore-emulator [--host 127.0.0.1] [--port 0] [--cloud-port 443]\n"
    "                            [--ose-port 0] [--kubeconfig PATH] [--token TOKEN]\n"
    "                            [--server-version v9.1.1] [--ready-after MS] [--seed N]\n"
    "                            [--state-file PATH]\n";

// Accepts text only if stol consumes all of it and the result lies in min..max, both included.
// "80x" stops after two of three characters and is refused; "" and numbers too large for a long
// make stol throw, which also ends in nullopt.
std::optional<long> ParseNumber(const std::string& text, long min, long max) {
  try {
    size_t used = 0;
    long v = std::stol(text, &used);
    if (used != text.size() || v < min || v > max) return std::nullopt;
    return v;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Returns an error text, empty when the flags are good.
std::string ParseFlags(int argc, char** argv, Flags& flags) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // "help" is a marker, not an error text: main compares for it before it treats a non-empty
    // result as a failure.
    if (arg == "-h" || arg == "--help") return "help";
    if (arg.rfind("--", 0) != 0) return "unexpected argument " + arg;
    std::string name = arg.substr(2), value;
    // Both "--port=8443" and "--port 8443" are understood. Only the first '=' splits, so a value
    // may itself contain one: "--token=a=b" gives the value "a=b".
    auto eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    } else {
      if (i + 1 >= argc) return "flag --" + name + " needs a value";
      // Takes the next argument as the value whatever it looks like, and moves i past it so that
      // the loop does not read it as a flag.
      value = argv[++i];
    }
    auto number = [&](long min, long max) -> std::optional<long> {
      return ParseNumber(value, min, max);
    };
    if (name == "host") {
      flags.host = value;
    } else if (name == "port" || name == "cloud-port" || name == "ose-port") {
      auto v = number(0, 65535);
      if (!v) return "invalid --" + name + " " + value;
      (name == "port"         ? flags.port
       : name == "cloud-port" ? flags.cloud_port
                              : flags.ose_port) = static_cast<int>(*v);
    } else if (name == "kubeconfig") {
      flags.kubeconfig = value;
    } else if (name == "token") {
      flags.token = value;
    } else if (name == "server-version") {
      flags.server_version = value.empty() ? std::nullopt : std::optional<std::string>(value);
    } else if (name == "ready-after") {
      // The upper bound is 24 hours, 86400000 ms.
      auto v = number(0, 24L * 3600 * 1000);
      if (!v) return "invalid --ready-after " + value;
      flags.ready_after_ms = *v;
    } else if (name == "seed") {
      auto v = number(0, 1000000);
      if (!v) return "invalid --seed " + value;
      flags.seed = static_cast<int>(*v);
    } else if (name == "state-file") {
      flags.state_file = value;
    } else {
      return "unknown flag --" + name;
    }
  }
  in_addr addr{};
  if (inet_pton(AF_INET, flags.host.c_str(), &addr) != 1 || (ntohl(addr.s_addr) >> 24) != 127) {
    return "--host must be an IPv4 loopback address (127.x.y.z), got " + flags.host;
  }
  // The token is pasted unescaped between double quotes in the kubeconfig and compared with an
  // Authorization header. A quote or backslash would change what the YAML means, and a line break
  // cannot be part of a header value.
  if (flags.token.find_first_of("\r\n\"\\") != std::string::npos) {
    return "--token must not contain quotes, backslashes or line breaks";
  }
  return "";
}

// Turns 24 random bytes into 48 hex digits, high half first, so the byte 0xA7 gives "a7". Returns
// an empty string when the random source fails; main checks for that.
std::string RandomToken() {
  unsigned char raw[24];
  if (RAND_bytes(raw, sizeof raw) != 1) return "";
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Base64(const std::string& data) {
  // EVP_EncodeBlock writes four characters for each started group of three bytes, then a NUL,
  // which the extra 1 makes room for. Four input bytes need 4 * 2 + 1 = 9; the call returns 8, and
  // the resize drops the NUL.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Writes through a temporary file and a rename, so readers never see half a file.
bool WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  // The temporary file sits beside the target, so the rename stays within one file system and
  // replaces the old file in one step.
  std::string tmp = path + ".tmp";
  {
    // The inner block closes the stream before the file is renamed.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    // Output is buffered, so a full disk may only show when it is flushed; without this check a
    // cut-off file could replace a good one.
    if (!out.flush()) return false;
  }
  chmod(tmp.c_str(), mode);
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// Builds the YAML by hand. The CA is embedded, so a client needs no second file to verify the API
// server's certificate. `user` appears in the context and in the users list, and the two must
// agree. The token is quoted so that YAML reads it as a string even if it is all digits.
std::string Kubeconfig(const std::string& server, const std::string& ca_pem,
                       const std::string& token, const std::string& user) {
  return "apiVersion: v1\n"
         "kind: Config\n"
         "clusters:\n"
         "- name: emulator\n"
         "  cluster:\n"
         "    server: " +
         server +
         "\n"
         "    certificate-authority-data: " +
         Base64(ca_pem) +
         "\n"
         "contexts:\n"
         "- name: emulator\n"
         "  context:\n"
         "    cluster: emulator\n"
         "    user: " +
         user +
         "\n"
         "current-context: emulator\n"
         "preferences: {}\n"
         "users:\n"
         "- name: " +
         user +
         "\n"
         "  user:\n"
         "    token: \"" +
         token + "\"\n";
}

// These deleters let unique_ptr release OpenSSL objects on each return path of MakeServer.
struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct PKeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};

// Builds a TLS server from PEM text held in memory, without touching the disk. Returns null if the
// text does not parse or the library rejects the pair.
std::unique_ptr<httplib::SSLServer> MakeServer(const certs::CertKey& pair) {
  // A memory BIO reads the string's own bytes without copying them, so `pair` must stay unchanged
  // while the BIOs are in use.
  std::unique_ptr<BIO, BioFree> cert_bio(
      BIO_new_mem_buf(pair.cert_pem.data(), static_cast<int>(pair.cert_pem.size())));
  std::unique_ptr<BIO, BioFree> key_bio(
      BIO_new_mem_buf(pair.key_pem.data(), static_cast<int>(pair.key_pem.size())));
  if (!cert_bio || !key_bio) return nullptr;
  std::unique_ptr<X509, X509Free> cert(
      PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr));
  std::unique_ptr<EVP_PKEY, PKeyFree> key(
      PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
  if (!cert || !key) return nullptr;
  // The server takes its own references to the certificate and key.
  auto server = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
  if (!server->is_valid()) return nullptr;
  // Without it a small reply waits for the client's delayed ACK (Nagle):
  // about 40 ms per request, more than the whole request costs otherwise.
  server->set_tcp_nodelay(true);
  // The library's default, SO_REUSEPORT, lets a second emulator listen on
  // the same address and port, and the two then take turns answering, each
  // with its own certificates. SO_REUSEADDR alone still allows a restart
  // while old connections linger, and makes a second listener fail.
  server->set_socket_options([](socket_t sock) {
    // Runs when the listening socket is created, so it has to be installed before Bind is called.
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  return server;
}

// Returns the port actually bound, or -1. Binding is separate from accepting, so main learns the
// real port numbers before it builds anything that contains them.
int Bind(httplib::Server& server, const std::string& host, int port) {
  if (port == 0) return server.bind_to_any_port(host);
  return server.bind_to_port(host, port) ? port : -1;
}

// Why a port could not be had, and what to do about it; `err` is the
// system's reason from the failed bind.
std::string ListenFailure(const std::string& host, int port, int err, const char* port_flag) {
  std::string text = "cannot listen on " + host + ":" + std::to_string(port);
  if (err == EADDRINUSE) {
    return text + ": the address is in use, perhaps by another emulator; give each emulator an " +
           "address of its own with --host (any 127.x.y.z)";
  }
  // Port 0 is excluded because the system then picks the port, and the advice about low ports
  // would not fit.
  if (err == EACCES && port > 0 && port < 1024) {
    return text + ": ports below 1024 need root, or the capability to bind them (once: sudo " +
           "setcap cap_net_bind_service=+ep objectstore-emulator); or choose another port with " +
           port_flag;
  }
  // main clears errno before binding, so 0 here means that the system gave no reason.
  return err != 0 ? text + ": " + std::strerror(err) : text;
}

// Returns the exit status, so that main can report and leave in one statement.
int Fail(const std::string& message) {
  std::cerr << "objectstore-emulator: " << message << "\n";
  return 1;
}

}  // namespace

// Setup runs in a fixed order: certificates, servers, bound ports, then the store, settings and
// files that contain those ports, and the threads last before the state file. The exit status is 0
// after help or a stop signal, 1 when setup fails and 2 for bad flags.
int main(int argc, char** argv) {
  Flags flags;
  std::string flag_error = ParseFlags(argc, argv, flags);
  if (flag_error == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (!flag_error.empty()) {
    std::cerr << "objectstore-emulator: " << flag_error << "\n" << kUsage;
    return 2;
  }
  if (flags.token.empty()) flags.token = RandomToken();
  if (flags.token.empty()) return Fail("cannot generate a token");

  // Signals are taken by sigwait in this thread only; every server thread
  // inherits the blocked mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Must come before the first thread starts. A stop signal that arrives during setup stays
  // pending until the sigwait at the end takes it.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Without this, writing to a connection that the client has closed could kill the process; now
  // the write just fails.
  signal(SIGPIPE, SIG_IGN);

  auto ca = certs::CreateCA("objectstore-emulator-ca");
  if (!ca.ok()) return Fail(ca.error);
  // The extension API and cloud servers share this certificate. It names both the host address and
  // localhost, so a client can verify it under either.
  auto api_cert = certs::IssueServerCert(*ca, "objectstore-emulator", {flags.host}, {"localhost"});
  if (!api_cert.ok()) return Fail(api_cert.error);
  // The OSE server is not covered by the CA. Its certificate is its own trust anchor, and clients
  // get it through the store's options or the state file.
  auto ose_cert =
      certs::SelfSignedServerCert("objectstore-emulator-ose", {flags.host}, {"localhost"});
  if (!ose_cert.ok()) return Fail(ose_cert.error);

  auto eas = MakeServer(*api_cert);
  auto cloud = MakeServer(*api_cert);
  auto ose = MakeServer(*ose_cert);
  if (!eas || !cloud || !ose) return Fail("cannot set up TLS servers");

  // Cleared before each bind so that a value left by an earlier call is not reported as the reason
  // for this failure.
  errno = 0;
  int eas_port = Bind(*eas, flags.host, flags.port);
  if (eas_port < 0) return Fail(ListenFailure(flags.host, flags.port, errno, "--port"));
  errno = 0;
  int ose_port = Bind(*ose, flags.host, flags.ose_port);
  if (ose_port < 0) return Fail(ListenFailure(flags.host, flags.ose_port, errno, "--ose-port"));
  errno = 0;
  int cloud_port = Bind(*cloud, flags.host, flags.cloud_port);
  if (cloud_port < 0) {
    return Fail(ListenFailure(flags.host, flags.cloud_port, errno, "--cloud-port"));
  }

  std::string ose_base = "https://" + flags.host + ":" + std::to_string(ose_port);
  // Needs the bound OSE port, not the flag, which may be 0; hence the store is created only after
  // Bind.
  emulator::Store store(emulator::StoreOptions{std::chrono::milliseconds(flags.ready_after_ms),
                                               ose_base, ose_cert->cert_pem});
  store.Seed(flags.seed);
  // Serialise the seeded list now, so that even the first list request is
  // served from memory and a benchmark's curl measures only the transfer.
  if (flags.seed > 0) store.List(0, "");

  emulator::Settings settings;
  settings.host = flags.host;
  settings.eas_port = eas_port;
  settings.ose_port = ose_port;
  settings.cloud_port = cloud_port;
  settings.token = flags.token;
  settings.server_version = flags.server_version;
  // The emulator refers to `store`, and the handlers refer to `emu`. Both live in main's frame, so
  // the server threads must be joined before main returns once they have started.
  emulator::Emulator emu(settings, store);
  emu.Install(*eas, emulator::Server::kEas);
  emu.Install(*ose, emulator::Server::kOse);
  emu.Install(*cloud, emulator::Server::kCloud);

  std::string server_url = "https://" + flags.host + ":" + std::to_string(eas_port);
  // Written before any thread starts, so a failure can simply return.
  if (!flags.kubeconfig.empty() &&
      !WriteFile(flags.kubeconfig,
                 Kubeconfig(server_url, ca->cert_pem, flags.token, settings.user_id), 0600)) {
    return Fail("cannot write kubeconfig " + flags.kubeconfig);
  }

  std::vector<std::thread> threads;
  for (httplib::Server* s :
       {static_cast<httplib::Server*>(eas.get()), static_cast<httplib::Server*>(ose.get()),
        static_cast<httplib::Server*>(cloud.get())}) {
    // listen_after_bind blocks until stop is called, so each server needs a thread of its own.
    threads.emplace_back([s] { s->listen_after_bind(); });
  }

  // stop() only reaches a server that is already accepting, so wait for that.
  while (!eas->is_running() || !ose->is_running() || !cloud->is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  if (!flags.state_file.empty()) {
    // Written only once all three servers accept connections, with the ports actually bound, so a
    // reader of this file can connect at once.
    nlohmann::ordered_json state{{"host", flags.host},
                                 {"port", eas_port},
                                 {"cloud_port", cloud_port},
                                 {"ose_port", ose_port},
                                 {"server", server_url},
                                 {"token", flags.token},
                                 {"user", settings.user_id},
                                 {"ca_pem", ca->cert_pem},
                                 {"ose_cert_pem", ose_cert->cert_pem},
                                 {"kubeconfig", flags.kubeconfig},
                                 {"pid", static_cast<int>(getpid())}};
    if (!WriteFile(flags.state_file, state.dump(2) + "\n", 0600)) {
      // Threads are running by now. Destroying a joinable std::thread ends the process through
      // std::terminate, so the servers are stopped and the threads joined before returning.
      for (auto* s :
           {static_cast<httplib::Server*>(eas.get()), static_cast<httplib::Server*>(ose.get()),
            static_cast<httplib::Server*>(cloud.get())}) {
        s->stop();
      }
      for (auto& t : threads) t.join();
      return Fail("cannot write state file " + flags.state_file);
    }
  }
  // endl also flushes, so a parent process reading through a pipe sees the line right away.
  std::cout << "ready" << std::endl;

  int sig = 0;
  // sigwait returns 0 once it has taken a signal; an error number means try again. Both signals
  // lead to the same shutdown.
  while (sigwait(&stop_signals, &sig) != 0) {
  }
  eas->stop();
  ose->stop();
  cloud->stop();
  for (auto& t : threads) t.join();
  return 0;
}
