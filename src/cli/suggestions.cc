// "Did you mean this?": the children whose names are close to a word the
// root does not know.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/strings.h"
#include "cli/command.h"

namespace cli {
namespace {

// Edit distance in one row: after round i, row[j] is the cost of turning the first i characters of
// a into the first j of b.
size_t Levenshtein(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before being overwritten, because it is the diagonal for the next column.
      size_t above = row[j];
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<std::string> Command::SuggestionsFor(std::string_view typed) const {
  std::string lower_typed = base::AsciiLower(typed);
  std::vector<std::string> out;
  for (const auto& c : children_) {
    if (!c->IsAvailableCommand()) continue;
    std::string lower_name = base::AsciiLower(c->Name());
    // Two edits cover a swapped pair, as in "stauts" for "status". The prefix test adds unfinished
    // words that are further away in length.
    if (Levenshtein(lower_typed, lower_name) <= 2 || lower_name.starts_with(lower_typed)) {
      out.push_back(c->Name());
    }
  }
  return out;
}

}  // namespace cli
