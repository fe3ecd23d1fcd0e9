/*
 * Decides whether a skip message names a program the run insists on, by matching the message's
 * words against a small table and the tool name found there against a comma-separated list.
 */
#include "support/required_tools.h"

#include <array>
#include <utility>

#include "base/strings.h"

namespace testsupport {

std::string RequiredToolSkipped(std::string_view message, std::string_view required) {
  if (message.find("not installed") == std::string_view::npos) return "";
  // The programs a skip names, and the name CI requires them by.
  constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kPrograms = {{
      {"kubectl", "kubectl"},
      {"man", "man"},
      {"bash", "shells"},
      {"zsh", "shells"},
      {"fish", "shells"},
  }};
  // Pieces splits on one character, so tabs and line breaks become spaces first.
  std::string words(message);
  for (char& c : words) {
    if (base::IsAsciiSpace(c)) c = ' ';
  }
  for (const auto& [program, tool] : kPrograms) {
    bool named = false;
    for (std::string_view word : base::Pieces(words, ' ')) {
      // Whole words only: "command" does not count as "man", nor does "man:" with its colon.
      named = named || word == program;
    }
    if (!named) continue;
    for (std::string_view want : base::Pieces(required, ',')) {
      // Trimmed, so "kubectl, man" still matches "man".
      if (base::TrimAsciiSpace(want) == tool) return std::string(tool);
    }
  }
  return "";
}

}  // namespace testsupport
