#include "base/file.h"

#include <algorithm>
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

std::string FormatSize(size_t bytes) {
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

Result<std::string> ReadFile(const std::string& path, size_t max_bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return Error(SysErrorText("open", path, errno));
  // The size the file claims is not asked for: devices and FIFOs say 0, and
  // a file may grow while it is read. Reading stops one byte past the bound.
  std::string data;
  char buf[65536];
  size_t n;
  while (data.size() <= max_bytes &&
         (n = std::fread(buf, 1, std::min(sizeof buf, max_bytes + 1 - data.size()), f)) > 0) {
    data.append(buf, n);
  }
  const bool failed = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  if (failed) return Error(SysErrorText("read", path, err));
  if (data.size() > max_bytes) {
    return Error("read " + path + ": file is larger than " + FormatSize(max_bytes));
  }
  return data;
}

}  // namespace base
