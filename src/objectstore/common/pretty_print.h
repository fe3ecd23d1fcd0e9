#ifndef OBJECTSTORE_OBJECTSTORE_COMMON_PRETTY_PRINT_H_
#define OBJECTSTORE_OBJECTSTORE_COMMON_PRETTY_PRINT_H_

#include <ostream>

#include "base/json.h"

namespace objectstore::common {

/// Writes `value` as two-space indented JSON and a line break. A value that
/// cannot be encoded (a non-finite number) writes
/// "error marshaling output: <cause>\n" instead; nothing is returned, so the
/// calling command still succeeds.
void PrettyPrint(std::ostream& out, const base::Json& value);

}  // namespace objectstore::common

#endif  // OBJECTSTORE_OBJECTSTORE_COMMON_PRETTY_PRINT_H_
