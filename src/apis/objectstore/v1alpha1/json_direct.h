#ifndef OBJECTSTORE_APIS_OBJECTSTORE_V1ALPHA1_JSON_DIRECT_H_
#define OBJECTSTORE_APIS_OBJECTSTORE_V1ALPHA1_JSON_DIRECT_H_

// The hot path of a long list: an instance read straight from its JSON text
// into the record, and a record written straight as indented JSON text,
// with no general JSON value between them (building and freeing that value
// cost most of a list's time).
//
// Both take only the shapes servers send: each known key once and in its
// exact case, strings of printable ASCII without escapes, no nulls, and
// metadata without owner references or managed fields. They say when
// something else is there, and the caller then takes the general path
// (json.h), which gives the same record, the same text, or the exact error
// of a malformed reply. Whatever the direct path takes, it gives exactly
// what the general path gives.

#include <cstddef>
#include <string>
#include <string_view>

#include "apis/objectstore/v1alpha1/types.h"
#include "kube/quantity.h"

// The build switch OBJECTSTORE_DIRECT_JSON (CMakeLists.txt), on unless
// the build turns it off.
#if !defined(OBJECTSTORE_DIRECT_JSON)
#define OBJECTSTORE_DIRECT_JSON 1
#endif

namespace apis::objectstore::v1alpha1 {

/// Whether lists take the direct path. Off, every instance takes the
/// general path, which gives the same bytes: for comparing the two and for
/// telling which path a fault is in. Kept for `SEED=20000 bench/ab.sh 20`
/// (RelWithDebInfo, taskset to 2 cores of a loaded 15-core machine):
/// `instance list -o json` of 20,000 instances in 63 ms, 153 ms without.
inline constexpr bool kDirectJson = OBJECTSTORE_DIRECT_JSON != 0;

/// The last capacity read and the last written, kept from one instance
/// to the next: the instances of a list mostly share a few capacities, and
/// parsing and formatting each one again cost a tenth of a list's time.
class CapacityMemo {
 public:
  /// The quantity of a capacity text, or null when it is not one.
  const kube::Quantity* Parse(std::string_view text);
  /// q.String().
  const std::string& Text(const kube::Quantity& q);

 private:
  std::string read_text_;
  kube::Quantity read_;
  bool have_read_ = false;
  kube::Quantity written_;
  std::string written_text_;
  bool have_written_ = false;
};

/// Reads the JSON object at the start of `text` (white space may lead)
/// into `out`, which must be a newly made record. Returns the length of
/// the text read, up to and including the object's closing brace; 0 when
/// the object holds anything the direct reader does not take, or does not
/// end within `text` (`out` is then partly filled).
size_t ReadObjectStoreDirect(std::string_view text, ObjectStore& out, CapacityMemo& memo);

/// Appends what base::AppendIndent(out, ToJson(obj), level) appends and
/// returns true; false, with nothing appended, for a record whose metadata
/// has owner references or managed fields.
bool AppendObjectStoreIndentDirect(std::string& out, const ObjectStore& obj, int level,
                                   CapacityMemo& memo);

}  // namespace apis::objectstore::v1alpha1

#endif  // OBJECTSTORE_APIS_OBJECTSTORE_V1ALPHA1_JSON_DIRECT_H_
