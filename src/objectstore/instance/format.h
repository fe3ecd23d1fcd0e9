#ifndef OBJECTSTORE_OBJECTSTORE_INSTANCE_FORMAT_H_
#define OBJECTSTORE_OBJECTSTORE_INSTANCE_FORMAT_H_

// What the instance commands show of an instance: its status text, the
// labelled lines of `get`, the aligned table of `list`, and the copy the
// JSON forms print. Pure functions of the records, so tests call them
// directly.

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "apis/objectstore/v1alpha1/types.h"

namespace objectstore::instance {

namespace v1alpha1 = apis::objectstore::v1alpha1;

/// The status text of an instance, from its first "Ready" condition only:
/// "Ready" when that condition is "True", else its message, else its reason,
/// else "NotReady"; "Unknown" when there is no "Ready" condition.
std::string ObjectStoreReadyStatus(const v1alpha1::ObjectStore& store);

/// The labelled lines of `get` (values in column 20).
std::string FormatObjectStoreDetails(const v1alpha1::ObjectStore& store);

/// The table of `list`: rows are added as the instances arrive and only
/// their cells are kept; the columns are aligned at the end, when every row
/// is known, and written out as they are laid out. The layout is
/// base::AlignColumns's for the tab-separated rows: each column but the
/// last (STATUS, unpadded) as wide as its widest cell plus three blanks.
class ObjectStoreTable {
 public:
  ObjectStoreTable();
  void Add(const v1alpha1::ObjectStore& store);
  /// Drops the rows added so far (a listing that starts over).
  void Clear();
  size_t rows() const { return rows_; }
  /// Writes the aligned table, header included (the header alone for no
  /// rows).
  void WriteAligned(std::ostream& out) const;

 private:
  static constexpr size_t kColumns = 6;

  void AddCell(size_t column, std::string_view text);

  std::string text_;  // rows of tab-separated cells, each ending in a line feed
  std::array<size_t, kColumns> widths_{};  // widest cell of each column, in code points
  size_t rows_ = 0;
};

/// The text shown in place of an instance's TLS private key in JSON output.
inline constexpr std::string_view kRedactedKey = "(redacted)";

/// The instance as the JSON output shows it: the private key, which only the
/// owner's own files should hold, replaced by kRedactedKey when set.
v1alpha1::ObjectStore ForDisplay(const v1alpha1::ObjectStore& store);

}  // namespace objectstore::instance

#endif  // OBJECTSTORE_OBJECTSTORE_INSTANCE_FORMAT_H_
