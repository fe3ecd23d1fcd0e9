#ifndef OBJECTSTORE_BASE_TEXT_FORMAT_H_
#define OBJECTSTORE_BASE_TEXT_FORMAT_H_

// How values are written into the program's texts: quoting (%q), text made
// safe for a terminal, a text list and a boolean (%v), and the shortest
// form of a number. Every message that quotes a user's value uses these so
// the texts match byte for byte wherever they are produced.

#include <string>
#include <string_view>
#include <vector>

namespace base {

/// A double-quoted literal of `s`: printable code points kept as they are;
/// \a \b \f \n \r \t \v \\ \" for those characters; other control bytes
/// and malformed bytes as \xNN; other non-printable code points as \uNNNN
/// or \UNNNNNNNN.
std::string Quote(std::string_view s);

/// `s` as it may be shown on a terminal: every code point that Quote would
/// escape (control characters C0, DEL and C1, other non-printable code
/// points, malformed bytes) is written in Quote's escaped form (\n, \t,
/// \x1b, \u009b, \xff, ...); everything else, '"' and '\\' included, is
/// kept. A server's text can then neither move the cursor, set the window
/// title nor fake a line or column. For single-line fields: table cells and
/// labelled values.
std::string EscapeTerminal(std::string_view s);

/// EscapeTerminal for multi-line text (error messages, reply bodies shown as
/// received): line feeds and tabs are kept, everything else as above.
std::string EscapeTerminalText(std::string_view s);

/// A text list as "[a b c]"; an empty list as "[]".
std::string FormatList(const std::vector<std::string>& items);

/// The one layout of a double's shortest round-trip digits, shared by the
/// JSON number text (FormatDouble) and FormatFloat: with the value written
/// d.ddd x 10^exp, plain decimal when plain_from <= exp < plain_to or the
/// value is zero (zeros padded, never the binary expansion), else
/// "d.ddde+XX" / "d.ddde-XX" with at least `exp_digits` exponent digits;
/// NaN, +Inf, -Inf for the values without digits.
std::string FormatShortestFloat(double v, int plain_from, int plain_to, int exp_digits);

/// A double in the default value form of messages (%v): shortest digits
/// that read back the same; exponent form ("1e+06") when the decimal
/// exponent is below -4 or at least 6; NaN, +Inf, -Inf.
std::string FormatFloat(double v);

/// "true" or "false".
std::string FormatBool(bool b);

}  // namespace base

#endif  // OBJECTSTORE_BASE_TEXT_FORMAT_H_
