/*
 * Reads a whole file into a string through C stdio and reports failures as operation, path and the
 * system's reason.
 */
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "objectstore/instance/commands.h"

namespace objectstore::instance {
namespace {

std::string OsError(const std::string& op, const std::string& path, int err) {
  std::string text = std::strerror(err);
  // The cast matters: tolower is undefined for a negative char other than EOF.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return op + " " + path + ": " + text;
}

}  // namespace

base::Result<std::string> ReadWholeFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return base::Error(OsError("open", path, errno));
  std::string data;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  // A folder opens fine and fails on the first read.
  bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may overwrite errno, so a failed read reports its own reason.
  int err = errno;
  std::fclose(f);
  if (failed) return base::Error(OsError("read", path, err));
  return data;
}

}  // namespace objectstore::instance
