#ifndef OBJECTSTORE_BASE_FILE_H_
#define OBJECTSTORE_BASE_FILE_H_

// Whole-file reading and the one wording of a failed system call on a path,
// shared by every unit that reads the user's files.

#include <cstddef>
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

/// The whole content of a file of at most `max_bytes` bytes. The file is
/// read as a stream, so pipes, FIFOs and endless devices work alike: a file
/// with more fails once one byte past the bound has been read ("read
/// /dev/zero: file is larger than 16 MiB"). A folder opens and fails on the
/// first read ("read /x: is a directory").
Result<std::string> ReadFile(const std::string& path, size_t max_bytes);

}  // namespace base

#endif  // OBJECTSTORE_BASE_FILE_H_
