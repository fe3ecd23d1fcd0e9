/*
 * Routes finished log entries to an audit file, a log file and the console, each under its own
 * condition. Write appends to the files first and then prints, and a file failure is reported on
 * the error stream before Exit is called. The verbosity that gates the log file and the exit
 * function are process-wide and shared by all writers. Exit may return when an exit function is
 * installed, so code after it must cope with that.
 */
#include "log/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/strings.h"

namespace logging {
namespace {

// Gates the log file for all writers. SetVerbosity can only raise it, while SetDefaultVerbosity
// can also lower it.
int32_t default_verbosity = 4;

ExitFunc& CurrentExitFunc() {
  static ExitFunc exit_func;
  return exit_func;
}

/// Lexical clean-up of a slash-separated path: no empty, "." or resolvable
/// ".." elements; "" becomes ".".
std::string CleanPath(std::string_view path) {
  // Works on the text alone, without looking at symbolic links: "/a/./b/../c" becomes "/a/c".
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  for (std::string_view part : base::Pieces(path, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." cancels a preceding named element. With none left, it is kept in a relative path,
      // so "../x/../.." becomes "../..", and dropped in a rooted one, so "/.." becomes "/".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  if (out.empty()) out = ".";
  return out;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/// Creates `path` and its missing parents with `mode`; true when `path` is
/// a directory afterwards.
bool MakeDirectories(const std::string& path, mode_t mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  size_t start = end;
  while (start > 0 && path[start - 1] != '/') --start;
  // start is where the last element begins. For "/a/b" it is 3 and the parent is "/a"; for "/a" it
  // is 1, the parent is the root, and the recursion stops.
  if (start > 1) {
    std::string parent = path.substr(0, start - 1);
    if (!MakeDirectories(parent, mode)) return false;
  }
  if (::mkdir(path.c_str(), mode) == 0) return true;
  // mkdir also fails when another process has created the directory since the check above, which
  // counts as success.
  return IsDirectory(path);
}

class WriterImpl : public Writer {
 public:
  void QuietMode(bool quiet) override { quiet_ = quiet; }
  void SetAuditLog(std::string path) override { audit_file_ = std::move(path); }
  void SetFile(std::string path) override { log_file_ = std::move(path); }
  void SetStderr(std::ostream* err) override { stderr_ = err; }
  void SetStdout(std::ostream* out) override { stdout_ = out; }
  void SetVerbosity(int32_t verbosity) override {
    verbosity_ = verbosity;
    if (verbosity > default_verbosity) default_verbosity = verbosity;
  }
  void ShowTimestamp(bool show) override { show_timestamp_ = show; }

  size_t Write(std::string_view header, std::string_view text, bool enabled, int32_t verbosity,
               std::string_view log_type) override {
    std::string full_line;
    full_line.reserve(header.size() + text.size());
    full_line.append(header).append(text);

    // The audit file takes entries below level 9 even when they are disabled or the writer is
    // quiet.
    if (!audit_file_.empty() && verbosity < 9) AppendToFile(audit_file_, full_line);
    // Depends on the process-wide verbosity, not on enabled or quiet mode.
    if (default_verbosity >= verbosity && !log_file_.empty()) AppendToFile(log_file_, full_line);

    const bool is_output = log_type == "OUTPUT";
    // Files get the header in any case; the console gets it only on request, and "OUTPUT" entries
    // go without it so that their text stays as given.
    std::string_view console_line = (show_timestamp_ && !is_output) ? full_line : text;
    if (!quiet_ && enabled) {
      std::ostream& out =
          is_output ? (stdout_ ? *stdout_ : std::cout) : (stderr_ ? *stderr_ : std::cerr);
      out.write(console_line.data(), static_cast<std::streamsize>(console_line.size()));
    }
    // The length of the console form, returned even when nothing was printed.
    return console_line.size();
  }

 private:
  std::ostream& ErrorStream() const { return stderr_ ? *stderr_ : std::cerr; }

  /// Appends `line` to the file at `path`, opened and closed for this entry
  /// alone. Any failure is reported on the error stream and ends the process.
  void AppendToFile(const std::string& path, std::string_view line) {
    const std::string dir = PathDir(path);
    // Directories are private to the owner like the files (0600), but keep
    // the search bit: without it only a privileged process could open a
    // file below them.
    if (!MakeDirectories(dir, 0700)) {
      ErrorStream() << "Unable to create log directory: " << dir;
      Exit(1);
      // Reached when an exit function returns: the entry is given up for this file, and Write
      // carries on.
      return;
    }
    const std::string file = CleanPath(dir + "/" + PathBase(path));
    // O_APPEND puts each write at the current end of the file, so other writers' entries are not
    // overwritten. The mode applies only when the file is created.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
      ErrorStream() << base::SysErrorText("open", file, errno);
      Exit(1);
      return;
    }
    size_t done = 0;
    // write may accept only part of the line, so the loop continues from where it stopped and
    // retries after a signal.
    while (done < line.size()) {
      ssize_t n = ::write(fd, line.data() + done, line.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        // Saved first because close may change errno.
        const int err = errno;
        ::close(fd);
        ErrorStream() << base::SysErrorText("write", file, err);
        Exit(1);
        return;
      }
      done += static_cast<size_t>(n);
    }
    ::close(fd);
  }

  std::string log_file_;
  int32_t verbosity_ = 0;  // kept for callers; routing uses default_verbosity
  bool quiet_ = false;
  std::string audit_file_;
  bool show_timestamp_ = false;
  // Null means std::cout, and null stderr_ means std::cerr. The streams are not owned and must
  // outlive their use here.
  std::ostream* stdout_ = nullptr;
  std::ostream* stderr_ = nullptr;
};

}  // namespace

std::unique_ptr<Writer> NewWriter() { return std::make_unique<WriterImpl>(); }

Writer& LogWriter() {
  static WriterImpl writer;
  return writer;
}

int32_t DefaultVerbosity() { return default_verbosity; }
void SetDefaultVerbosity(int32_t verbosity) { default_verbosity = verbosity; }

// An empty function restores the plain std::exit.
void SetExitFunc(ExitFunc exit_func) { CurrentExitFunc() = std::move(exit_func); }

void Exit(int status) {
  if (CurrentExitFunc()) {
    CurrentExitFunc()(status);
    return;
  }
  std::exit(status);
}

// "/a/b.log" gives "/a", and a bare "b.log" gives ".".
std::string PathDir(std::string_view path) {
  const size_t slash = path.rfind('/');
  return CleanPath(slash == std::string_view::npos ? std::string_view()
                                                   : path.substr(0, slash + 1));
}

// Trailing slashes are ignored, so "a/b/" gives "b"; a path of slashes alone gives "/".
std::string PathBase(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return "/";
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace logging
