#ifndef OBJECTSTORE_BASE_SEMVER_H_
#define OBJECTSTORE_BASE_SEMVER_H_

// Semantic versions: the strict form accepted for a plugin's own version,
// and a lenient parse with precedence comparison for the server versions
// that the compatibility gate checks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

/// "v" followed by MAJOR, MAJOR.MINOR or MAJOR.MINOR.PATCH; only the
/// three-part form may carry "-pre.release" and "+build" parts. Numbers
/// have no leading zeros; identifiers are non-empty [0-9A-Za-z-], numeric
/// pre-release identifiers without leading zeros. "v1.2", "v1.2.3-rc.1+b.5"
/// are valid; "1.2.3", "v1.2-rc1", "v1.0.0-" are not.
bool IsValidSemver(std::string_view v);

struct Version {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  /// Dot-separated pre-release identifiers; empty for a release.
  std::vector<std::string> prerelease;
  /// Build metadata after "+", without the "+"; ignored by Compare.
  std::string build;
};

/// Reads "[v]MAJOR[.MINOR[.PATCH]][-PRERELEASE][+BUILD]"; a missing minor
/// or patch is 0 ("v9.2" is 9.2.0). Rejects anything else: an empty text,
/// "latest", four parts, leading zeros, numbers beyond 64 bits.
std::optional<Version> ParseLenient(std::string_view text);

/// Precedence order: negative when a < b, 0 when equal, positive when
/// a > b. A pre-release sorts before its release; build data is ignored.
int Compare(const Version& a, const Version& b);

}  // namespace base

#endif  // OBJECTSTORE_BASE_SEMVER_H_
