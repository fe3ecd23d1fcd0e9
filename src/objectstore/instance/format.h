#ifndef OBJECTSTORE_OBJECTSTORE_INSTANCE_FORMAT_H_
#define OBJECTSTORE_OBJECTSTORE_INSTANCE_FORMAT_H_

// What the instance commands show of an instance: its status text, the
// labelled lines of `get`, the aligned table of `list`, and the copy the
// JSON forms print. Pure functions of the records, so tests call them
// directly.

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "apis/objectstore/v1alpha1/json_direct.h"
#include "apis/objectstore/v1alpha1/types.h"
#include "base/error.h"

namespace objectstore::instance {

namespace v1alpha1 = apis::objectstore::v1alpha1;

/// The status text of an instance, from its first "Ready" condition only:
/// "Ready" when that condition is "True", else its message, else its reason,
/// else "NotReady"; "Unknown" when there is no "Ready" condition.
std::string ObjectStoreReadyStatus(const v1alpha1::ObjectStore& store);

/// The labelled lines of `get` (values in column 20).
std::string FormatObjectStoreDetails(const v1alpha1::ObjectStore& store);

/// Bound on the memory the table of `list` holds for its cells. The table
/// cannot be aligned before its last row is in, so it holds every row; a
/// server that sends instances without end would otherwise grow it until
/// the process runs out of memory. A row takes about 60 bytes (names of
/// real instances are short), so this holds a few million instances, far
/// more than any real list; the JSON form streams and has no such bound.
inline constexpr size_t kMaxTableBytes = size_t{256} << 20;

/// The table of `list`: rows are added as the instances arrive and only
/// their cells are kept, at most kMaxTableBytes of them; the columns are
/// aligned at the end, when every row is known, and written out as they
/// are laid out. The layout is base::AlignColumns's for the tab-separated
/// rows: each column but the last (STATUS, unpadded) as wide as its widest
/// cell plus three blanks.
class ObjectStoreTable {
 public:
  ObjectStoreTable();
  /// Fails, adding nothing, when the row would take the table past
  /// kMaxTableBytes.
  base::Status Add(const v1alpha1::ObjectStore& store);
  /// Drops the rows added so far (a listing that starts over).
  void Clear();
  size_t rows() const { return rows_; }
  /// Writes the aligned table, header included (the header alone for no
  /// rows).
  void WriteAligned(std::ostream& out) const;

 private:
  static constexpr size_t kColumns = 6;

  /// Appends a cell to row_, keeping its width in row_widths_.
  void AddCell(size_t column, std::string_view text);
  /// Moves row_ into the blocks and its widths into widths_; false when
  /// that would pass the bound.
  bool KeepRow();

  // Rows of tab-separated cells, each ending in a line feed, in blocks
  // that are never moved once filled: one growing text would copy itself
  // as it grows and, near the bound, hold twice what it keeps.
  std::vector<std::string> blocks_;
  size_t held_ = 0;  // bytes reserved by the blocks
  std::string row_;  // the row being added
  std::array<size_t, kColumns> row_widths_{};
  std::array<size_t, kColumns> widths_{};  // widest cell of each column, in code points
  size_t rows_ = 0;
  v1alpha1::CapacityMemo capacities_;
};

/// The text shown in place of an instance's TLS private key in JSON output.
inline constexpr std::string_view kRedactedKey = "(redacted)";

/// The instance as the JSON output shows it: the private key, which only the
/// owner's own files should hold, replaced by kRedactedKey when set.
v1alpha1::ObjectStore ForDisplay(const v1alpha1::ObjectStore& store);

/// As above without a copy when there is nothing to hide: `store` itself,
/// else the redacted copy, kept in `copy`. For output that shows many
/// instances one at a time.
const v1alpha1::ObjectStore& ForDisplay(const v1alpha1::ObjectStore& store,
                                        std::optional<v1alpha1::ObjectStore>& copy);

}  // namespace objectstore::instance

#endif  // OBJECTSTORE_OBJECTSTORE_INSTANCE_FORMAT_H_
