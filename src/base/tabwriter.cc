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

/// A line's cells: cells_[first, first + count).
struct Line {
  size_t first;
  size_t count;
};

/// Code points in `cell`; ASCII text, the usual case, is counted by size.
size_t Width(std::string_view cell) {
  for (const char c : cell) {
    if (static_cast<unsigned char>(c) >= 0x80) return RuneCount(cell);
  }
  return cell.size();
}

/// Lines as runs of cells in one array (a table of many rows is then a few
/// allocations, not one per row); the last cell of each line is the text
/// after its last tab.
class Aligner {
 public:
  explicit Aligner(std::string_view text) {
    const auto newlines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    const auto tabs = static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\v'; }));
    lines_.reserve(newlines + 1);
    cells_.reserve(newlines + tabs + 1);
    size_t first = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c != '\t' && c != '\v' && c != '\n') continue;
      const std::string_view cell = text.substr(start, i - start);
      cells_.push_back({cell, Width(cell)});
      start = i + 1;
      if (c == '\n') {
        lines_.push_back({first, cells_.size() - first});
        first = cells_.size();
      }
    }
    if (start < text.size() || cells_.size() > first) {
      const std::string_view cell = text.substr(start);
      cells_.push_back({cell, Width(cell)});
      lines_.push_back({first, cells_.size() - first});
      last_line_open_ = true;
    }
    // Padding adds to the text; room for half as much again is usually enough.
    out_.reserve(text.size() + text.size() / 2);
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
        width = std::max(width, CellAt(i, column).width + kPadding);
      }
      widths_.push_back(width);
      Format(line0, i);
      widths_.pop_back();
      line0 = i;
    }
    WriteLines(line0, line1);
  }

  bool HasColumnCell(size_t line, size_t column) const { return column + 1 < lines_[line].count; }
  const Cell& CellAt(size_t line, size_t column) const {
    return cells_[lines_[line].first + column];
  }

  void WriteLines(size_t line0, size_t line1) {
    for (size_t i = line0; i < line1; ++i) {
      const Line& line = lines_[i];
      for (size_t j = 0; j < line.count; ++j) {
        const Cell& cell = cells_[line.first + j];
        out_ += cell.text;
        if (j < widths_.size()) out_.append(widths_[j] - cell.width, ' ');
      }
      if (i + 1 < lines_.size() || !last_line_open_) out_.push_back('\n');
    }
  }

  std::vector<Cell> cells_;
  std::vector<Line> lines_;
  bool last_line_open_ = false;
  std::vector<size_t> widths_;
  std::string out_;
};

}  // namespace

std::string AlignColumns(std::string_view text) { return Aligner(text).Run(); }

}  // namespace base
