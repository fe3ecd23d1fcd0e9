/*
 * Turns log calls into single lines of text and passes them to a writer. Print joins a logger's
 * stored values with those of the call, Flatten renders them as prefix, message, error and
 * key=JSON pairs, and Header supplies the time and optional call site. The threshold is a shared
 * integer cell, so loggers derived from Default() follow the same one. It is filled from the
 * environment once, on first use, and an invalid value is reported at that moment.
 */
#include "log/logger.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <utility>

#include "base/text_format.h"

namespace logging {
namespace {

// Must stay a string literal: getenv needs the terminating zero, which a string_view does not
// promise in general.
constexpr std::string_view kLogLevelVariable = "ORN_CLI_LOG_LEVEL";

base::Json ToJson(const Value& value) {
  struct Visitor {
    base::Json operator()(std::nullptr_t) const { return base::Json::Null(); }
    base::Json operator()(const std::string& s) const { return base::Json::String(s); }
    base::Json operator()(int64_t v) const { return base::Json::Int(v); }
    base::Json operator()(double v) const { return base::Json::Double(v); }
    base::Json operator()(bool v) const { return base::Json::Bool(v); }
    // An error carries no record fields of its own.
    base::Json operator()(const base::Error&) const { return base::Json::Object(); }
    base::Json operator()(const base::Json& record) const { return record; }
  };
  return std::visit(Visitor{}, value.get());
}

std::string LocalTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  std::string out(buf, n);
  long offset = local.tm_gmtoff;
  if (offset == 0) return out + "Z";
  const char sign = offset < 0 ? '-' : '+';
  // The sign is taken off first so that division and remainder stay positive: -12600 becomes 210
  // minutes and prints as -03:30. Odd seconds of an offset are dropped.
  if (offset < 0) offset = -offset;
  const long minutes = offset / 60;
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", sign, minutes / 60, minutes % 60);
  return out + zone;
}

// Each derivation copies the whole logger and changes one field of the copy. Copying shares the
// threshold cell and the writer pointer but duplicates the prefix and values.
class Logger : public LoggerImpl {
 public:
  Logger(std::shared_ptr<int32_t> threshold, bool show_caller, Writer* writer)
      : threshold_(std::move(threshold)), show_caller_(show_caller), writer_(writer) {}

  std::unique_ptr<LoggerImpl> Clone() const override { return std::make_unique<Logger>(*this); }

  std::unique_ptr<LoggerImpl> CloneWithLevel(int32_t level) const override { return V(level); }

  // The cell is read at each call, so a changed threshold takes effect at once. A threshold of 3
  // enables levels up to 3.
  bool Enabled() const override { return !threshold_ || *threshold_ >= level_; }

  void Print(const Located& msg, const base::Error* err, std::string_view log_type,
             const KeyValues& kvs) override {
    const std::string header = Header(msg.location, call_depth_, show_caller_);
    std::string message(GetLogTypeIndicator(log_type));
    message += msg.text;

    // Order matters because Flatten lets a later key win: call values override the logger's, and
    // the real message and error come last so that a "msg" pair from a caller cannot replace them.
    KeyValues all = values_;
    all.insert(all.end(), kvs.begin(), kvs.end());
    all.emplace_back("msg");
    all.emplace_back(std::move(message));
    if (err != nullptr) {
      all.emplace_back("error");
      all.emplace_back(*err);
    }

    std::string text;
    if (auto flat = Flatten(prefix_, all); flat.ok()) {
      text = std::move(flat.value());
    } else {
      // When flattening fails, the reason goes out as a warning at level 0 without a header, and
      // the entry itself still follows as its header with empty text.
      WriterRef().Write("", flat.error().message(), Enabled(), 0, "WARN");
    }
    // Disabled entries are passed on too, because the writer may still append them to its files.
    WriterRef().Write(header, text, Enabled(), level_, log_type);
  }

  void SetThreshold(std::shared_ptr<int32_t> threshold) override {
    threshold_ = std::move(threshold);
  }

