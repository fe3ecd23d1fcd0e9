#ifndef OBJECTSTORE_BASE_STRINGS_H_
#define OBJECTSTORE_BASE_STRINGS_H_

// Small text helpers shared across layers.

#include <string>
#include <string_view>
#include <vector>

namespace base {

/// The words joined by `sep`.
std::string Join(const std::vector<std::string>& words, std::string_view sep);

/// ASCII letters lowered; other bytes unchanged.
std::string AsciiLower(std::string_view s);

}  // namespace base

#endif  // OBJECTSTORE_BASE_STRINGS_H_
