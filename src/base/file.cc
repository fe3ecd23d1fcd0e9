#include "base/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace base {

std::string SysErrorText(std::string_view op, std::string_view path, int err) {
  std::string cause = std::strerror(err);
  if (!cause.empty() && cause[0] >= 'A' && cause[0] <= 'Z' &&
      (cause.size() < 2 || cause[1] < 'A' || cause[1] > 'Z')) {
    cause[0] = static_cast<char>(cause[0] - 'A' + 'a');
  }
  return std::string(op) + " " + std::string(path) + ": " + cause;
}

Result<std::string> ReadFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return Error(SysErrorText("open", path, errno));
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  if (failed) return Error(SysErrorText("read", path, err));
  return data;
}

}  // namespace base
