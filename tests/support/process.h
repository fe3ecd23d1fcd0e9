// Child processes for tests: run a command to completion with its output
// captured, or start a long-running one (a local server) and stop it later.
#ifndef OBJECTSTORE_TESTS_SUPPORT_PROCESS_H_
#define OBJECTSTORE_TESTS_SUPPORT_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

/// What a child sees. By default it inherits this process's environment;
/// `full` replaces that whole environment; `set` and `unset` then apply on top.
struct ProcessEnv {
  std::optional<std::map<std::string, std::string>> full;
  std::map<std::string, std::string> set;
  std::vector<std::string> unset;
};

struct ProcessOptions {
  std::vector<std::string> argv;  // argv[0] is looked up in PATH when it has no '/'
  ProcessEnv env;
  std::string stdin_text;  // written, then stdin is closed
  std::chrono::milliseconds timeout{std::chrono::seconds(120)};
  std::string cwd;  // empty: this process's
  /// The child's address-space limit (RLIMIT_AS) in bytes; 0: inherited.
  size_t address_space_limit = 0;
  /// When set, standard output goes here as it comes instead of into
  /// ProcessResult::out (for outputs too large to keep).
  std::function<void(std::string_view)> on_out;
};

struct ProcessResult {
  int exit_code = -1;      // exit status, or -1 when the child did not exit normally
  int signal = 0;          // the signal that ended the child, 0 when it exited
  bool timed_out = false;  // the child was killed because the timeout passed
  std::string out;         // everything it wrote to standard output
  std::string err;         // everything it wrote to standard error
  std::string error;       // why it could not be run at all (empty when it ran)
};

/// Runs a child to completion. Both outputs are read while stdin is written, so
/// large outputs cannot deadlock. On timeout the child's process group is killed.
ProcessResult RunProcess(const ProcessOptions& options);

/// Shorthand for the common case.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessEnv& env = {},
                         const std::string& stdin_text = "",
                         std::chrono::milliseconds timeout = std::chrono::seconds(120));

/// A running child whose standard output and error are drained in the
/// background into buffers, so it never blocks on a full pipe.
class RunningProcess {
 public:
  ~RunningProcess();  // Stop()s the child if still running
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  pid_t pid() const { return pid_; }

  /// Waits until a whole line equal to `line` has appeared on standard output.
  /// False when the timeout passes or the child closes its output first.
  bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout);

  /// What the child has written so far.
  std::string Out() const;
  std::string Err() const;

  /// Whether the child has ended (reaps it when it has).
  bool Exited();

  /// Sends SIGTERM, waits up to `grace`, then SIGKILLs; returns the exit details
  /// with both outputs. Safe to call more than once.
  ProcessResult Stop(std::chrono::milliseconds grace = std::chrono::seconds(10));

 private:
  friend std::unique_ptr<RunningProcess> StartProcess(const ProcessOptions&, std::string*);
  RunningProcess() = default;
  void Drain(int out_fd, int err_fd);
  void Reap(int status);

  pid_t pid_ = -1;
  bool reaped_ = false;
  ProcessResult result_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool out_closed_ = false;
  std::thread reader_;
};

/// Starts a long-running child (options.timeout is not used). Null on failure,
/// with the reason in *error when given.
std::unique_ptr<RunningProcess> StartProcess(const ProcessOptions& options,
                                             std::string* error = nullptr);

}  // namespace testsupport

#endif  // OBJECTSTORE_TESTS_SUPPORT_PROCESS_H_
