/*
 * Collects rows of typed cells and renders them in one of four formats chosen by a text name. Rows
 * pass through AddRow, which may turn cells into text, and wait in memory until Render picks a
 * format. JSON and YAML go through Records, which pairs cells with normalised keys, while the two
 * table forms work on the keys as given. Options are applied by the factory before the writer is
 * handed out, so they hold from the first row on.
 */
#include "component/output_writer.h"

#include <yaml-cpp/yaml.h>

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

// Keeps the cell's type: the integer 3 becomes a JSON number, but after auto-stringifying the same
// cell is text and becomes a JSON string.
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
  // The pattern opens with an empty alternative, so empty text is quoted as well. The whole text
  // has to match: "no" and "1.5" need quotes, "note" and "1.5.2" do not. Being static, the
  // expression is compiled only once.
  static const std::regex kNonText(
      "|~|null|Null|NULL"
      "|y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF"
      "|[-+]?(0|[1-9][0-9_]*)"
      "|[-+]?0[0-7_]+|[-+]?0o[0-7_]+|[-+]?0x[0-9a-fA-F_]+|[-+]?0b[01_]+"
      "|[-+]?(\\.[0-9]+|[0-9][0-9_]*(\\.[0-9_]*)?)([eE][-+]?[0-9]+)?"
      "|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)");
  return std::regex_match(s, kNonText);
}

void EmitYamlText(YAML::Emitter& out, const std::string& s) {
  // The manipulator applies just to the next scalar, so it has to be written immediately before
  // the text.
  if (YamlNeedsQuotes(s)) out << YAML::DoubleQuoted;
  out << s;
}

// Numbers and booleans skip the quoting test on purpose: the integer 3 is written plain, while the
// text "3" goes through EmitYamlText and comes out quoted.
void EmitYamlValue(YAML::Emitter& out, const OutputValue& value) {
  struct Visitor {
    YAML::Emitter& out;
    void operator()(const std::string& s) const { EmitYamlText(out, s); }
    void operator()(int64_t v) const { out << std::to_string(v); }
    void operator()(double v) const {
      // YAML has its own spellings for values that are not finite, so these are handled before the
      // general number format.
      if (std::isnan(v)) {
        out << ".nan";
      } else if (std::isinf(v)) {
        out << (v > 0 ? ".inf" : "-.inf");
      } else {
        out << base::FormatFloat(v);
      }
    }
    void operator()(bool v) const { out << (v ? "true" : "false"); }
  };
  std::visit(Visitor{out}, value.get());
}

// Owns its keys, rows and format name but only refers to the output stream. Cells and keys are
// matched by position alone, so replacing the keys gives rows already added new names.
class OutputWriterImpl : public OutputWriter {
 public:
  OutputWriterImpl(std::ostream& out, std::string_view output_type, std::vector<std::string> keys)
      : out_(out), keys_(std::move(keys)), output_format_(output_type) {}

  void Apply(const std::vector<OutputWriterOption>& options) {
    for (const auto& option : options) {
      // An empty std::function would throw when called, so such options are skipped.
      if (option) option(settings_);
    }
  }

  void AddRow(OutputRow values) override {
    if (settings_.auto_stringify_fields) {
      // The conversion happens on entry and is permanent: every format later sees text, and the
      // original type is gone.
      for (auto& value : values) value = OutputValue(value.ToText());
    }
    values_.push_back(std::move(values));
  }

  void MarkDynamicKeys(std::vector<std::string> keys) override { dynamic_keys_ = std::move(keys); }

  void SetKeys(std::vector<std::string> keys) override { keys_ = std::move(keys); }

  // Rendering changes the stored state: JSON and YAML leave the keys normalised, and the table
  // form removes dropped columns from keys and rows.
  void Render() override {
    if (output_format_ == kJsonOutputType) {
      RenderJson();
    } else if (output_format_ == kYamlOutputType) {
      RenderYaml();
    } else if (output_format_ == kListTableOutputType) {
      RenderListTable();
    } else {
      RenderTableType();
    }
  }

