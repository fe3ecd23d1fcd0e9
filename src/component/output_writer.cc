/*
 * Collects rows of typed values and writes them to a stream as JSON, YAML, labelled lines or a
 * table. Rows stay in memory until Render, which picks the form from the output type given at
 * construction. Cells and keys are matched by position alone, so the keys in force when Render
 * runs must follow the column order of the added rows. JSON and YAML go through Records, which
 * normalises the keys and sorts by them; the two text forms print the keys as given and turn cells
 * into text. libyaml writes single YAML scalars only, and the layout around them is built here.
 */
#include "component/output_writer.h"

#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <regex>
#include <utility>

#include "base/json.h"
#include "base/strings.h"
#include "base/text_format.h"
#include "component/table.h"
#include "component/terminal.h"

namespace component {
namespace {

base::Json ToJson(const OutputValue& value) {
  struct Visitor {
    base::Json operator()(const std::string& s) const { return base::Json::String(s); }
    base::Json operator()(int64_t v) const { return base::Json::Int(v); }
    base::Json operator()(double v) const { return base::Json::Double(v); }
    base::Json operator()(bool v) const { return base::Json::Bool(v); }
  };
  return std::visit(Visitor{}, value.get());
}

/// Whether a plain YAML scalar with this text would read back as something
/// other than text (null, boolean, number), so the text must be quoted.
bool YamlNeedsQuotes(const std::string& s) {
  // The whole text must match, so "007" and "1.5" are quoted while "1.2.3" stays plain. The empty
  // first alternative makes empty text match too; written plain it would read back as null. The
  // expression is static because compiling it for each scalar would be costly.
  static const std::regex kNonText(
      "|~|null|Null|NULL"
      "|y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF"
      "|[-+]?(0|[1-9][0-9_]*)"
      "|[-+]?0[0-7_]+|[-+]?0o[0-7_]+|[-+]?0x[0-9a-fA-F_]+|[-+]?0b[01_]+"
      "|[-+]?(\\.[0-9]+|[0-9][0-9_]*(\\.[0-9_]*)?)([eE][-+]?[0-9]+)?"
      "|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)");
  return std::regex_match(s, kNonText);
}

// libyaml's write callback: data is the string registered with yaml_emitter_set_output, and
// returning 1 reports success.
int AppendOutput(void* data, unsigned char* bytes, size_t size) {
  static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(bytes), size);
  return 1;
}

/// One scalar as libyaml writes it: plain when it may be, otherwise (or
/// when `quoted`) double-quoted with escapes, on one line. libyaml's problem
/// text when it cannot write it (text that is not UTF-8).
base::Result<std::string> YamlScalar(const std::string& s, bool quoted) {
  std::string out;
  yaml_emitter_t emitter;
  yaml_emitter_initialize(&emitter);
  yaml_emitter_set_output(&emitter, AppendOutput, &out);
  // Non-ASCII characters are written as they are instead of as escapes.
  yaml_emitter_set_unicode(&emitter, 1);
  // A negative width turns off line folding, which the callers rely on when they put the scalar
  // after a key on one line.
  yaml_emitter_set_width(&emitter, -1);
  yaml_event_t events[5];
  yaml_stream_start_event_initialize(&events[0], YAML_UTF8_ENCODING);
  // The implicit flags here and on the document end keep the "---" and "..." markers out, so that
  // the scalar alone is left.
  yaml_document_start_event_initialize(&events[1], nullptr, nullptr, nullptr, 1);
  yaml_scalar_event_initialize(&events[2], nullptr, nullptr,
                               reinterpret_cast<yaml_char_t*>(const_cast<char*>(s.data())),
                               static_cast<int>(s.size()), 1, 1,
                               quoted ? YAML_DOUBLE_QUOTED_SCALAR_STYLE : YAML_PLAIN_SCALAR_STYLE);
  yaml_document_end_event_initialize(&events[3], 1);
  yaml_stream_end_event_initialize(&events[4]);
  bool ok = true;
  for (yaml_event_t& event : events) {
    // The emitter takes each event it is given; the rest are freed here.
    if (ok) {
      ok = yaml_emitter_emit(&emitter, &event) != 0;
    } else {
      yaml_event_delete(&event);
    }
  }
  // The message is copied before yaml_emitter_delete, which clears the emitter that points to it.
  std::string problem = ok ? "" : emitter.problem != nullptr ? emitter.problem : "cannot write";
  yaml_emitter_delete(&emitter);
  if (!ok) return base::Error(problem);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // Plain was not possible: the single quotes libyaml chose become double.
  if (!quoted && !out.empty() && out[0] == '\'') return YamlScalar(s, true);
  return out;
}

base::Result<std::string> YamlText(const std::string& s) {
  return YamlScalar(s, YamlNeedsQuotes(s));
}

base::Result<std::string> YamlValue(const OutputValue& value) {
  struct Visitor {
    base::Result<std::string> operator()(const std::string& s) const { return YamlText(s); }
    base::Result<std::string> operator()(int64_t v) const { return std::to_string(v); }
    base::Result<std::string> operator()(double v) const {
      // YAML has its own spellings for these values, so they are handled before the general number
      // formatting.
      if (std::isnan(v)) return std::string(".nan");
      if (std::isinf(v)) return std::string(v > 0 ? ".inf" : "-.inf");
      return base::FormatFloat(v);
    }
    base::Result<std::string> operator()(bool v) const { return std::string(v ? "true" : "false"); }
  };
  return std::visit(Visitor{}, value.get());
}

class OutputWriterImpl : public OutputWriter {
 public:
  // The stream is kept by reference and must outlive the writer.
  OutputWriterImpl(std::ostream& out, std::string_view output_type, std::vector<std::string> keys)
      : out_(out), keys_(std::move(keys)), output_format_(output_type) {}

