#ifndef OBJECTSTORE_LOG_LOGGER_H_
#define OBJECTSTORE_LOG_LOGGER_H_

// The logger: turns a log call (type, message, optional error, key/value
// pairs) into one line of text and hands it, with a header, to the log
// writer. Derivations (V, WithName, WithValues, WithCallDepth, Clone,
// CloneWithLevel) return new loggers and leave their source untouched; only
// SetThreshold changes a logger in place. Loggers derived from one another
// share one threshold cell.
//
//   logging::Default().WithName("plugin").Info("starting", {"n", 3});
//   // -> "[plugin] [i] starting n=3\n" on standard error

#include <fmt/printf.h>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "log/writer.h"

namespace logging {

/// A value in a key/value list: text, integer, floating-point number,
/// boolean, absent (null), an error, or a record given as JSON.
class Value {
 public:
  using Variant =
      std::variant<std::nullptr_t, std::string, int64_t, double, bool, base::Error, base::Json>;

  Value() : v_(nullptr) {}
  Value(std::nullptr_t) : v_(nullptr) {}             // NOLINT
  Value(const char* s) : v_(std::string(s)) {}       // NOLINT
  Value(std::string_view s) : v_(std::string(s)) {}  // NOLINT
  Value(std::string s) : v_(std::move(s)) {}         // NOLINT
  Value(int v) : v_(int64_t{v}) {}                   // NOLINT
  Value(long v) : v_(int64_t{v}) {}                  // NOLINT
  Value(long long v) : v_(int64_t{v}) {}             // NOLINT
  Value(unsigned v) : v_(int64_t{v}) {}              // NOLINT
  /// Values above the int64 range wrap.
  Value(unsigned long v) : v_(static_cast<int64_t>(v)) {}       // NOLINT
  Value(unsigned long long v) : v_(static_cast<int64_t>(v)) {}  // NOLINT
  Value(double v) : v_(v) {}                                    // NOLINT
  Value(bool v) : v_(v) {}                                      // NOLINT
  Value(base::Error e) : v_(std::move(e)) {}                    // NOLINT
  Value(base::Json record) : v_(std::move(record)) {}           // NOLINT

  const Variant& get() const { return v_; }

 private:
  Variant v_;
};

/// Alternating keys and values: {"name", "x", "count", 3}.
using KeyValues = std::vector<Value>;

/// A message text together with the place in the source that logged it.
/// Built implicitly from any text at the call site, which is what records
/// the place.
struct Located {
  template <typename S>
  requires std::convertible_to<const S&, std::string_view> Located(
      const S& s,  // NOLINT(google-explicit-constructor)
      std::source_location where = std::source_location::current())
      : text(s), location(where) {}

  std::string_view text;
  std::source_location location;
};

/// The logger interface. Print and the derivations are the operations an
/// implementation supplies; the typed entries are shorthands over Print.
class LoggerImpl {
 public:
  virtual ~LoggerImpl() = default;

  /// Copy sharing the threshold cell, with its own copy of the values.
  virtual std::unique_ptr<LoggerImpl> Clone() const = 0;
  /// Copy whose verbosity level is `level`.
  virtual std::unique_ptr<LoggerImpl> CloneWithLevel(int32_t level) const = 0;
  /// True when there is no threshold or its value is at least the level.
  virtual bool Enabled() const = 0;
  /// The common entry routine: header, indicator of `log_type` and message,
  /// the logger's values, `kvs`, and the error when given, flattened into
  /// one line and handed to the log writer.
  virtual void Print(const Located& msg, const base::Error* err, std::string_view log_type,
                     const KeyValues& kvs) = 0;
  /// Replaces this logger's threshold cell (other loggers keep theirs).
  virtual void SetThreshold(std::shared_ptr<int32_t> threshold) = 0;
  /// Copy whose level is `level` (replaced, not added).
  virtual std::unique_ptr<LoggerImpl> V(int32_t level) const = 0;
  /// Copy whose call depth is `depth` (replaced, not added).
  virtual std::unique_ptr<LoggerImpl> WithCallDepth(int depth) const = 0;
  /// Copy whose prefix is `name`, or the old prefix + "/" + `name`.
  virtual std::unique_ptr<LoggerImpl> WithName(std::string_view name) const = 0;
  /// Copy whose values are the old ones followed by `kvs`.
  virtual std::unique_ptr<LoggerImpl> WithValues(const KeyValues& kvs) const = 0;

