#ifndef OBJECTSTORE_COMPONENT_OUTPUT_WRITER_H_
#define OBJECTSTORE_COMPONENT_OUTPUT_WRITER_H_

// Rows of values under column keys, rendered once as a table, a list table
// (one line per key), indented JSON or YAML. A row's i-th value belongs to
// the i-th key; values beyond the last key are ignored by every type, and a
// short row has no value for the later keys.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace component {

/// Names an output type; any text other than the four below renders as a table.
using OutputType = std::string;
inline constexpr std::string_view kTableOutputType = "table";
inline constexpr std::string_view kListTableOutputType = "listtable";
inline constexpr std::string_view kJsonOutputType = "json";
inline constexpr std::string_view kYamlOutputType = "yaml";

/// One cell value: text, integer, floating-point number or boolean.
class OutputValue {
 public:
  using Variant = std::variant<std::string, int64_t, double, bool>;

  OutputValue(const char* s) : v_(std::string(s)) {}       // NOLINT
  OutputValue(std::string_view s) : v_(std::string(s)) {}  // NOLINT
  OutputValue(std::string s) : v_(std::move(s)) {}         // NOLINT
  OutputValue(int v) : v_(int64_t{v}) {}                   // NOLINT
  OutputValue(long v) : v_(int64_t{v}) {}                  // NOLINT
  OutputValue(long long v) : v_(int64_t{v}) {}             // NOLINT
  OutputValue(unsigned v) : v_(int64_t{v}) {}              // NOLINT
  /// Values above the int64 range wrap.
  OutputValue(unsigned long v) : v_(static_cast<int64_t>(v)) {}       // NOLINT
  OutputValue(unsigned long long v) : v_(static_cast<int64_t>(v)) {}  // NOLINT
  OutputValue(double v) : v_(v) {}                                    // NOLINT
  OutputValue(bool v) : v_(v) {}                                      // NOLINT

  const Variant& get() const { return v_; }
  /// The default text form: text as is, integers in decimal, booleans as
  /// true/false, floating-point numbers in their shortest form with an
  /// exponent ("1e+06") below 1e-4 or from 1e6 on in magnitude.
  std::string ToText() const;

 private:
  Variant v_;
};

using OutputRow = std::vector<OutputValue>;

/// What an option may change on a new writer.
struct OutputWriterSettings {
  /// AddRow stores each value as its default text form.
  bool auto_stringify_fields = false;
};

/// Applied to a new writer, in the order given, after its other fields are set.
using OutputWriterOption = std::function<void(OutputWriterSettings&)>;

/// The option that makes AddRow store default text forms.
OutputWriterOption WithAutoStringifyFields();

class OutputWriter {
 public:
  virtual ~OutputWriter() = default;
  /// Appends a copy of `values` as a new row.
  virtual void AddRow(OutputRow values) = 0;
  /// Replaces the keys whose columns the table type drops when they are
  /// empty text (or missing) in every row.
  virtual void MarkDynamicKeys(std::vector<std::string> keys) = 0;
  /// Writes all rows in the writer's output type. JSON and YAML encoding
  /// failures are written as their error text; nothing is reported.
  virtual void Render() = 0;
  /// Replaces the column keys.
  virtual void SetKeys(std::vector<std::string> keys) = 0;
};

/// A writer rendering to `out` (which must outlive it) in `output_type`.
std::unique_ptr<OutputWriter> NewOutputWriterWithOptions(
    std::ostream& out, std::string_view output_type, const std::vector<OutputWriterOption>& options,
    std::vector<std::string> keys);

/// A key as JSON and YAML name it: spaces to "_", then lower case
/// ("Last Updated" -> "last_updated").
std::string NormalizeKey(std::string_view key);

}  // namespace component

#endif  // OBJECTSTORE_COMPONENT_OUTPUT_WRITER_H_
