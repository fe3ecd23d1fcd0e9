/*
 * Encodes the whole value before writing, so a failed encoding leaves no partial JSON on the
 * stream.
 */
#include "objectstore/common/pretty_print.h"

namespace objectstore::common {

void PrettyPrint(std::ostream& out, const base::Json& value) {
  base::Result<std::string> text = base::TryEncodeIndent(value);
  if (!text.ok()) {
    out << "error marshaling output: " << text.error().message() << "\n";
    return;
  }
  out << *text << "\n";
}

}  // namespace objectstore::common