 private:
  /// Each row as (normalised key, value) pairs in ascending key order; a
  /// later column whose key normalises to the same text wins.
  std::vector<std::vector<std::pair<std::string, const OutputValue*>>> Records() {
    // Normalising comes first so that duplicates are found by their final names. Repeating it is
    // harmless, as a normalised key maps to itself.
    for (auto& key : keys_) key = NormalizeKey(key);
    std::vector<std::vector<std::pair<std::string, const OutputValue*>>> records;
    for (const auto& row : values_) {
      std::vector<std::pair<std::string, const OutputValue*>> record;
      for (size_t i = 0; i < row.size() && i < keys_.size(); ++i) {
        auto it = std::find_if(record.begin(), record.end(),
                               [&](const auto& member) { return member.first == keys_[i]; });
        if (it == record.end()) {
          // The record points into values_, so it is usable only while the rows stay unchanged.
          record.emplace_back(keys_[i], &row[i]);
        } else {
          // With the keys "Last Updated" and "last_updated" both cells fall under one name, and
          // the second replaces the first.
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
    // No newline follows the JSON text, unlike the YAML output.
    out_ << (text.ok() ? text.value() : text.error().message());
  }

  void RenderYaml() {
    const auto records = Records();
    if (records.empty()) {
      out_ << "[]\n";
      return;
    }
    YAML::Emitter emitter;
    emitter.SetIndent(4);
    emitter << YAML::BeginSeq;
    for (const auto& record : records) {
      // A record is empty when its row or the key list is empty. The flow style makes it appear as
      // {} in the sequence.
      if (record.empty()) {
        emitter << YAML::Flow << YAML::BeginMap << YAML::EndMap;
        continue;
      }
      emitter << YAML::BeginMap;
      for (const auto& [key, value] : record) {
        emitter << YAML::Key;
        EmitYamlText(emitter, key);
        emitter << YAML::Value;
        EmitYamlValue(emitter, *value);
      }
      emitter << YAML::EndMap;
    }
    emitter << YAML::EndSeq;
    // The emitter records errors instead of throwing, so its state is checked once at the end,
    // before any of its text reaches the stream.
    if (!emitter.good()) {
      out_ << emitter.GetLastError();
      return;
    }
    out_ << emitter.c_str() << "\n";
  }

  void RenderListTable() {
    // Labels are at least 10 wide, and the 2 leaves room for the colon and one space: the 12
    // characters of "Last Updated" give a width of 14.
    size_t label_width = 10;
    for (const auto& key : keys_) label_width = std::max(label_width, key.size() + 2);
    for (size_t i = 0; i < keys_.size(); ++i) {
      std::string joined;
      bool first = true;
      for (const auto& row : values_) {
        // A row too short for this key adds neither text nor a separator.
        if (i >= row.size()) continue;
        // A flag is used rather than testing for empty text, so that an empty first value still
        // counts: "" and "b" join to ", b".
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
      // Dynamic keys are compared with the column keys exactly, including case and spaces.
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
        // Kept indexes ascend, so a short row loses only trailing cells and the rest stay aligned.
        // With columns 0 and 2 kept, a row of two cells keeps just its first.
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
      // Only text can be empty: a 0 or false in any row keeps the column.
      const auto* text = std::get_if<std::string>(&row[column].get());
      if (text == nullptr || !text->empty()) return false;
    }
    return true;
  }

  void RenderTableType() {
    // Filtering has to come first, because the cells below and the header are both taken from the
    // filtered members.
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
  // The variant's own type selects the overload, so a boolean prints as a word and never as 1 or
  // 0.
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
  // Applied before the writer is returned, since AddRow reads the settings as each row arrives.
  writer->Apply(options);
  return writer;
}

std::string NormalizeKey(std::string_view key) {
  std::string out(key);
  for (char& c : out) {
    // Only the space character is replaced; hyphens and tabs stay, so "A-B C" becomes "a-b_c".
    if (c == ' ') c = '_';
  }
  // ASCII lower-casing: keys are column names from the program's own source.
  return base::AsciiLower(out);
}

}  // namespace component
