#ifndef OBJECTSTORE_COMPONENT_TABLE_H_
#define OBJECTSTORE_COMPONENT_TABLE_H_

// A small table renderer for terminal listings: a header row and data rows,
// cells aligned left, without borders, separators or horizontal lines.
//
// Measuring: a cell's width is the number of code points of its longest
// line (malformed bytes count one each; wide characters count one). A
// column is as wide as its widest cell after wrapping. The padding texts are
// written as they are and do not count towards the width.
//
// Wrapping: a cell is first split at its line feeds. A line wider than the
// maximum column width is broken at blanks into lines of at most that
// width, words kept whole and joined by single blanks; a word wider than the
// maximum stands alone on its line, uncut (its column grows to fit it). A
// row is as tall as its tallest cell; shorter cells are blank below.
//
// Each output line is, for every column, the left padding, the cell's line
// filled with blanks to the column's width, and the right padding; then a
// line feed. Rows shorter than the header have empty cells at the end.

#include <cstddef>
#include <string>
#include <vector>

namespace component {

struct TableStyle {
  std::string pad_left;
  std::string pad_right;
  /// Lines wider than this are wrapped at blanks; 0 = no limit.
  size_t max_column_width = 0;
};

/// The table as text; see above. Cells beyond the header's width are dropped.
std::string RenderTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows, const TableStyle& style);

}  // namespace component

#endif  // OBJECTSTORE_COMPONENT_TABLE_H_
