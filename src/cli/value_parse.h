#ifndef OBJECTSTORE_CLI_VALUE_PARSE_H_
#define OBJECTSTORE_CLI_VALUE_PARSE_H_

// Text-to-value rules of flag values. Their error texts are the ones users
// of established tools see ("strconv.ParseInt: parsing \"x\": invalid
// syntax"), so they are reproduced exactly.

#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace cli {

/// Accepts 1 t T TRUE true True 0 f F FALSE false False.
base::Result<bool> ParseBool(std::string_view s);

/// A signed integer in `bits` bits (at most 64) with the base taken from the
/// prefix: 0x/0X hexadecimal, 0o/0O and a bare leading 0 octal, 0b/0B
/// binary, else decimal; an optional sign; underscores between digits.
base::Result<int64_t> ParseInt(std::string_view s, int bits);

}  // namespace cli

#endif  // OBJECTSTORE_CLI_VALUE_PARSE_H_
