#ifndef OBJECTSTORE_BASE_FILE_H_
#define OBJECTSTORE_BASE_FILE_H_

// Whole-file reading and the one wording of a failed system call on a path,
// shared by every unit that reads the user's files.

#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

/// "open /x/y: no such file or directory": the call, the path and the
/// system's reason with its first letter lowered (not for acronyms such as
/// "EOF").
std::string SysErrorText(std::string_view op, std::string_view path, int err);

/// The whole content of a file. A folder opens and fails on the first read
/// ("read /x: is a directory").
Result<std::string> ReadFile(const std::string& path);

}  // namespace base

#endif  // OBJECTSTORE_BASE_FILE_H_
