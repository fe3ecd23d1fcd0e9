#include "kube/exec_credential.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "base/base64.h"
#include "base/json.h"
#include "base/json_decode.h"
#include "base/strings.h"
#include "base/text_format.h"
#include "base/yaml.h"
#include "kube/meta.h"

extern char** environ;

namespace kube {
namespace {

constexpr const char* kV1 = "client.authentication.k8s.io/v1";
constexpr const char* kV1beta1 = "client.authentication.k8s.io/v1beta1";

// Bound on what a plugin may write to standard output. An ExecCredential is
// a token or a certificate and key, a few kilobytes; a plugin that writes
// without end would otherwise grow the process until it runs out of memory.
constexpr size_t kMaxExecOutputBytes = size_t{1} << 20;

// How long output is still read after the plugin has exited. What it wrote
// is already in the pipe; a child it left behind may hold the pipe open for
// as long as it likes, and is not waited for. A tenth of a second covers a
// loaded machine and is not felt at the terminal.
constexpr std::chrono::milliseconds kExecOutputGrace{100};

base::Error Failed(const std::string& reason) {
  return base::Error("getting credentials: " + reason);
}

bool IsExecutable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program to run, found as the shell would (PATH unless the name has a
// slash); "" when there is none.
std::string LookPath(const std::string& command) {
  if (command.find('/') != std::string::npos) return IsExecutable(command) ? command : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path == nullptr ? "" : path;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    std::string dir =
        dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    start = colon == std::string::npos ? dirs.size() + 1 : colon + 1;
    std::string candidate = (dir.empty() ? "." : dir) + "/" + command;
    if (IsExecutable(candidate)) return candidate;
  }
  return "";
}

// What a plugin's run left: its output and how it ended.
struct PluginRun {
  std::string out;
  int status = 0;
  bool too_long = false;
  bool timed_out = false;
};

// A descriptor that becomes readable when the process ends; -1 when the
// kernel has none (the process is then polled).
int OpenPidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Reads the plugin's standard output from `fd` until it is at its end, or
// the plugin has exited and what it left has been read: a plugin may leave a
// child behind that holds the pipe open for as long as it runs. `bound`,
// when not zero, limits the whole run; a plugin still running then is
// killed. The plugin is always reaped.
PluginRun Collect(pid_t pid, int fd, std::chrono::milliseconds bound) {
  using Clock = std::chrono::steady_clock;
  PluginRun run;
  const int pidfd = OpenPidFd(pid);
  const std::optional<Clock::time_point> deadline =
      bound.count() > 0 ? std::optional(Clock::now() + bound) : std::nullopt;
  std::optional<Clock::time_point> drain_until;  // set once the plugin has exited
  bool exited = false;
  auto reap = [&](int flags) {
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid, &status, flags)) < 0 && errno == EINTR) {
    }
    if (got == pid) {
      exited = true;
      run.status = status;
      drain_until = Clock::now() + kExecOutputGrace;
    }
  };
  auto ms_until = [](Clock::time_point t) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left, 0, 1000));
  };
  char buf[4096];
  bool at_end = false;
  while (!at_end) {
    const Clock::time_point now = Clock::now();
    if (drain_until && now >= *drain_until) break;
    if (deadline && now >= *deadline) break;
    int timeout = -1;
    if (drain_until) timeout = ms_until(*drain_until);
    if (deadline)
      timeout = timeout < 0 ? ms_until(*deadline) : std::min(timeout, ms_until(*deadline));
    if (!exited && pidfd < 0) timeout = timeout < 0 ? 50 : std::min(timeout, 50);
    pollfd fds[2] = {{fd, POLLIN, 0}, {pidfd, POLLIN, 0}};
    const nfds_t count = !exited && pidfd >= 0 ? 2 : 1;
    if (::poll(fds, count, timeout) < 0 && errno != EINTR) break;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        if (run.out.size() + static_cast<size_t>(n) > kMaxExecOutputBytes) {
          run.too_long = true;
          break;
        }
        run.out.append(buf, static_cast<size_t>(n));
      } else {
        // The end of the pipe, or a failure that reading again would repeat.
        at_end = n == 0 || (errno != EINTR && errno != EAGAIN);
      }
    }
    if (!exited && (pidfd < 0 || (count == 2 && (fds[1].revents & POLLIN) != 0))) reap(WNOHANG);
  }
  if (!exited) {
    // A plugin whose output passed the bound, or that is past its time, is
    // not waited for: it may never end. It is stopped before its pipe
    // closes, so it has no broken pipe to report on the user's terminal.
    if (run.too_long || (deadline && Clock::now() >= *deadline)) {
      run.timed_out = !run.too_long;
      ::kill(pid, SIGKILL);
    }
    reap(0);
  }
  if (pidfd >= 0) ::close(pidfd);
  return run;
}