  std::unique_ptr<LoggerImpl> V(int32_t level) const override {
    auto copy = std::make_unique<Logger>(*this);
    copy->level_ = level;
    return copy;
  }

  std::unique_ptr<LoggerImpl> WithCallDepth(int depth) const override {
    auto copy = std::make_unique<Logger>(*this);
    copy->call_depth_ = depth;
    return copy;
  }

  std::unique_ptr<LoggerImpl> WithName(std::string_view name) const override {
    auto copy = std::make_unique<Logger>(*this);
    // Naming a logger "a" and then "b" gives "a/b", which Flatten prints as "[a/b] ".
    copy->prefix_ = prefix_.empty() ? std::string(name) : prefix_ + "/" + std::string(name);
    return copy;
  }

  std::unique_ptr<LoggerImpl> WithValues(const KeyValues& kvs) const override {
    auto copy = std::make_unique<Logger>(*this);
    copy->values_.insert(copy->values_.end(), kvs.begin(), kvs.end());
    return copy;
  }

 private:
  // A null writer is resolved at each write rather than stored.
  Writer& WriterRef() const { return writer_ ? *writer_ : LogWriter(); }

  std::shared_ptr<int32_t> threshold_;
  // Compared with the threshold in Enabled() and also handed to the writer, which uses it to
  // choose files.
  int32_t level_ = 0;
  std::string prefix_;
  KeyValues values_;
  int call_depth_ = 0;
  bool show_caller_ = false;
  Writer* writer_ = nullptr;
};

}  // namespace

std::unique_ptr<LoggerImpl> NewLogger(std::shared_ptr<int32_t> threshold, bool show_caller,
                                      Writer* writer) {
  return std::make_unique<Logger>(std::move(threshold), show_caller, writer);
}

namespace {

// The package-wide threshold cell, read from the environment on first use.
std::shared_ptr<int32_t>& ThresholdCell() {
  // The static initializer runs once, so later changes to the environment variable have no effect.
  static std::shared_ptr<int32_t> cell =
      std::make_shared<int32_t>(LogThresholdFrom(std::getenv(kLogLevelVariable.data()), std::cerr));
  return cell;
}

}  // namespace

// The call matters only for its side effect of initializing the cell.
void ReadLogThreshold() { ThresholdCell(); }

LoggerImpl& Default() {
  static Logger logger(ThresholdCell(), /*show_caller=*/false, /*writer=*/nullptr);
  return logger;
}

void Fatal(const base::Error& err, const Located& msg, const KeyValues& kvs) {
  Default().Print(msg, &err, "ERROR", kvs);
  // Exit returns if an installed exit function returns, and then so does this function.
  Exit(1);
}

int32_t LogThresholdFrom(const char* value, std::ostream& err) {
  if (value == nullptr || *value == '\0') return kDefaultLogThreshold;
  const std::string_view text(value);
  uint64_t parsed = 0;
  bool valid = true;
  for (char c : text) {
    if (c < '0' || c > '9') {
      valid = false;
      break;
    }
    parsed = parsed * 10 + static_cast<uint64_t>(c - '0');
    // Checking after each digit keeps parsed within 32 bits before the next multiplication, so the
    // 64-bit sum cannot overflow however long the text is.
    if (parsed > UINT32_MAX) {
      valid = false;
      break;
    }
  }
  if (!valid) {
    err << "invalid value " << base::Quote(text) << " for " << kLogLevelVariable << "\n";
    return kDefaultLogThreshold;
  }
  // Values above 2147483647 turn negative, and a negative threshold disables even level 0.
  return static_cast<int32_t>(static_cast<uint32_t>(parsed));
}

std::string_view GetLogTypeIndicator(std::string_view log_type) {
  if (log_type == "INFO") return "[i] ";
  if (log_type == "WARN") return "[!] ";
  if (log_type == "ERROR") return "[x] ";
  if (log_type == "SUCCESS") return "[ok] ";
  return "";
}

