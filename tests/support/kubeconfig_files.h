// Scratch folders and files for kubeconfig tests: a fresh folder under
// $TMPDIR per test, removed with everything in it afterwards.
#ifndef OBJECTSTORE_TESTS_SUPPORT_KUBECONFIG_FILES_H_
#define OBJECTSTORE_TESTS_SUPPORT_KUBECONFIG_FILES_H_

#include <string>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// Writes `content` to path()/relative (creating folders); returns the
  /// full path. `mode` is applied when not 0 (0755 for scripts).
  std::string Write(const std::string& relative, const std::string& content, int mode = 0) const;

 private:
  std::string path_;
};

/// Sets an environment variable for the lifetime of the object and puts the
/// old value back afterwards. `value` nullptr unsets it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace testsupport

#endif  // OBJECTSTORE_TESTS_SUPPORT_KUBECONFIG_FILES_H_
