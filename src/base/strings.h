#ifndef OBJECTSTORE_BASE_STRINGS_H_
#define OBJECTSTORE_BASE_STRINGS_H_

// Small text helpers shared across layers, one per rule. Each trim is named
// by the set of characters it strips, because the callers differ in exactly
// that: HTTP header text strips blanks, configuration values strip ASCII
// white space, quantities and help text strip Unicode white space. The trims
// return views into their argument.

#include <string>
#include <string_view>
#include <vector>

namespace base {

/// The six ASCII white-space characters: " \t\n\v\f\r".
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";

/// Whether `c` is one of kAsciiSpace.
bool IsAsciiSpace(char c);

/// `s` without leading and trailing bytes that occur in `chars`.
std::string_view TrimChars(std::string_view s, std::string_view chars);
/// `s` without leading bytes that occur in `chars`.
std::string_view TrimLeftChars(std::string_view s, std::string_view chars);
/// `s` without trailing bytes that occur in `chars`.
std::string_view TrimRightChars(std::string_view s, std::string_view chars);

/// `s` without leading and trailing ASCII white space; other bytes, those of
/// non-ASCII characters included, are kept.
std::string_view TrimAsciiSpace(std::string_view s);

/// `s` without leading and trailing Unicode white space (see
/// IsUnicodeSpace); malformed UTF-8 bytes are not white space.
std::string_view TrimUnicodeSpace(std::string_view s);
/// `s` without trailing Unicode white space; malformed UTF-8 bytes are not
/// white space.
std::string_view TrimRightUnicodeSpace(std::string_view s);

/// Whether `a` and `b` are equal with ASCII letters compared without case;
/// other bytes compare as they are.
bool EqualFold(std::string_view a, std::string_view b);

/// ASCII letters lowered; other bytes unchanged.
std::string AsciiLower(std::string_view s);

/// The parts of `text` between occurrences of `sep`, as views into it; a
/// separator at the very end adds no empty last part, so "" has none.
std::vector<std::string_view> Pieces(std::string_view text, char sep);

/// The words joined by `sep`.
std::string Join(const std::vector<std::string>& words, std::string_view sep);

/// `text` with every occurrence of `from`, left to right and not
/// overlapping, replaced by `to`; replaced text is not searched again. An
/// empty `from` leaves `text` as it is.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

}  // namespace base

#endif  // OBJECTSTORE_BASE_STRINGS_H_
