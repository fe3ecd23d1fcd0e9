#ifndef OBJECTSTORE_BASE_FILE_H_
#define OBJECTSTORE_BASE_FILE_H_

// Whole-file reading and the one wording of a failed system call on a path,
// shared by every unit that reads the user's files.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

/// "open /x/y: no such file or directory": the call, the path and the
/// system's reason with its first letter lowered (not for acronyms such as
/// "EOF").
std::string SysErrorText(std::string_view op, std::string_view path, int err);

/// "16 MiB", "4 KiB" or "1000 bytes": a bound as error texts name it.
std::string FormatSize(size_t bytes);

using ReadClock = std::chrono::steady_clock;

/// The whole content of a file of at most `max_bytes` bytes. The file is
/// read as a stream, so pipes, FIFOs and endless devices work alike: a file
/// with more fails once one byte past the bound has been read ("read
/// /dev/zero: file is larger than 16 MiB"). A folder opens and fails on the
/// first read ("read /x: is a directory").
///
/// Under a ReadDeadlineScope of this thread the file is opened without
/// blocking and each read waits for data no later than the scope's
/// deadline, so a FIFO nobody writes fails ("read /x/fifo: timed out", of
/// kind kTimeout) where it would otherwise wait for a writer for ever.
Result<std::string> ReadFile(const std::string& path, size_t max_bytes);

/// While one lives, every ReadFile of this thread ends by `deadline` (the
/// earlier one when scopes nest). For a caller that promises an answer in
/// time (name completion) and reads files deep inside units that know
/// nothing of its promise (the kubeconfig and the credential files it
/// names).
class ReadDeadlineScope {
 public:
  explicit ReadDeadlineScope(ReadClock::time_point deadline);
  ~ReadDeadlineScope();
  ReadDeadlineScope(const ReadDeadlineScope&) = delete;
  ReadDeadlineScope& operator=(const ReadDeadlineScope&) = delete;

 private:
  std::optional<ReadClock::time_point> outer_;
};

}  // namespace base

#endif  // OBJECTSTORE_BASE_FILE_H_
