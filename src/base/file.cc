#include "base/file.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace base {

namespace {

// The deadline of the innermost ReadDeadlineScope of this thread.
thread_local std::optional<ReadClock::time_point> scoped_deadline;

// Closes the descriptor on every path out of ReadFile.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Waits until `fd` can be read or `deadline` passes; false when it passed.
// Regular files and folders are always readable; a FIFO becomes so once a
// writer has written or gone.
bool WaitReadable(int fd, ReadClock::time_point deadline) {
  for (;;) {
    const ReadClock::duration left = deadline - ReadClock::now();
    if (left <= ReadClock::duration::zero()) return false;
    // Rounded up: a wait of 0 ms would spin through the last millisecond.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(ms, 1 << 30)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // the read that follows reports it
  }
}

}  // namespace

std::string SysErrorText(std::string_view op, std::string_view path, int err) {
  std::string cause = std::strerror(err);
  if (!cause.empty() && cause[0] >= 'A' && cause[0] <= 'Z' &&
      (cause.size() < 2 || cause[1] < 'A' || cause[1] > 'Z')) {
    cause[0] = static_cast<char>(cause[0] - 'A' + 'a');
  }
  return std::string(op) + " " + std::string(path) + ": " + cause;
}

std::string FormatSize(size_t bytes) {
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

Result<std::string> ReadFile(const std::string& path, size_t max_bytes) {
  const std::optional<ReadClock::time_point> deadline = scoped_deadline;
  // Without blocking, opening a FIFO for reading does not wait for a writer.
  const int flags = O_RDONLY | O_CLOEXEC | (deadline ? O_NONBLOCK : 0);
  Fd fd(::open(path.c_str(), flags));
  if (fd.get() < 0) return Error(SysErrorText("open", path, errno));
  // The size the file claims is not asked for: devices and FIFOs say 0, and
  // a file may grow while it is read. Reading stops one byte past the bound.
  std::string data;
  char buf[65536];
  while (data.size() <= max_bytes) {
    if (deadline && !WaitReadable(fd.get(), *deadline)) {
      return Error(ErrorKind::kTimeout, "read " + path + ": timed out");
    }
    const ssize_t n = ::read(fd.get(), buf, std::min(sizeof buf, max_bytes + 1 - data.size()));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Error(SysErrorText("read", path, errno));
    }
    data.append(buf, static_cast<size_t>(n));
  }
  if (data.size() > max_bytes) {
    return Error("read " + path + ": file is larger than " + FormatSize(max_bytes));
  }
  return data;
}

ReadDeadlineScope::ReadDeadlineScope(ReadClock::time_point deadline) : outer_(scoped_deadline) {
  scoped_deadline = outer_ ? std::min(*outer_, deadline) : deadline;
}

ReadDeadlineScope::~ReadDeadlineScope() { scoped_deadline = outer_; }

}  // namespace base
