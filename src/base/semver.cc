#include "base/semver.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace base {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsIdentChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool IsNumeric(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

/// Consumes a version number (no leading zeros) from the front of `s`.
/// The grammar has no bound on a number's size; only a caller that wants
/// the value (`need_value`) refuses one past 64 bits, and the others get 0.
std::optional<uint64_t> TakeNumber(std::string_view& s, bool need_value) {
  size_t n = 0;
  while (n < s.size() && IsDigit(s[n])) ++n;
  if (n == 0 || (n > 1 && s[0] == '0')) return std::nullopt;
  uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + n, v);
  if (ec != std::errc() && need_value) return std::nullopt;
  s.remove_prefix(n);
  return v;
}

/// Splits a dot-separated list of identifiers; nullopt when one is empty,
/// has a character outside [0-9A-Za-z-], or (for pre-release lists) is
/// numeric with a leading zero.
std::optional<std::vector<std::string>> SplitIdentifiers(std::string_view s, bool prerelease) {
  std::vector<std::string> ids;
  while (true) {
    const size_t dot = s.find('.');
    // Without a further dot, `dot` is npos and substr takes the whole rest. A trailing dot, as in
    // "rc.", leaves an empty identifier for the next pass, which fails.
    const std::string_view id = s.substr(0, dot);
    if (id.empty()) return std::nullopt;
    for (char c : id) {
      if (!IsIdentChar(c)) return std::nullopt;
    }
    if (prerelease && IsNumeric(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
    ids.emplace_back(id);
    if (dot == std::string_view::npos) return ids;
    s.remove_prefix(dot + 1);
  }
}

/// Reads "-PRERELEASE" and/or "+BUILD", which must be all that is left.
bool TakeSuffixes(std::string_view s, Version& v) {
  if (!s.empty() && s[0] == '-') {
    s.remove_prefix(1);
    // The build part starts at the first '+', so a later '-' belongs to it: "rc.1+b-5" gives
    // "rc.1" here and leaves "+b-5" for the next step.
    const std::string_view pre = s.substr(0, s.find('+'));
    auto ids = SplitIdentifiers(pre, true);
    if (!ids) return false;
    v.prerelease = std::move(*ids);
    s.remove_prefix(pre.size());
  }
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!SplitIdentifiers(s, false)) return false;
    v.build = std::string(s);
    s = {};
  }
  return s.empty();
}

/// MAJOR[.MINOR[.PATCH]] from the front of `s`; `parts` is how many were
/// present.
bool TakeCore(std::string_view& s, Version& v, int& parts, bool need_values) {
  auto major = TakeNumber(s, need_values);
  if (!major) return false;
  v.major = *major;
  parts = 1;
  for (uint64_t* field : {&v.minor, &v.patch}) {
    if (s.empty() || s[0] != '.') return true;
    s.remove_prefix(1);
    auto n = TakeNumber(s, need_values);
    if (!n) return false;
    *field = *n;
    ++parts;
  }
  return true;
}

// Numeric identifiers are ordered as text, without conversion, so their length is not bound by 64
// bits. A numeric one sorts before one with letters or hyphens, and two of the latter compare byte
// by byte.
int CompareIdentifier(const std::string& a, const std::string& b) {
  const bool an = IsNumeric(a);
  const bool bn = IsNumeric(b);
  if (an && bn) {
    // No leading zeros, so the longer number is the larger.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  if (an != bn) return an ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CompareNumber(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

bool IsValidSemver(std::string_view v) {
  if (v.empty() || v[0] != 'v') return false;
  v.remove_prefix(1);
  Version parsed;
  int parts = 0;
  if (!TakeCore(v, parsed, parts, false)) return false;
  if (v.empty()) return true;
  if (parts < 3) return false;
  return TakeSuffixes(v, parsed);
}

std::optional<Version> ParseLenient(std::string_view text) {
  if (!text.empty() && text[0] == 'v') text.remove_prefix(1);
  Version v;
  int parts = 0;
  if (!TakeCore(text, v, parts, true)) return std::nullopt;
  if (!TakeSuffixes(text, v)) return std::nullopt;
  return v;
}

int Compare(const Version& a, const Version& b) {
  if (int c = CompareNumber(a.major, b.major)) return c;
  if (int c = CompareNumber(a.minor, b.minor)) return c;
  if (int c = CompareNumber(a.patch, b.patch)) return c;
  if (a.prerelease.empty() || b.prerelease.empty()) {
    if (a.prerelease.empty() && b.prerelease.empty()) return 0;
    return a.prerelease.empty() ? 1 : -1;
  }
  const size_t n = std::min(a.prerelease.size(), b.prerelease.size());
  for (size_t i = 0; i < n; ++i) {
    if (int c = CompareIdentifier(a.prerelease[i], b.prerelease[i])) return c;
  }
  // All shared identifiers are equal, so the longer list ranks higher: "rc" comes before "rc.1".
  return CompareNumber(a.prerelease.size(), b.prerelease.size());
}

}  // namespace base