std::string StringMember(const base::Json& obj, const char* key) {
  const base::Json* v = obj.Find(key);
  return v != nullptr && v->is_string() ? v->text() : "";
}

}  // namespace

std::string ExecInfoJson(const ExecProvider& provider) {
  base::Json spec = base::Json::Object();
  if (provider.config.provide_cluster_info) {
    const Cluster& c = provider.cluster;
    base::Json cluster = base::Json::Object();
    cluster.Add("server", base::Json::String(c.server));
    if (!c.tls_server_name.empty())
      cluster.Add("tls-server-name", base::Json::String(c.tls_server_name));
    if (c.insecure_skip_tls_verify) cluster.Add("insecure-skip-tls-verify", base::Json::Bool(true));
    if (!c.certificate_authority_data.empty()) {
      cluster.Add("certificate-authority-data",
                  base::Json::String(base::EncodeBase64(c.certificate_authority_data)));
    }
    if (!c.proxy_url.empty()) cluster.Add("proxy-url", base::Json::String(c.proxy_url));
    if (c.disable_compression) cluster.Add("disable-compression", base::Json::Bool(true));
    if (!c.exec_extension_json.empty()) {
      base::Result<base::Json> ext = base::ParseJson(c.exec_extension_json);
      if (ext.ok()) cluster.Add("config", *ext);
    }
    spec.Add("cluster", std::move(cluster));
  }
  spec.Add("interactive", base::Json::Bool(false));
  base::Json info = base::Json::Object();
  info.Add("kind", base::Json::String("ExecCredential"));
  info.Add("apiVersion", base::Json::String(provider.config.api_version));
  info.Add("spec", std::move(spec));
  return base::EncodeCompact(info) + "\n";
}

