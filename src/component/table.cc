/*
 * Lays out a text table in three passes over one nested structure of wrapped lines, indexed by
 * row, column and line. The first pass splits and wraps each cell, the second takes the column
 * widths from the wrapped lines, and the third pads and joins them. The order matters, since no
 * line can be padded until all rows have been measured.
 */
#include "component/table.h"

#include <algorithm>
#include <string_view>

#include "base/utf8.h"

namespace component {
namespace {

// Text with n line feeds gives n + 1 pieces, so an empty cell still yields one empty line. The
// views point into `text`, which must outlive them.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

/// Greedy wrap of one line at blanks; see the header for the rules.
void WrapLine(std::string_view line, size_t max_width, std::vector<std::string>& out) {
  // A line that fits keeps its blanks as they are; only wrapping collapses runs of them.
  if (max_width == 0 || base::RuneCount(line) <= max_width) {
    out.emplace_back(line);
    return;
  }
  std::string current;
  size_t current_width = 0;
  size_t pos = 0;
  while (pos <= line.size()) {
    size_t blank = line.find(' ', pos);
    if (blank == std::string_view::npos) blank = line.size();
    const std::string_view word = line.substr(pos, blank - pos);
    pos = blank + 1;
    if (word.empty()) continue;
    const size_t width = base::RuneCount(word);
    // With a maximum of 10, "alpha beta gamma" joins alpha and beta (5 + 1 + 4 = 10) and moves
    // gamma down (10 + 1 + 5 = 16). Testing current_width first lets an overlong word in without
    // pushing an empty line before it.
    if (current_width > 0 && current_width + 1 + width > max_width) {
      out.push_back(std::move(current));
      current.clear();
      current_width = 0;
    }
    if (current_width > 0) {
      current += ' ';
      ++current_width;
    }
    current.append(word);
    current_width += width;
  }
  if (current_width > 0) out.push_back(std::move(current));
}

std::vector<std::string> CellLines(std::string_view cell, size_t max_width) {
  std::vector<std::string> lines;
  for (std::string_view line : SplitLines(cell)) WrapLine(line, max_width, lines);
  return lines;
}

}  // namespace

std::string RenderTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows,
                        const TableStyle& style) {
  const size_t columns = header.size();
  if (columns == 0) return "";

  // Every row (header first) as wrapped lines per column.
  std::vector<std::vector<std::vector<std::string>>> cells;
  cells.reserve(rows.size() + 1);
  auto add_row = [&](const std::vector<std::string>& row) {
    std::vector<std::vector<std::string>> wrapped(columns);
    for (size_t c = 0; c < columns; ++c) {
      wrapped[c] = CellLines(c < row.size() ? row[c] : std::string(), style.max_column_width);
    }
    cells.push_back(std::move(wrapped));
  };
  add_row(header);
  for (const auto& row : rows) add_row(row);

  std::vector<size_t> widths(columns, 0);
  for (const auto& row : cells) {
    for (size_t c = 0; c < columns; ++c) {
      for (const auto& line : row[c]) widths[c] = std::max(widths[c], base::RuneCount(line));
    }
  }

  std::string out;
  for (const auto& row : cells) {
    size_t height = 0;
    for (const auto& cell : row) height = std::max(height, cell.size());
    for (size_t l = 0; l < height; ++l) {
      for (size_t c = 0; c < columns; ++c) {
        const std::string& text = l < row[c].size() ? row[c][l] : std::string();
        out += style.pad_left;
        out += text;
        // Cannot underflow: widths[c] is the maximum over these same lines, and a missing line
        // counts zero.
        out.append(widths[c] - base::RuneCount(text), ' ');
        out += style.pad_right;
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace component