  // Must run before the first AddRow, which reads the settings as each row arrives; rows already
  // stored are not converted later. Empty option functions are skipped.
  void Apply(const std::vector<OutputWriterOption>& options) {
    for (const auto& option : options) {
      if (option) option(settings_);
    }
  }

  void AddRow(OutputRow values) override {
    // Conversion happens on entry, so it shows in the typed formats: the integer 5 becomes the
    // text "5", a string in JSON and a quoted scalar in YAML.
    if (settings_.auto_stringify_fields) {
      for (auto& value : values) value = OutputValue(value.ToText());
    }
    values_.push_back(std::move(values));
  }

  void MarkDynamicKeys(std::vector<std::string> keys) override { dynamic_keys_ = std::move(keys); }

  void SetKeys(std::vector<std::string> keys) override { keys_ = std::move(keys); }

  void Render() override {
    if (output_format_ == kJsonOutputType) {
      RenderJson();
    } else if (output_format_ == kYamlOutputType) {
      RenderYaml();
    } else if (output_format_ == kListTableOutputType) {
      RenderListTable();
    } else {
      // Any output type not matched above is rendered as a table, so an unknown type is no error.
      RenderTableType();
    }
  }

 private:
  /// Each row as (normalised key, value) pairs in ascending key order; a
  /// later column whose key normalises to the same text wins.
  std::vector<std::vector<std::pair<std::string, const OutputValue*>>> Records() {
    // Rewrites keys_ in place, which is harmless on a second Render because normalising a
    // normalised key changes nothing.
    for (auto& key : keys_) key = NormalizeKey(key);
    std::vector<std::vector<std::pair<std::string, const OutputValue*>>> records;
    for (const auto& row : values_) {
      std::vector<std::pair<std::string, const OutputValue*>> record;
      // Rows may differ in length from the keys: cells past the last key are dropped, and keys
      // past the last cell are left out of that record.
      for (size_t i = 0; i < row.size() && i < keys_.size(); ++i) {
        auto it = std::find_if(record.begin(), record.end(),
                               [&](const auto& member) { return member.first == keys_[i]; });
        if (it == record.end()) {
          // The record points into values_, so the rows must not change while the records are in
          // use.
          record.emplace_back(keys_[i], &row[i]);
        } else {
          // With the keys "Node Name" and "node_name", both become "node_name" and the second
          // column's value replaces the first's.
          it->second = &row[i];
        }
      }
      std::sort(record.begin(), record.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      records.push_back(std::move(record));
    }
    return records;
  }

  void RenderJson() {
    base::Json list = base::Json::Array();
    for (const auto& record : Records()) {
      base::Json object = base::Json::Object();
      for (const auto& [key, value] : record) object.Add(key, ToJson(*value));
      list.Push(std::move(object));
    }
    auto text = base::TryEncodeIndent(list);
    // When encoding fails, the error text takes the place of the document on the same stream.
    out_ << (text.ok() ? text.value() : text.error().message());
  }

  void RenderYaml() {
    const auto records = Records();
    if (records.empty()) {
      out_ << "[]\n";
      return;
    }
    // A block sequence of block mappings, four spaces a level: a value
    // starts at least one indentation step past its key's column.
    std::string text;
    // Text is buffered until every row has succeeded, so a failing scalar leaves only its error
    // message on the stream, never half a document.
    for (const auto& record : records) {
      if (record.empty()) {
        text += "-   {}\n";
        continue;
      }
      bool first = true;
      for (const auto& [key, value] : record) {
        base::Result<std::string> k = YamlText(key);
        base::Result<std::string> v = YamlValue(*value);
        if (!k.ok() || !v.ok()) {
          out_ << (k.ok() ? v.error() : k.error()).message();
          return;
        }
        text += first ? "-   " : "    ";
        text += *k + ":";
        // Pads key and colon to four columns, with at least one space: "a" gets two spaces, "id"
        // one, and "name", already five with its colon, one. The size is that of the written key,
        // including any quotes.
        text += std::string(k->size() + 1 < 4 ? 4 - k->size() - 1 : 1, ' ');
        text += *v + "\n";
        first = false;
      }
    }
    out_ << text;
  }

  void RenderListTable() {
    // Labels are at least 10 wide; a longer key gets its own length plus 2, which leaves room for
    // the colon and one space.
    size_t label_width = 10;
    for (const auto& key : keys_) label_width = std::max(label_width, key.size() + 2);
    for (size_t i = 0; i < keys_.size(); ++i) {
      std::string joined;
      bool first = true;
      for (const auto& row : values_) {
        // A row too short for this column adds nothing, not even a separator, whereas an empty
        // text cell still takes its place between commas.
        if (i >= row.size()) continue;
        if (!first) joined += ", ";
        joined += row[i].ToText();
        first = false;
      }
      out_ << "  " << Rpad(keys_[i] + ":", static_cast<int>(label_width)) << "   " << joined
           << "\n";
    }
  }

  /// Drops each dynamic column that holds the empty text (or nothing) in
  /// every row; with no rows every dynamic column goes.
  void FilterDynamicColumns() {
    std::vector<size_t> kept;
    for (size_t i = 0; i < keys_.size(); ++i) {
      // Compared with the keys as given, without normalising, so a dynamic key must match its
      // column's spelling exactly.
      const bool dynamic =
          std::find(dynamic_keys_.begin(), dynamic_keys_.end(), keys_[i]) != dynamic_keys_.end();
      if (!dynamic || !AllEmptyColumn(i)) kept.push_back(i);
    }
    std::vector<std::string> keys;
    keys.reserve(kept.size());
    for (size_t i : kept) keys.push_back(keys_[i]);
    std::vector<OutputRow> rows;
    for (const auto& row : values_) {
      OutputRow filtered;
      filtered.reserve(kept.size());
      for (size_t i : kept) {
        // A short row lacks only its last cells and kept is ascending, so the cells that remain
        // still line up with the new keys.
        if (i < row.size()) filtered.push_back(row[i]);
      }
      rows.push_back(std::move(filtered));
    }
    keys_ = std::move(keys);
    values_ = std::move(rows);
  }

  bool AllEmptyColumn(size_t column) const {
    for (const auto& row : values_) {
      if (column >= row.size()) continue;
      const auto* text = std::get_if<std::string>(&row[column].get());
      // Only text can be empty: a number or boolean, even 0 or false, keeps the column.
      if (text == nullptr || !text->empty()) return false;
    }
    return true;
  }

  void RenderTableType() {
    FilterDynamicColumns();
    std::vector<std::vector<std::string>> rows;
    rows.reserve(values_.size());
    for (const auto& row : values_) {
      std::vector<std::string> cells;
      cells.reserve(row.size());
      for (const auto& value : row) cells.push_back(value.ToText());
      rows.push_back(std::move(cells));
    }
    out_ << RenderTable(keys_, rows, TableStyle{"\t\t", "\t\t", 80});
  }

  std::ostream& out_;
  std::vector<std::string> keys_;
  std::vector<std::string> dynamic_keys_;
  std::vector<OutputRow> values_;
  OutputType output_format_;
  OutputWriterSettings settings_;
};

}  // namespace

std::string OutputValue::ToText() const {
  struct Visitor {
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const { return base::FormatFloat(v); }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
  };
  return std::visit(Visitor{}, v_);
}

OutputWriterOption WithAutoStringifyFields() {
  return [](OutputWriterSettings& settings) { settings.auto_stringify_fields = true; };
}

std::unique_ptr<OutputWriter> NewOutputWriterWithOptions(
    std::ostream& out, std::string_view output_type, const std::vector<OutputWriterOption>& options,
    std::vector<std::string> keys) {
  auto writer = std::make_unique<OutputWriterImpl>(out, output_type, std::move(keys));
  // Options are applied before the writer is handed out, so they hold from the first row on.
  writer->Apply(options);
  return writer;
}

std::string NormalizeKey(std::string_view key) {
  std::string out(key);
  for (char& c : out) {
    // Each space is replaced on its own, so two in a row give two underscores; other white space
    // is kept.
    if (c == ' ') c = '_';
  }
  // ASCII lower-casing: keys are column names from the program's own source.
  return base::AsciiLower(out);
}

}  // namespace component
