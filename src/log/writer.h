#ifndef OBJECTSTORE_LOG_WRITER_H_
#define OBJECTSTORE_LOG_WRITER_H_

// Routing of log entries: to an audit file, to a log file and to the
// console (standard output for "OUTPUT" entries, standard error for all
// others). One package-wide writer serves every logger; unless something
// configures it, an entry shows on the console as its bare text and no file
// is written.
//
// The namespace is `logging` because a namespace named `log` would clash
// with the C library's log() declared in the global namespace.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace logging {

/// Receives every entry a logger produces and decides where it goes.
class Writer {
 public:
  virtual ~Writer() = default;

  /// When set, nothing goes to the console (files still do).
  virtual void QuietMode(bool quiet) = 0;
  /// Path of the audit file ("" = none); it gets entries of verbosity 0 to 8.
  virtual void SetAuditLog(std::string path) = 0;
  /// Path of the log file ("" = none); it gets entries up to DefaultVerbosity().
  virtual void SetFile(std::string path) = 0;
  /// Where non-"OUTPUT" entries and file failures go; null = the process's
  /// standard error. The stream must outlive its use.
  virtual void SetStderr(std::ostream* err) = 0;
  /// Where "OUTPUT" entries go; null = the process's standard output.
  virtual void SetStdout(std::ostream* out) = 0;
  /// Records `verbosity`; raises DefaultVerbosity() to it when larger.
  virtual void SetVerbosity(int32_t verbosity) = 0;
  /// When set, console lines of every type but "OUTPUT" carry the header.
  virtual void ShowTimestamp(bool show) = 0;
  /// Routes one entry; returns the length of the console line (also when
  /// nothing reached the console). It cannot fail: a file that cannot be
  /// written ends the process with status 1 (see SetExitFunc).
  virtual size_t Write(std::string_view header, std::string_view text, bool enabled,
                       int32_t verbosity, std::string_view log_type) = 0;
};

/// A writer with every setting empty or off.
std::unique_ptr<Writer> NewWriter();

/// The package-wide writer every logger uses (made on first use).
Writer& LogWriter();

/// The highest entry verbosity written to a log file; starts at 4 and is
/// shared by all writers.
int32_t DefaultVerbosity();
/// Sets DefaultVerbosity() outright (SetVerbosity only ever raises it);
/// for embedders and tests that need the starting value back.
void SetDefaultVerbosity(int32_t verbosity);

/// How the log package ends the process after a fatal entry or a file
/// failure: std::exit unless replaced. Tests replace it to observe the
/// status; when the function returns, the caller goes on.
using ExitFunc = std::function<void(int status)>;
/// Replaces the exit function; null restores std::exit.
void SetExitFunc(ExitFunc exit_func);
/// Ends the process through the current exit function.
void Exit(int status);

/// Directory part of `path` with the usual path rules, cleaned: "a/b/c"
/// gives "a/b", a bare name gives ".", "/x" gives "/".
std::string PathDir(std::string_view path);
/// Last element of `path`, trailing slashes ignored: "a/b/" gives "b",
/// "" gives ".", "///" gives "/".
std::string PathBase(std::string_view path);

}  // namespace logging

#endif  // OBJECTSTORE_LOG_WRITER_H_
