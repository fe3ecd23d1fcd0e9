/*
 * Runs child processes for tests, either to completion or in the background. Both ways go through
 * Spawn, which forks and hands back the child's pid with the parent's ends of its three pipes, and
 * then Pump, which feeds stdin and drains both outputs in one poll loop. RunProcess pumps on the
 * calling thread under a deadline, while StartProcess pumps on a reader thread that appends to the
 * buffers under mu_ and wakes WaitForLine through cv_. Each child leads its own process group, so
 * kills can reach its descendants too.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

extern char** environ;

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// A pid below 0 means nothing is running and error holds the reason. Otherwise the three
// descriptors are the parent's pipe ends, which the caller has to close, normally through Pump.
struct Spawned {
  pid_t pid = -1;
  int in_fd = -1;
  int out_fd = -1;
  int err_fd = -1;
  std::string error;
};

// Resetting to -1 makes a second call harmless and is how Pump tells that a stream is finished.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Precedence runs base environment, then set, then unset, so a name in both set and unset ends up
// absent.
std::vector<std::string> BuildEnv(const ProcessEnv& env) {
  std::map<std::string, std::string> vars;
  if (env.full) {
    vars = *env.full;
  } else {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      std::string entry(*e);
      // Splits at the first '=' only, so "A=b=c" gives name A and value "b=c".
      auto eq = entry.find('=');
      if (eq == std::string::npos) continue;
      vars.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    }
  }
  for (const auto& [k, v] : env.set) vars[k] = v;
  for (const auto& k : env.unset) vars.erase(k);
  std::vector<std::string> out;
  out.reserve(vars.size());
  for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

// Forks and execs. Everything the child needs is prepared before fork, so the
// child only makes async-signal-safe calls.
Spawned Spawn(const ProcessOptions& options) {
  // A child that closes its stdin early must not kill the test with SIGPIPE.
  static std::once_flag ignore_sigpipe;
  std::call_once(ignore_sigpipe, [] { signal(SIGPIPE, SIG_IGN); });
  Spawned s;
  if (options.argv.empty()) {
    s.error = "empty argv";
    return s;
  }
  std::vector<std::string> env_strings = BuildEnv(options.env);
  std::vector<char*> argv;
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // These pointers refer into env_strings, which must stay alive and unchanged until the exec.
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  // exec_err carries the child's errno back if it fails before the new program starts. Being
  // close-on-exec, it closes by itself when exec succeeds.
  int in[2], out[2], err[2], exec_err[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    s.error = std::string("pipe: ") + std::strerror(errno);
    return s;
  }
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(exec_err, O_CLOEXEC) != 0) {
    s.error = std::string("pipe: ") + std::strerror(errno);
    return s;  // a test process; the few fds leaked on this path do not matter
  }
  const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();
  const rlimit address_space{options.address_space_limit, options.address_space_limit};

  pid_t pid = fork();
  if (pid < 0) {
    s.error = std::string("fork: ") + std::strerror(errno);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], exec_err[0], exec_err[1]}) {
      close(fd);
    }
    return s;
  }
  if (pid == 0) {
    // Own process group, so a timeout can kill whatever the child starts.
    setpgid(0, 0);
    // An ignored signal stays ignored across exec, so without this the child would inherit the
    // SIG_IGN set above. The blocked-signal mask is inherited likewise and is cleared next.
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The copies made by dup2 lack close-on-exec, so just descriptors 0, 1 and 2 of these pipes
    // survive into the new program.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    int code = 0;
    if (options.address_space_limit > 0 && setrlimit(RLIMIT_AS, &address_space) != 0) {
      code = errno;
    } else if (cwd != nullptr && chdir(cwd) != 0) {
      code = errno;
    } else {
      execvpe(argv[0], argv.data(), envp.data());
      code = errno;
    }
    ssize_t ignored = write(exec_err[1], &code, sizeof code);
    (void)ignored;
    _exit(127);
  }
  // The parent must drop the child's ends: while it held a write end, the reads on that pipe would
  // never reach end of file, including the exec_err read below.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  close(exec_err[1]);
  int code = 0;
  ssize_t n;
  do {
    n = read(exec_err[0], &code, sizeof code);
  } while (n < 0 && errno == EINTR);
  close(exec_err[0]);
  // A full int means the child failed before running the program, for example ENOENT for a missing
  // command. End of file gives n == 0, meaning exec succeeded, and by then setpgid has also run,
  // so the group can be signalled.
  if (n == static_cast<ssize_t>(sizeof code)) {
    int status = 0;
    // The failed child is reaped here because the caller gets no pid to wait for.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(in[1]);
    close(out[0]);
    close(err[0]);
    s.error = "cannot run " + options.argv[0] + ": " + std::strerror(code);
    return s;
  }
  s.pid = pid;
  s.in_fd = in[1];
  s.out_fd = out[0];
  s.err_fd = err[0];
  // A blocking write larger than the pipe's free space could stall here while the child is itself
  // stuck writing output nobody reads.
  fcntl(s.in_fd, F_SETFL, fcntl(s.in_fd, F_GETFL) | O_NONBLOCK);
  return s;
}

// Writes `input` to in_fd (then closes it) while reading out_fd and err_fd until
// both reach end of file or the deadline passes. Returns false on timeout.
bool Pump(int& in_fd, const std::string& input, int& out_fd, int& err_fd,
          std::optional<Clock::time_point> deadline,
          const std::function<void(bool is_err, const char*, size_t)>& sink) {
  size_t written = 0;
  // With nothing to send, the child sees end of file on stdin at once.
  if (in_fd >= 0 && input.empty()) CloseFd(in_fd);
  char buf[65536];
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    // Slots in fds for this round; -1 marks a stream that is already closed and so not polled.
    int in_i = -1, out_i = -1, err_i = -1;
    if (in_fd >= 0) {
      in_i = n;
      fds[n++] = {in_fd, POLLOUT, 0};
    }
    if (out_fd >= 0) {
      out_i = n;
      fds[n++] = {out_fd, POLLIN, 0};
    }
    if (err_fd >= 0) {
      err_i = n;
      fds[n++] = {err_fd, POLLIN, 0};
    }
    int wait_ms = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) return false;
      // Capped at one second so the value fits an int; the loop then recomputes what is left. With
      // 2500 ms to go, the waits are about 1000, 1000 and 500 ms.
      wait_ms = static_cast<int>(std::min<long long>(left.count(), 1000));
    }
    int r = poll(fds, static_cast<nfds_t>(n), wait_ms);
    if (r < 0) {
      if (errno == EINTR) continue;
      return true;
    }
    if (in_i >= 0 && fds[in_i].revents != 0) {
      // The child closed its stdin, so the remaining input is dropped while its outputs are still
      // read.
      if (fds[in_i].revents & (POLLERR | POLLHUP)) {
        CloseFd(in_fd);
      } else {
        ssize_t w = write(in_fd, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
          CloseFd(in_fd);
        }
      }
    }
    for (auto [idx, fdp, is_err] : {std::tuple{out_i, &out_fd, false}, {err_i, &err_fd, true}}) {
      // Tests for any event, not just POLLIN, because a closed pipe may report only POLLHUP; the
      // read then returns 0 and closes our end.
      if (idx < 0 || fds[idx].revents == 0) continue;
      ssize_t got = read(*fdp, buf, sizeof buf);
      if (got > 0) {
        sink(is_err, buf, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        CloseFd(*fdp);
      }
    }
  }
  CloseFd(in_fd);
  return true;
}

// An exit with status 3 gives exit_code 3 and signal 0; death by SIGKILL gives exit_code -1 and
// signal 9.
void Decode(int status, ProcessResult& result) {
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
    result.signal = 0;
  } else if (WIFSIGNALED(status)) {
    result.exit_code = -1;
    result.signal = WTERMSIG(status);
  }
}

int WaitPid(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

ProcessResult RunProcess(const ProcessOptions& options) {
  ProcessResult result;
  Spawned s = Spawn(options);
  if (s.pid < 0) {
    result.error = s.error;
    return result;
  }
  auto deadline = Clock::now() + options.timeout;
  bool done = Pump(s.in_fd, options.stdin_text, s.out_fd, s.err_fd, deadline,
                   [&](bool is_err, const char* p, size_t n) {
                     if (!is_err && options.on_out) {
                       options.on_out(std::string_view(p, n));
                     } else {
                       (is_err ? result.err : result.out).append(p, n);
                     }
                   });
  if (!done) {
    result.timed_out = true;
    // The negative pid addresses the whole process group. Output gathered before the timeout stays
    // in result.
    kill(-s.pid, SIGKILL);
    kill(s.pid, SIGKILL);
    CloseFd(s.in_fd);
    CloseFd(s.out_fd);
    CloseFd(s.err_fd);
  }
  Decode(WaitPid(s.pid), result);
  return result;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessEnv& env,
                         const std::string& stdin_text, std::chrono::milliseconds timeout) {
  ProcessOptions options;
  options.argv = argv;
  options.env = env;
  options.stdin_text = stdin_text;
  options.timeout = timeout;
  return RunProcess(options);
}

std::unique_ptr<RunningProcess> StartProcess(const ProcessOptions& options, std::string* error) {
  Spawned s = Spawn(options);
  if (s.pid < 0) {
    if (error != nullptr) *error = s.error;
    return nullptr;
  }
  std::unique_ptr<RunningProcess> p(new RunningProcess());
  p->pid_ = s.pid;
  std::string input = options.stdin_text;
  // The thread owns its copy of the descriptors and input. It uses the object by raw pointer,
  // which holds because the destructor goes through Stop and joins it.
  p->reader_ = std::thread([proc = p.get(), s, input]() mutable {
    Pump(s.in_fd, input, s.out_fd, s.err_fd, std::nullopt,
         [proc](bool is_err, const char* data, size_t n) {
           std::lock_guard<std::mutex> lock(proc->mu_);
           (is_err ? proc->result_.err : proc->result_.out).append(data, n);
           proc->cv_.notify_all();
         });
    std::lock_guard<std::mutex> lock(proc->mu_);
    proc->out_closed_ = true;
    proc->cv_.notify_all();
  });
  return p;
}

RunningProcess::~RunningProcess() { Stop(); }

bool RunningProcess::WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  // Only lines ended by a newline count: with "ready\nlis" buffered, "ready" matches and "lis"
  // does not yet.
  auto has_line = [&] {
    const std::string& out = result_.out;
    size_t start = 0;
    while (start < out.size()) {
      size_t nl = out.find('\n', start);
      if (nl == std::string::npos) break;
      if (out.compare(start, nl - start, line) == 0 && nl - start == line.size()) return true;
      start = nl + 1;
    }
    return false;
  };
  cv_.wait_for(lock, timeout, [&] { return has_line() || out_closed_; });
  // Checked again because the wait also ends on closed output or timeout, and the line may have
  // arrived by then.
  return has_line();
}

std::string RunningProcess::Out() const {
  std::lock_guard<std::mutex> lock(mu_);
  return result_.out;
}

std::string RunningProcess::Err() const {
  std::lock_guard<std::mutex> lock(mu_);
  return result_.err;
}

void RunningProcess::Reap(int status) {
  std::lock_guard<std::mutex> lock(mu_);
  Decode(status, result_);
  reaped_ = true;
}

bool RunningProcess::Exited() {
  // Once reaped, the pid must not be waited for again, as the status is gone and the number may be
  // reused.
  if (reaped_) return true;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    Reap(status);
    return true;
  }
  return false;
}

ProcessResult RunningProcess::Stop(std::chrono::milliseconds grace) {
  if (pid_ > 0 && !Exited()) {
    kill(pid_, SIGTERM);
    auto deadline = Clock::now() + grace;
    while (!Exited() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!Exited()) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      Reap(WaitPid(pid_));
    }
  }
  // Grandchildren holding the pipes would keep the reader waiting; the group
  // is gone once its leader was killed or exited, so end any left over.
  if (pid_ > 0) kill(-pid_, SIGKILL);
  // Joining before the copy ensures result_ holds everything the reader collected.
  if (reader_.joinable()) reader_.join();
  std::lock_guard<std::mutex> lock(mu_);
  return result_;
}

}  // namespace testsupport
