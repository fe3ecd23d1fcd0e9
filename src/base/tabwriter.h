#ifndef OBJECTSTORE_BASE_TABWRITER_H_
#define OBJECTSTORE_BASE_TABWRITER_H_

// Elastic tab stops for the program's tables: cells end with a tab (or a
// vertical tab), lines with '\n'. The text after a line's last tab is not a
// column cell and is written as it is. A column block is a run of adjacent
// lines that all have a cell in that column; every cell of a block is
// padded with blanks to the block's widest cell plus three, widths counted
// in code points. Text is otherwise passed through unchanged (no escape or
// HTML handling).

#include <string>
#include <string_view>

namespace base {

/// Aligns `text` as described above. A last line without '\n' is aligned
/// too and written without one.
///   "NAME\tREGION\tSTATUS\nstore-a\tregion-1\tReady\n" ->
///   "NAME      REGION     STATUS\nstore-a   region-1   Ready\n"
std::string AlignColumns(std::string_view text);

}  // namespace base

#endif  // OBJECTSTORE_BASE_TABWRITER_H_
