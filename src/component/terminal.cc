/*
 * Decides once whether output may carry escape sequences and wraps text in them accordingly. The
 * decision lives in one static slot, filled by whichever comes first, an explicit choice or the
 * environment check, and the one-argument styling calls read it through CurrentColorizer. The
 * overloads that take a colorizer bypass the slot.
 */
#include "component/terminal.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "base/strings.h"
#include "base/utf8.h"

namespace component {
namespace {

bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }

std::optional<Colorizer>& Slot() {
  static std::optional<Colorizer> colorizer;
  return colorizer;
}

// The 8 extra bytes reserved cover a one-character code: four for the opening sequence and four
// for the reset.
std::string Sgr(std::string_view code, std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  out += '\x1b';
  out += '[';
  out += code;
  out += 'm';
  out += text;
  out += "\x1b[0m";
  return out;
}

}  // namespace

bool ColorAllowed(const char* orn_no_color, const char* no_color, const char* term,
                  bool stdout_is_terminal) {
  if (IsSet(orn_no_color)) return false;
  if (IsSet(no_color)) return false;
  // IsSet comes first so that a null TERM never reaches EqualFold.
  if (IsSet(term) && base::EqualFold(term, "dumb")) return false;
  return stdout_is_terminal;
}

bool IsTTYEnabled() {
  return ColorAllowed(std::getenv("ORN_CLI_NO_COLOR"), std::getenv("NO_COLOR"), std::getenv("TERM"),
                      isatty(STDOUT_FILENO) == 1);
}

void InitColorizer() {
  if (!Slot().has_value()) Slot() = IsTTYEnabled() ? Colorizer::kStyling : Colorizer::kPlain;
}

void SetColorizer(Colorizer colorizer) {
  if (!Slot().has_value()) Slot() = colorizer;
}

Colorizer CurrentColorizer() {
  InitColorizer();
  return Slot().value_or(Colorizer::kPlain);
}

std::string Rpad(std::string_view text, int padding) {
  // A negative padding counts by its magnitude, so -5 pads to 5. Widening before negating keeps
  // the lowest int from overflowing.
  const size_t width = padding < 0 ? static_cast<size_t>(-static_cast<long long>(padding))
                                   : static_cast<size_t>(padding);
  std::string out(text);
  const size_t count = base::RuneCount(text);
  if (count < width) out.append(width - count, ' ');
  return out;
}

std::string Bold(std::string_view text) { return Bold(text, CurrentColorizer()); }

std::string Bold(std::string_view text, Colorizer colorizer) {
  return colorizer == Colorizer::kStyling ? Sgr("1", text) : std::string(text);
}

std::string Underline(std::string_view text) { return Underline(text, CurrentColorizer()); }

std::string Underline(std::string_view text, Colorizer colorizer) {
  return colorizer == Colorizer::kStyling ? Sgr("4", text) : std::string(text);
}

bool BeginsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

}  // namespace component
