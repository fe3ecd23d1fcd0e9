#ifndef OBJECTSTORE_OBJECTSTORE_INSTANCE_FORMAT_H_
#define OBJECTSTORE_OBJECTSTORE_INSTANCE_FORMAT_H_

// What the instance commands show of an instance: its status text, the
// labelled lines of `get`, the aligned table of `list`, the summary of a
// `create` dry run, and the copy the JSON forms print. Pure functions of
// the records, so tests call them directly.
//
// The three text forms have fixed labels in a fixed order; each is one
// table below, a row per label naming the field it shows, and beside it
// the fields the form leaves out. A new field of the record gets a row in
// each form or a place among its left-out fields (a test holds every
// field to that).

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apis/objectstore/v1alpha1/json_direct.h"
#include "apis/objectstore/v1alpha1/types.h"
#include "base/error.h"
#include "objectstore/clients/eas_client.h"

namespace objectstore::instance {

namespace v1alpha1 = apis::objectstore::v1alpha1;

/// The status text of an instance, from its first "Ready" condition only:
/// "Ready" when that condition is "True", else its message, else its reason,
/// else "NotReady"; "Unknown" when there is no "Ready" condition.
std::string ObjectStoreReadyStatus(const v1alpha1::ObjectStore& store);

/// A field of the record as the forms name it: "metadata.name", or
/// "spec." or "status." and its JSON key (apis/objectstore/fields.h).
using FieldPath = std::string_view;

/// One labelled line of `get`.
struct DetailRow {
  enum class Shown {
    kAlways,
    kWhenSet,       ///< left out when the value is empty
    kBlockWhenSet,  ///< the label on a line of its own, then the value's lines
  };
  std::string_view label;  ///< with the blanks that put values in column 20
  FieldPath field;
  Shown shown;
  /// The value as shown, escaped for the terminal; "" for an unset one.
  std::string (*value)(const v1alpha1::ObjectStore& store);
};

/// The lines of `get`, in order.
std::span<const DetailRow> DetailRows();
/// What `get` does not show: the private key is the owner's secret, the
/// certificate a long PEM text, the region identifier not asked for.
inline constexpr FieldPath kDetailsLeaveOut[] = {"spec.regionID", "spec.cert", "spec.key"};

/// The labelled lines of `get` (values in column 20).
std::string FormatObjectStoreDetails(const v1alpha1::ObjectStore& store);

/// What a list column's cell may keep while its row is added: a text it
/// made, and the capacity last formatted (the instances of a list mostly
/// share a few capacities: formatting each one again cost a fifteenth of
/// the table's time).
struct CellScratch {
  std::string text;
  v1alpha1::CapacityMemo capacities;
};

/// One column of the table of `list`.
struct ListColumn {
  std::string_view title;
  FieldPath field;
  /// The cell's text before escaping, kept in `scratch` when it is made.
  std::string_view (*cell)(const v1alpha1::ObjectStore& store, CellScratch& scratch);
};

/// The columns of `list`, in order.
std::span<const ListColumn> ListColumns();
/// What the table of `list` leaves to `get`: one line per instance.
inline constexpr FieldPath kListLeaveOut[] = {
    "spec.regionID",     "spec.enableTLS",  "spec.cert",          "spec.key",
    "status.certStatus", "status.services", "status.oseEndpoint",
};

/// One line of the summary of a `create` dry run: its label and value,
/// then a line feed.
struct DryRunRow {
  std::string_view label;
  FieldPath field;  ///< the request's name counts as "metadata.name"
  std::string (*value)(const clients::CreateObjectStoreRequest& request);
};

/// The lines of the summary, in order, the first naming the instance.
std::span<const DryRunRow> CreateDryRunRows();
/// What the summary does not show: the region identifier, and the PEM
/// texts, long and, for the key, secret.
inline constexpr FieldPath kCreateDryRunLeaveOut[] = {"spec.regionID", "spec.cert", "spec.key"};

/// The summary of a `create` dry run of `request`, as local input gave it
/// (not escaped).
std::string FormatCreateDryRun(const clients::CreateObjectStoreRequest& request);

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
  static constexpr size_t kColumns = 6;  // ListColumns().size()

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
  CellScratch scratch_;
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
