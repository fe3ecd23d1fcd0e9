#include "base/tabwriter.h"

#include <algorithm>
#include <vector>

#include "base/utf8.h"

namespace base {

namespace {

/// Blanks between the widest cell of a column block and the next column.
constexpr size_t kPadding = 3;

struct Cell {
  std::string_view text;
  size_t width;  // code points
};

/// Lines as lists of cells; the last cell of each line is the text after
/// its last tab.
class Aligner {
 public:
  explicit Aligner(std::string_view text) {
    std::vector<Cell> line;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c != '\t' && c != '\v' && c != '\n') continue;
      const std::string_view cell = text.substr(start, i - start);
      line.push_back({cell, RuneCount(cell)});
      start = i + 1;
      if (c == '\n') {
        lines_.push_back(std::move(line));
        line.clear();
      }
    }
    if (start < text.size() || !line.empty()) {
      const std::string_view cell = text.substr(start);
      line.push_back({cell, RuneCount(cell)});
      lines_.push_back(std::move(line));
      last_line_open_ = true;
    }
  }

  std::string Run() {
    Format(0, lines_.size());
    return std::move(out_);
  }

 private:
  /// Lays out lines [line0, line1), whose cells left of column
  /// widths_.size() already have their widths: finds the blocks of that
  /// column, and within each block the columns further right.
  void Format(size_t line0, size_t line1) {
    const size_t column = widths_.size();
    for (size_t i = line0; i < line1; ++i) {
      if (!HasColumnCell(i, column)) continue;
      WriteLines(line0, i);
      line0 = i;
      size_t width = 0;
      for (; i < line1 && HasColumnCell(i, column); ++i) {
        width = std::max(width, lines_[i][column].width + kPadding);
      }
      widths_.push_back(width);
      Format(line0, i);
      widths_.pop_back();
      line0 = i;
    }
    WriteLines(line0, line1);
  }

  bool HasColumnCell(size_t line, size_t column) const { return column + 1 < lines_[line].size(); }

  void WriteLines(size_t line0, size_t line1) {
    for (size_t i = line0; i < line1; ++i) {
      const std::vector<Cell>& line = lines_[i];
      for (size_t j = 0; j < line.size(); ++j) {
        out_ += line[j].text;
        if (j < widths_.size()) out_.append(widths_[j] - line[j].width, ' ');
      }
      if (i + 1 < lines_.size() || !last_line_open_) out_.push_back('\n');
    }
  }

  std::vector<std::vector<Cell>> lines_;
  bool last_line_open_ = false;
  std::vector<size_t> widths_;
  std::string out_;
};

}  // namespace

std::string AlignColumns(std::string_view text) { return Aligner(text).Run(); }

}  // namespace base