namespace {

// The program of a runnable plugin configuration, found as the shell
// would; an apiVersion we do not speak is a configuration error (no
// "getting credentials" prefix), refused before anything is run.
base::Result<std::string> FindPlugin(const ExecConfig& cfg) {
  if (cfg.api_version != kV1 && cfg.api_version != kV1beta1) {
    return base::Error("exec plugin: invalid apiVersion \"" + cfg.api_version + "\"");
  }
  if (cfg.interactive_mode == "Always") {
    return Failed("exec plugin cannot support interactive mode: standard input is not a terminal");
  }
  std::string program = LookPath(cfg.command);
  if (program.empty()) {
    std::string msg = "exec: executable " + cfg.command + " not found";
    if (!cfg.install_hint.empty()) msg += "\n\n" + cfg.install_hint;
    return Failed(msg);
  }
  return program;
}

// The plugin's environment: the parent's, then the configured entries,
// then KUBERNETES_EXEC_INFO, each later one replacing an earlier of its name.
std::vector<std::string> PluginEnvironment(const ExecProvider& provider) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  auto set_env = [&env](const std::string& name, const std::string& value) {
    std::string prefix = name + "=";
    std::erase_if(env, [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    env.push_back(prefix + value);
  };
  for (const ExecEnvVar& v : provider.config.env) set_env(v.name, v.value);
  set_env("KUBERNETES_EXEC_INFO", ExecInfoJson(provider));
  return env;
}

// Starts `program` with the configured arguments, standard input from
// /dev/null and standard output into a pipe, and collects its run.
base::Result<PluginRun> StartAndCollect(const std::string& program, const ExecConfig& cfg,
                                        std::vector<std::string> env,
                                        std::chrono::milliseconds bound) {
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_store{cfg.command};
  argv_store.insert(argv_store.end(), cfg.args.begin(), cfg.args.end());
  std::vector<char*> argv;
  argv.reserve(argv_store.size() + 1);
  for (std::string& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0)
    return Failed(std::string("exec: pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return Failed("exec: " + program + ": " + std::strerror(rc));
  }
  PluginRun run = Collect(pid, out[0], bound);
  ::close(out[0]);
  return run;
}

// Whether the run ended as a plugin that answered: within the output and
// time bounds, with exit code 0.
base::Status CheckRunEnded(const PluginRun& run, const ExecConfig& cfg,
                           std::chrono::milliseconds bound) {
  if (run.too_long) {
    return Failed("exec: output of executable " + cfg.command + " is larger than " +
                  std::to_string(kMaxExecOutputBytes >> 20) + " MiB");
  }
  if (run.timed_out) {
    return Failed("exec: executable " + cfg.command + " did not finish within " +
                  std::to_string(bound.count()) + "ms");
  }
  int code = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
  if (code != 0) {
    return Failed("exec: executable " + cfg.command + " failed with exit code " +
                  std::to_string(code));
  }
  return base::Ok();
}

// The plugin's output as JSON: JSON when it opens with "{", YAML
// otherwise; no output at all reads as an object without members.
base::Result<base::Json> ParseOutput(std::string_view text) {
  const std::string_view trimmed = base::TrimAsciiSpace(text);
  if (trimmed.empty()) return base::Json::Object();
  if (trimmed.front() == '{') return base::ParseJson(text);
  base::Result<base::yaml::Document> doc = base::yaml::Parse(text);
  if (!doc.ok()) return doc.error();
  if (!doc->non_finite().empty()) {
    return base::Errorf("json: unsupported value: {}", doc->non_finite());
  }
  if (doc->root() == nullptr || doc->root()->kind == base::yaml::Kind::kNull) {
    return base::Json::Object();
  }
  return base::yaml::ToJson(*doc->root());
}

// The kind and version the output names, checked as Kubernetes clients
// check them: a version of the credential group the client knows, the one
// kind it has, and then the configured version. A missing version stands
// for the group's internal one, which no plugin may answer with.
base::Status CheckTypeMeta(const base::Json& reply, const ExecConfig& cfg) {
  constexpr std::string_view kGroup = "client.authentication.k8s.io";
  constexpr std::string_view kScheme = "\"pkg/client/auth/exec/exec.go:62\"";
  if (!reply.is_object()) {
    return Failed("decoding stdout: " + TypeMetaUnmarshalError(base::JsonKindName(reply)));
  }
  for (const char* key : {"apiVersion", "kind"}) {
    const base::Json* v = reply.Find(key);
    if (v != nullptr && !v->is_null() && !v->is_string()) {
      return Failed("decoding stdout: " + TypeMetaUnmarshalError(base::JsonKindName(*v), key));
    }
  }
  std::string version = StringMember(reply, "apiVersion");
  std::string kind = StringMember(reply, "kind");
  if (kind.empty()) kind = "ExecCredential";
  if (version.empty()) {
    if (kind != "ExecCredential") {
      return Failed("decoding stdout: no kind " + base::Quote(kind) +
                    " is registered for the internal version of group " +
                    base::Quote(std::string(kGroup)) + " in scheme " + std::string(kScheme));
    }
    version = std::string(kGroup) + "/__internal";
  } else if ((version != std::string(kGroup) + "/v1" &&
              version != std::string(kGroup) + "/v1beta1") ||
             kind != "ExecCredential") {
    return Failed("decoding stdout: no kind " + base::Quote(kind) + " is registered for version " +
                  base::Quote(version) + " in scheme " + std::string(kScheme));
  }
  if (version != cfg.api_version) {
    return Failed("exec plugin is configured to use API version " + cfg.api_version +
                  ", plugin returned version " + version);
  }
  return base::Ok();
}

// The members the credential record reads must be of their kinds; the
// first one that is not, in the order written, refuses the output.
base::Status CheckFieldKinds(const base::Json& reply, const ExecConfig& cfg) {
  const std::string version = cfg.api_version.substr(cfg.api_version.rfind('/') + 1);
  auto wrong = [](const base::Json& v, const std::string& field, const std::string& type) {
    return Failed("decoding stdout: json: cannot unmarshal " + std::string(base::JsonKindName(v)) +
                  " into Go struct field " + field + " of type " + type);
  };
  for (const auto& [key, v] : reply.members()) {
    if (v.is_null() || (key != "spec" && key != "status")) continue;
    const std::string record = key == "spec" ? "ExecCredentialSpec" : "ExecCredentialStatus";
    std::string type = version;
    type.append(".").append(record);
    if (!v.is_object()) return wrong(v, "ExecCredential." + key, type);
    if (key == "spec") continue;
    for (const auto& [field, fv] : v.members()) {
      const bool text = field == "token" || field == "clientCertificateData" ||
                        field == "clientKeyData" || field == "expirationTimestamp";
      if (text && !fv.is_null() && !fv.is_string()) {
        return wrong(fv, "ExecCredentialStatus.status." + field, "string");
      }
    }
  }
  return base::Ok();
}

// The credential in the plugin's standard output: an ExecCredential of the
// configured version with a token, a certificate and key, or both.
base::Result<ExecCredential> DecodeCredential(std::string_view stdout_text, const ExecConfig& cfg) {
  base::Result<base::Json> reply = ParseOutput(stdout_text);
  if (!reply.ok()) return Failed("decoding stdout: " + reply.error().message());
  if (base::Status meta = CheckTypeMeta(*reply, cfg); !meta.ok()) return meta.error();
  if (base::Status kinds = CheckFieldKinds(*reply, cfg); !kinds.ok()) return kinds.error();
  const base::Json* st = reply->Find("status");
  if (st == nullptr || !st->is_object()) return Failed("exec plugin didn't return a status field");
  ExecCredential cred;
  cred.token = StringMember(*st, "token");
  cred.cert_pem = StringMember(*st, "clientCertificateData");
  cred.key_pem = StringMember(*st, "clientKeyData");
  if (cred.cert_pem.empty() != cred.key_pem.empty()) {
    return Failed("exec plugin returned only certificate or key, not both");
  }
  if (cred.token.empty() && cred.cert_pem.empty()) {
    return Failed("exec plugin didn't return a token or cert/key pair");
  }
  // The token becomes a header value; a line break would start another header.
  if (cred.token.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return Failed("exec plugin returned a token that contains CR, LF or NUL");
  }
  return cred;
}

base::Result<ExecCredential> RunOnce(const ExecProvider& provider,
                                     std::chrono::milliseconds bound) {
  base::Result<std::string> program = FindPlugin(provider.config);
  if (!program.ok()) return program.error();
  base::Result<PluginRun> run =
      StartAndCollect(*program, provider.config, PluginEnvironment(provider), bound);
  if (!run.ok()) return run.error();
  if (base::Status ended = CheckRunEnded(*run, provider.config, bound); !ended.ok()) {
    return ended.error();
  }
  return DecodeCredential(run->out, provider.config);
}

// Everything that makes one plugin run differ from another: the program,
// its arguments, environment and the exec information it gets.
std::string RunKey(const ExecProvider& provider) {
  const ExecConfig& cfg = provider.config;
  std::string key = cfg.command + '\0' + cfg.api_version + '\0' + cfg.interactive_mode + '\0';
  for (const std::string& a : cfg.args) key += a + '\0';
  key += '\1';
  for (const ExecEnvVar& v : cfg.env) key += v.name + '=' + v.value + '\0';
  return key + '\1' + ExecInfoJson(provider);
}

}  // namespace

base::Result<ExecCredential> DecodeExecCredential(std::string_view stdout_text,
                                                  const ExecConfig& cfg) {
  return DecodeCredential(stdout_text, cfg);
}

base::Result<ExecCredential> RunExecProvider(const ExecProvider& provider,
                                             std::chrono::milliseconds bound) {
  // Login helpers may take seconds, open a browser or be rate limited: the
  // version check, the command and the adapter of one run share one answer,
  // failures included, as Kubernetes clients keep a plugin's credential for
  // the process.
  static std::mutex mu;
  static auto* const answers = new std::map<std::string, base::Result<ExecCredential>>();
  const std::string key = RunKey(provider);
  std::lock_guard<std::mutex> lock(mu);
  auto found = answers->find(key);
  if (found != answers->end()) return found->second;
  base::Result<ExecCredential> answer = RunOnce(provider, bound);
  answers->emplace(key, answer);
  return answer;
}

}  // namespace kube
