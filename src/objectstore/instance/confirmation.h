#ifndef OBJECTSTORE_OBJECTSTORE_INSTANCE_CONFIRMATION_H_
#define OBJECTSTORE_OBJECTSTORE_INSTANCE_CONFIRMATION_H_

// The typed confirmation `instance delete` asks for: one word on one line.

#include <istream>
#include <string>

#include "base/error.h"

namespace objectstore::instance {

/// Reads one line from `in` and returns the single word on it (blanks around
/// it skipped). An empty line, end of input before a word, or a second word
/// is an error whose text says which.
base::Result<std::string> ReadConfirmationWord(std::istream& in);

}  // namespace objectstore::instance

#endif  // OBJECTSTORE_OBJECTSTORE_INSTANCE_CONFIRMATION_H_