base::Result<std::string> Pretty(const Value& value) {
  auto encoded = base::TryEncodeCompact(ToJson(value));
  if (!encoded.ok()) {
    return base::Error("Failed to marshal " + FormatPercentS(value) + ": " +
                       encoded.error().message());
  }
  return std::move(encoded.value());
}

// Strings, errors and records print as their text; other kinds get a mismatch marker, so 3 becomes
// "%!s(int=3)". Used here for failure messages.
std::string FormatPercentS(const Value& value) {
  struct Visitor {
    std::string operator()(std::nullptr_t) const { return "%!s(<nil>)"; }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(int64_t v) const { return "%!s(int=" + std::to_string(v) + ")"; }
    std::string operator()(double v) const { return "%!s(float64=" + base::FormatFloat(v) + ")"; }
    std::string operator()(bool v) const { return "%!s(bool=" + base::FormatBool(v) + ")"; }
    std::string operator()(const base::Error& e) const { return e.message(); }
    std::string operator()(const base::Json& record) const { return base::EncodeCompact(record); }
  };
  return std::visit(Visitor{}, value.get());
}

// Prefix "p", message "m", an error "e" and n = 3 give "[p] m: e n=3" and a newline. The "msg" and
// "error" keys are recognized anywhere in the list, and a wrongly typed value for either fails the
// whole call.
base::Result<std::string> Flatten(std::string_view prefix, const KeyValues& kvs) {
  if (kvs.size() % 2 != 0) return base::Error("log entry cannot have odd number off keyAndValues");

  std::string message;
  // This pointer and those in fields refer into kvs, which outlives them.
  const base::Error* error = nullptr;
  // Other keys in order of first appearance; a repeated key takes the later value.
  std::vector<std::pair<std::string, const Value*>> fields;
  for (size_t i = 0; i < kvs.size(); i += 2) {
    const auto* key = std::get_if<std::string>(&kvs[i].get());
    if (key == nullptr) {
      return base::Error("WARNING: key is not a string: " + FormatPercentS(kvs[i]));
    }
    const Value& value = kvs[i + 1];
    if (*key == "msg") {
      const auto* text = std::get_if<std::string>(&value.get());
      if (text == nullptr) {
        return base::Error("WARNING: the msg value is not of type string: " +
                           FormatPercentS(value));
      }
      message = *text;
    } else if (*key == "error") {
      error = std::get_if<base::Error>(&value.get());
      if (error == nullptr) {
        return base::Error("WARNING: the error value is not of type error: " +
                           FormatPercentS(value));
      }
    } else {
      auto it = std::find_if(fields.begin(), fields.end(),
                             [&](const auto& field) { return field.first == *key; });
      if (it == fields.end()) {
        fields.emplace_back(*key, &value);
      } else {
        // The key keeps its first position: a=1, b=2, a=3 prints as a=3 b=2.
        it->second = &value;
      }
    }
  }

  std::string out;
  if (!prefix.empty()) out += "[" + std::string(prefix) + "] ";
  out += message;
  if (error != nullptr) {
    if (!message.empty()) out += ": ";
    out += error->message();
  }
  for (const auto& [key, value] : fields) {
    auto json = Pretty(*value);
    // One value that cannot be encoded, such as a NaN, discards the whole line.
    if (!json.ok()) return json.error();
    out += " " + key + "=" + json.value();
  }
  // A message that already ends the line gets no second newline, while empty input still yields
  // one.
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

std::string Header(const std::source_location& where, int depth, bool show_caller) {
  std::string header = LocalTimestamp() + " ";
  if (!show_caller) return header;
  std::string_view file = where.file_name() ? where.file_name() : "";
  unsigned line = where.line();
  // Only the call site itself is recorded, so a deeper frame cannot be looked up.
  if (depth > 0 || file.empty()) {
    file = "???";
    line = 1;
  } else if (size_t slash = file.rfind('/'); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  return header + "[" + std::string(file) + ":" + std::to_string(line) + "] ";
}

}  // namespace logging
