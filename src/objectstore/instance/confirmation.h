#ifndef OBJECTSTORE_OBJECTSTORE_INSTANCE_CONFIRMATION_H_
#define OBJECTSTORE_OBJECTSTORE_INSTANCE_CONFIRMATION_H_

// The typed confirmation `instance delete` asks for: one word on one line.

#include <cstddef>
#include <istream>
#include <string>

#include "base/error.h"

namespace objectstore::instance {

/// The answer is an instance name (the server takes at most 253 characters)
/// with some blanks around it. Standard input may be a device or a pipe that
/// never ends a line, so the line is read up to 4 KiB and no further.
inline constexpr size_t kMaxConfirmationLineBytes = 4096;

/// Reads one line from `in` and returns the single word on it (blanks around
/// it skipped). An empty line, end of input before a word, a second word or
/// a line longer than kMaxConfirmationLineBytes (never cut to a word that
/// could match) is an error whose text says which.
base::Result<std::string> ReadConfirmationWord(std::istream& in);

}  // namespace objectstore::instance

#endif  // OBJECTSTORE_OBJECTSTORE_INSTANCE_CONFIRMATION_H_
