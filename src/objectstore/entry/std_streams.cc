#include "objectstore/entry/std_streams.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "base/fd_streambuf.h"
#include "base/file.h"

namespace objectstore {
namespace {

// Never destroyed: std::cout and std::cerr use them until the very end of
// the process, after static destructors (std::exit flushes them then).
base::FdStreamBuf* out_buf = nullptr;
base::FdStreamBuf* err_buf = nullptr;

void ReserveIfClosed(int fd, int flags) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  // The lowest free number is `fd` itself, as the lower ones are open by now.
  int got = ::open("/dev/null", flags | O_CLOEXEC);
  if (got >= 0 && got != fd) ::close(got);
}

[[noreturn]] void DieOfSigpipe() {
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGPIPE);
  ::_exit(1);  // not reached
}

}  // namespace

void SetUpStandardStreams() {
  ReserveIfClosed(0, O_WRONLY);
  ReserveIfClosed(1, O_RDONLY);
  ReserveIfClosed(2, O_RDONLY);
  out_buf = new base::FdStreamBuf(1);
  err_buf = new base::FdStreamBuf(2, 0);
  std::cout.rdbuf(out_buf);
  std::cerr.rdbuf(err_buf);
  if (::isatty(1) == 1) std::cout.setf(std::ios::unitbuf);
}

int FinishStandardStreams(int status) {
  if (out_buf == nullptr) return status;
  std::cout.flush();
  std::cerr.flush();
  if (out_buf->error() == EPIPE || err_buf->error() == EPIPE) DieOfSigpipe();
  if (out_buf->error() != 0) {
    std::cerr << "Error: " << base::SysErrorText("write", "/dev/stdout", out_buf->error()) << "\n";
    std::cerr.flush();
    return 1;
  }
  if (err_buf->error() != 0) return 1;
  return status;
}

}  // namespace objectstore
