// Output that cannot be written is not success: standard output on a full
// device or closed makes the run fail with a message on standard error;
// a reader that went away (a broken pipe) ends the run quietly by SIGPIPE,
// whether or not the parent left SIGPIPE ignored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support/emulator.h"
#include "support/process.h"

namespace {

// Both helpers below use it: RunRedirected hands it to the shell as "$0", RunIntoClosedPipe passes
// it to execve, which does no PATH search and so needs a path rather than a bare name.
const std::string kBinary = std::string(OBJECTSTORE_BINARY_DIR) + "/objectstore";

/// Runs `objectstore ARGS` through the shell with `redirect` applied to it.
testsupport::ProcessResult RunRedirected(const std::vector<std::string>& args,
                                         const std::string& redirect, const std::string& home) {
  // The arguments reach the shell as "$@", so spaces and quotes in them survive, while `redirect`
  // is pasted into the script and parsed as shell syntax. exec replaces the shell, so the exit
  // code or signal seen is the program's own.
  testsupport::ProcessOptions options;
  options.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirect, kBinary};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.env.full = {{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", home}};
  options.timeout = std::chrono::seconds(60);
  return testsupport::RunProcess(options);
}

// A finished child changes one of the two numbers: a normal exit leaves `signal` at 0, a death by
// signal leaves `exit_code` at -1. A failed pipe() returns the defaults, which the SIGPIPE check
// in the test rejects.
struct PipeOutcome {
  int exit_code = -1;
  int signal = 0;
  std::string err;
};

/// Runs `objectstore ARGS` with standard output a pipe whose reader has
/// already gone, SIGPIPE ignored or at its default.
PipeOutcome RunIntoClosedPipe(const std::vector<std::string>& args, const std::string& home,
                              bool ignore_sigpipe) {
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  ::close(out[0]);
  // `argv` points into the strings of `argv_store`, so the store must be complete before the
  // pointers are taken. All of this is built before the fork, which leaves the child nothing to
  // allocate.
  std::vector<std::string> argv_store = {kBinary};
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string path_env = "PATH=/usr/local/bin:/usr/bin:/bin";
  std::string home_env = "HOME=" + home;
  char* envp[] = {path_env.data(), home_env.data(), nullptr};
  // An ignored signal stays ignored across execve, which is how the program starts out with
  // SIGPIPE ignored. The read end of `out` was closed before the fork, so neither process holds a
  // reader. If execve fails, the child exits with 127 and the signal check fails.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[1]);
    ::close(err[0]);
    ::close(err[1]);
    ::signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
    // The signal mask also survives execve. With SIGPIPE blocked, the signal would stay pending
    // instead of ending the program, so the child starts with nothing blocked.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv.data(), envp);
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  PipeOutcome outcome;
  char buf[4096];
  // The read loop ends at end of file, which comes after the parent has closed its own copy of
  // err[1]. Reading before waitpid keeps a child with much to say from blocking on a full pipe.
  ssize_t n;
  while ((n = ::read(err[0], buf, sizeof buf)) > 0) outcome.err.append(buf, static_cast<size_t>(n));
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

TEST(OutputFailureE2ETest, FailedWritesAreErrorsBrokenPipeIsQuiet) {
  testsupport::Emulator emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  // A stored object gives `instance get out-one` something to print, so that run fails on the
  // write and not on the lookup.
  nlohmann::json body{{"metadata", {{"name", "out-one"}}},
                      {"spec",
                       {{"regionName", "region-1"},
                        {"vpcName", "vpc-1"},
                        {"capacity", "1Gi"},
                        {"performanceClass", "Small"}}}};
  testsupport::HttpReply created =
      emu.Eas("POST", "/apis/kesa.zorvik.com/v1alpha1/objectstores", body.dump());
  ASSERT_EQ(created.status, 201) << created.error << created.body;

  const std::string full = "Error: write /dev/stdout: no space left on device\n";
  const std::string closed = "Error: write /dev/stdout: bad file descriptor\n";
  struct Case {
    std::vector<std::string> args;
    std::string redirect;
    std::string err;
  };
  // /dev/full opens normally and refuses each write with "no space left"; `>&-` starts the program
  // with descriptor 1 closed, so writes meet a bad descriptor. The expected text is the bare
  // error, without usage.
  const std::vector<Case> cases = {
      {{"instance", "list", "-o", "json"}, ">/dev/full", full},
      {{"instance", "list"}, ">/dev/full", full},
      {{"instance", "get", "out-one"}, ">/dev/full", full},
      {{"service", "version"}, ">/dev/full", full},
      {{"version"}, ">/dev/full", full},
      {{"info"}, ">/dev/full", full},
      {{"--help"}, ">/dev/full", full},
      {{"instance", "list", "-o", "json"}, ">&-", closed},
      {{"service", "version"}, ">&-", closed},
      {{"version"}, ">&-", closed},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += " " + a;
    SCOPED_TRACE(joined + " " + c.redirect);
    testsupport::ProcessResult got = RunRedirected(c.args, c.redirect, emu.home());
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.exit_code, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
  }

  // Only standard error lost: the status says so, nothing else can.
  testsupport::ProcessResult no_err = RunRedirected({"bogus"}, "2>/dev/full", emu.home());
  EXPECT_EQ(no_err.exit_code, 1);
  EXPECT_EQ(no_err.err, "");
  // `version` has nothing to say on standard error, so a full device there goes unnoticed and the
  // run succeeds.
  testsupport::ProcessResult ok_err = RunRedirected({"version"}, "2>/dev/full", emu.home());
  EXPECT_EQ(ok_err.exit_code, 0);
  EXPECT_EQ(ok_err.out, "v0.0.3\n");

  for (bool ignore : {false, true}) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"version"}, {"instance", "list", "-o", "json"}}) {
      SCOPED_TRACE(std::string(ignore ? "SIGPIPE ignored: " : "SIGPIPE default: ") + args[0]);
      PipeOutcome got = RunIntoClosedPipe(args, emu.home(), ignore);
      // Expected even when SIGPIPE came in ignored: an ordinary exit after a failed write would
      // show as signal 0 and an exit code.
      EXPECT_EQ(got.signal, SIGPIPE);
      EXPECT_EQ(got.exit_code, -1);
      EXPECT_EQ(got.err, "");
    }
  }
}

}  // namespace
