#ifndef OBJECTSTORE_COMPONENT_TERMINAL_H_
#define OBJECTSTORE_COMPONENT_TERMINAL_H_

// Text helpers for help output: padding, bold and underlined text when the
// terminal takes colour, and a prefix test. Whether colour is used
// is decided once per process (InitColorizer, or the first styling call) so
// piped output never carries escape sequences.

#include <string>
#include <string_view>

namespace component {

/// Whether coloured output is allowed now: no non-empty ORN_CLI_NO_COLOR or
/// NO_COLOR, TERM not "dumb" in any case, and standard output a terminal.
/// Reads the environment and the terminal state on every call.
bool IsTTYEnabled();

/// The rule of IsTTYEnabled on given values; a null pointer is an unset variable.
bool ColorAllowed(const char* orn_no_color, const char* no_color, const char* term,
                  bool stdout_is_terminal);

/// How styling helpers treat text.
enum class Colorizer { kPlain, kStyling };

/// Fixes the process's colorizer from IsTTYEnabled if none is fixed yet;
/// later calls change nothing. Cheap: a few getenv calls and one isatty.
void InitColorizer();

/// Fixes the process's colorizer to `colorizer` if none is fixed yet (tests
/// that compare plain text call it first); later calls change nothing.
void SetColorizer(Colorizer colorizer);

/// The process's colorizer (fixed on first use when InitColorizer was not called).
Colorizer CurrentColorizer();

/// `text` left-justified in a field of |padding| code points; never cut.
std::string Rpad(std::string_view text, int padding);

/// ESC "[1m" text ESC "[0m" with the process's colorizer styling; else `text`.
std::string Bold(std::string_view text);
std::string Bold(std::string_view text, Colorizer colorizer);

/// ESC "[4m" text ESC "[0m" with the process's colorizer styling; else `text`.
std::string Underline(std::string_view text);
std::string Underline(std::string_view text, Colorizer colorizer);

/// Whether `text` starts with `prefix`, byte for byte.
bool BeginsWith(std::string_view text, std::string_view prefix);

}  // namespace component

#endif  // OBJECTSTORE_COMPONENT_TERMINAL_H_
