#ifndef OBJECTSTORE_OBJECTSTORE_OUTPUT_PRETTY_PRINT_H_
#define OBJECTSTORE_OBJECTSTORE_OUTPUT_PRETTY_PRINT_H_

#include <cstddef>
#include <ostream>
#include <string>

#include "base/error.h"
#include "base/json.h"

namespace objectstore::output {

/// Writes `value` as two-space indented JSON and a line break, in blocks as
/// the text is made (a deeply nested value's text is far larger than the
/// value, and is never held whole). A value that cannot be encoded (a
/// non-finite number) writes "error marshaling output: <cause>\n" instead;
/// nothing is returned, so the calling command still succeeds.
void PrettyPrint(std::ostream& out, const base::Json& value);

/// PrettyPrint of an array whose elements come one at a time: the same
/// bytes as PrettyPrint of the whole array, written as each element comes,
/// so the array is never held. Unlike PrettyPrint it cannot take back what
/// it wrote, so an element that cannot be encoded is refused with the
/// encoder's error and nothing written for it; elements decoded from JSON
/// text never hold a non-finite number, so for them this cannot happen.
class PrettyArrayPrinter {
 public:
  explicit PrettyArrayPrinter(std::ostream& out) : out_(&out) {}

  base::Status Add(const base::Json& element);
  /// As Add, for an element its caller writes as text: `write(buffer)`
  /// appends the element's indented text one level deep and returns true,
  /// or returns false having appended nothing, and nothing is added then.
  template <typename Write>
  bool AddWritten(Write&& write) {
    const size_t size = buffer_.size();
    buffer_.append(count_ == 0 ? "[\n  " : ",\n  ");
    if (!write(buffer_)) {
      buffer_.resize(size);
      return false;
    }
    Added();
    return true;
  }
  /// Ends the output: "[]" when no element came, or "null" when `present`
  /// is false (an absent array; no element may have been added then).
  void Finish(bool present);
  /// Ends output that will not be finished (the listing failed part-way):
  /// a line break after the last element, so the error that follows starts
  /// a line of its own; no closing bracket, so the text is never taken
  /// for a complete array. Nothing when no element came.
  void Abandon();
  /// Writes what is buffered; output goes out in large blocks otherwise.
  void Flush();

 private:
  void Added();

  std::ostream* out_;
  size_t count_ = 0;
  std::string buffer_;
};

}  // namespace objectstore::output

#endif  // OBJECTSTORE_OBJECTSTORE_OUTPUT_PRETTY_PRINT_H_