  void Error(const base::Error& err, const Located& msg, const KeyValues& kvs = {}) {
    Print(msg, &err, "ERROR", kvs);
  }
  /// An "ERROR" entry from printf-style verbs, without error or pairs.
  template <typename... Args>
  void Errorf(const Located& format, const Args&... args) {
    PrintFormatted("ERROR", format, args...);
  }
  /// An "ERROR" entry, then the process ends with status 1.
  void Fatal(const base::Error& err, const Located& msg, const KeyValues& kvs = {}) {
    Print(msg, &err, "ERROR", kvs);
    Exit(1);
  }
  void Info(const Located& msg, const KeyValues& kvs = {}) { Print(msg, nullptr, "INFO", kvs); }
  template <typename... Args>
  void Infof(const Located& format, const Args&... args) {
    PrintFormatted("INFO", format, args...);
  }
  /// An "OUTPUT" entry: no indicator, standard output.
  template <typename... Args>
  void Outputf(const Located& format, const Args&... args) {
    PrintFormatted("OUTPUT", format, args...);
  }
  void Success(const Located& msg, const KeyValues& kvs = {}) {
    Print(msg, nullptr, "SUCCESS", kvs);
  }
  template <typename... Args>
  void Successf(const Located& format, const Args&... args) {
    PrintFormatted("SUCCESS", format, args...);
  }
  void Warning(const Located& msg, const KeyValues& kvs = {}) { Print(msg, nullptr, "WARN", kvs); }
  template <typename... Args>
  void Warningf(const Located& format, const Args&... args) {
    PrintFormatted("WARN", format, args...);
  }

 private:
  /// printf-style verbs (%s %d %f %x %c %%, flags and widths); a format with
  /// an unknown verb (%v, %q) or the wrong arguments is logged as its own
  /// text, so logging never fails.
  template <typename... Args>
  void PrintFormatted(std::string_view log_type, const Located& format, const Args&... args) {
    std::string text;
    try {
      text = fmt::sprintf(format.text, args...);
    } catch (const fmt::format_error&) {
      text = std::string(format.text);
    }
    Print(Located(text, format.location), nullptr, log_type, {});
  }
};

/// A logger writing to `writer` (null: the package-wide LogWriter()), with
/// the given threshold cell (null: every level shown), level 0, no prefix,
/// no values, call depth 0. `show_caller` adds "[file:line] " to headers.
std::unique_ptr<LoggerImpl> NewLogger(std::shared_ptr<int32_t> threshold, bool show_caller = false,
                                      Writer* writer = nullptr);

/// The package-wide logger: threshold from ORN_CLI_LOG_LEVEL (read once,
/// by ReadLogThreshold or else on first use), level 0, caller not shown,
/// the package-wide writer.
LoggerImpl& Default();

/// Reads ORN_CLI_LOG_LEVEL into the package-wide threshold, once per
/// process; an invalid value is reported on standard error (see
/// LogThresholdFrom). The program calls it at start-up, before any command
/// runs, so the report comes on every run and before any other output.
/// Only the variable is read: no logger is built.
void ReadLogThreshold();

/// Logs through Default() as "ERROR" and ends the process with status 1.
/// With an empty message the line reads "[x] : " and the error's text.
void Fatal(const base::Error& err, const Located& msg, const KeyValues& kvs = {});

/// The threshold used when ORN_CLI_LOG_LEVEL is unset, empty or invalid.
inline constexpr int32_t kDefaultLogThreshold = 3;

/// The threshold for a value of ORN_CLI_LOG_LEVEL (null = unset): an
/// unsigned decimal of at most 32 bits, stored as a signed 32-bit number
/// (so 4294967295 is -1). An invalid value writes
/// "invalid value \"V\" for ORN_CLI_LOG_LEVEL\n" to `err` and gives 3.
int32_t LogThresholdFrom(const char* value, std::ostream& err);

/// "[i] ", "[!] ", "[x] ", "[ok] " for INFO, WARN, ERROR, SUCCESS; "" else.
std::string_view GetLogTypeIndicator(std::string_view log_type);

/// One line from a prefix and alternating keys and values; see logger.cc.
/// Fails with the warning texts of the log package.
base::Result<std::string> Flatten(std::string_view prefix, const KeyValues& kvs);

/// Compact JSON of a value (HTML-safe escapes); fails for NaN and infinities.
base::Result<std::string> Pretty(const Value& value);

/// A value as the message formats print it with %s.
std::string FormatPercentS(const Value& value);

/// The entry header: local time in RFC 3339 to the second ("Z" for a zero
/// offset) and a blank, then "[file:line] " when `show_caller`. The file is
/// the base name of `where`; a call site that cannot be located (a positive
/// `depth`, which asks for frames beyond the recorded one, or no file name)
/// is shown as "???" and line 1.
std::string Header(const std::source_location& where, int depth, bool show_caller);

}  // namespace logging

#endif  // OBJECTSTORE_LOG_LOGGER_H_
