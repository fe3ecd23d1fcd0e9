// Semantic versions against the grammar written out as regular
// expressions: the strict check of a plugin's version and the lenient
// parse of a server's take exactly what the grammar takes, the lenient
// parse reads the same parts, and precedence is an order (reflexive,
// antisymmetric, transitive). An input is up to three versions, one a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "base/semver.h"
#include "base/strings.h"
#include "fuzz/fuzz_check.h"

namespace {

const std::string kNumber = "(0|[1-9][0-9]*)";
const std::string kPreId = "(?:0|[1-9][0-9]*|[0-9]*[A-Za-z-][0-9A-Za-z-]*)";
const std::string kPre = "(" + kPreId + "(?:\\." + kPreId + ")*)";
const std::string kBuild = "([0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*)";

const std::regex& StrictShort() {
  static const std::regex re("v" + kNumber + "(?:\\." + kNumber + ")?");
  return re;
}
const std::regex& StrictFull() {
  static const std::regex re("v" + kNumber + "\\." + kNumber + "\\." + kNumber + "(?:-" + kPre +
                             ")?(?:\\+" + kBuild + ")?");
  return re;
}
const std::regex& Lenient() {
  static const std::regex re("v?" + kNumber + "(?:\\." + kNumber + "(?:\\." + kNumber + ")?)?" +
                             "(?:-" + kPre + ")?(?:\\+" + kBuild + ")?");
  return re;
}

// A number of the grammar as a 64-bit value; none past 64 bits.
std::optional<uint64_t> Number(const std::ssub_match& m) {
  if (!m.matched) return uint64_t{0};
  const std::string digits = m.str();
  if (digits.size() > 20) return std::nullopt;
  errno = 0;
  const unsigned long long v = std::strtoull(digits.c_str(), nullptr, 10);
  if (errno == ERANGE) return std::nullopt;
  return static_cast<uint64_t>(v);
}

// What the lenient parse must give for `text`.
std::optional<base::Version> ReferenceLenient(const std::string& text) {
  std::smatch m;
  if (!std::regex_match(text, m, Lenient())) return std::nullopt;
  base::Version v;
  const std::optional<uint64_t> major = Number(m[1]);
  const std::optional<uint64_t> minor = Number(m[2]);
  const std::optional<uint64_t> patch = Number(m[3]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  if (m[4].matched) {
    const std::string prerelease = m[4].str();
    for (std::string_view id : base::Pieces(prerelease, '.')) v.prerelease.emplace_back(id);
  }
  v.build = m[5].str();
  return v;
}

int Sign(int c) { return (c > 0) - (c < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reference's matcher recurses per byte; versions are short.
  if (size > 200) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<base::Version> parsed;
  for (std::string_view line : base::Pieces(text, '\n')) {
    const std::string s(line);
    const bool strict = std::regex_match(s, StrictShort()) || std::regex_match(s, StrictFull());
    fuzz::Require(base::IsValidSemver(s) == strict, "the strict check is the grammar's");
    const std::optional<base::Version> want = ReferenceLenient(s);
    const std::optional<base::Version> got = base::ParseLenient(s);
    fuzz::Require(got.has_value() == want.has_value(), "the lenient parse takes the grammar");
    if (!got) continue;
    fuzz::Require(got->major == want->major && got->minor == want->minor &&
                      got->patch == want->patch && got->prerelease == want->prerelease &&
                      got->build == want->build,
                  "the lenient parse reads the grammar's parts");
    parsed.push_back(*got);
  }
  for (const base::Version& a : parsed) {
    fuzz::Require(base::Compare(a, a) == 0, "a version is equal to itself");
    for (const base::Version& b : parsed) {
      fuzz::Require(Sign(base::Compare(a, b)) == -Sign(base::Compare(b, a)),
                    "precedence is antisymmetric");
      for (const base::Version& c : parsed) {
        if (base::Compare(a, b) <= 0 && base::Compare(b, c) <= 0) {
          fuzz::Require(base::Compare(a, c) <= 0, "precedence is transitive");
        }
      }
    }
  }
  return 0;
}
