/*
 * Runs the strict check, the lenient parse and the comparison of version strings through tables.
 * IsValidSemver only judges a text and wants a leading v; ParseLenient takes looser forms and
 * yields a Version, and Compare orders two of them. The Compare tests build their operands with
 * ParseLenient, so a fault in parsing shows there too.
 */
#include "base/semver.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

// Minor and patch may be left out, but a prerelease or build needs all three numbers: v1.2 passes,
// v1.2-rc1 does not. A leading zero is refused in a number and in an all-digit prerelease
// identifier (-01), yet allowed in -0a and in a build (+001).
TEST(IsValidSemverTest, Table) {
  const struct {
    std::string v;
    bool want;
  } cases[] = {
      {"v1", true},         {"v1.2", true},
      {"v1.2.3", true},     {"v0.0.0", true},
      {"v10.20.30", true},  {"v1.2.3-rc.1+b.5", true},
      {"v1.2.3-0", true},   {"v1.2.3-alpha-1.x-y", true},
      {"v1.2.3+001", true}, {"v1.2.3-0a", true},
      {"", false},          {"v", false},
      {"1.2.3", false},     {"V1.2.3", false},
      {"v1.2.3.4", false},  {"v01.2.3", false},
      {"v1.02.3", false},   {"v1.2.03", false},
      {"v1.", false},       {"v1..3", false},
      {"v1.2-rc1", false},  {"v1-rc1", false},
      {"v1.2+b", false},    {"v1.0.0-", false},
      {"v1.0.0+", false},   {"v1.0.0-rc..1", false},
      {"v1.0.0-01", false}, {"v1.0.0-rc_1", false},
      {"v1.0.0 ", false},   {"Dev", false},
      {"dev", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(IsValidSemver(c.v), c.want);
  }
}

// The grammar bounds no number: past 64 bits a version is still valid
// (only the lenient parse, which keeps the numbers, refuses it).
TEST(IsValidSemverTest, NumbersOfAnySize) {
  // The last row fails for its leading zero, not for its size.
  const struct {
    std::string v;
    bool want;
  } cases[] = {
      {"v18446744073709551616", true},
      {"v1.2.88888888888888888888888888888888888888", true},
      {"v1.2.3-1+99999999999999999999999", true},
      {"v1.2.018446744073709551616", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(IsValidSemver(c.v), c.want);
  }
}

// Numbers left out come back as 0, so v9 gives 9, 0, 0. The prerelease is split at its dots, while
// the build stays one string.
TEST(ParseLenientTest, Accepted) {
  const struct {
    std::string text;
    uint64_t major, minor, patch;
    std::vector<std::string> prerelease;
    std::string build;
  } cases[] = {
      {"v9.2", 9, 2, 0, {}, ""},
      {"9.1.5", 9, 1, 5, {}, ""},
      {"v9", 9, 0, 0, {}, ""},
      {"v9.1.1-rc.1+build.7", 9, 1, 1, {"rc", "1"}, "build.7"},
      {"1.2-beta", 1, 2, 0, {"beta"}, ""},
      {"0.0.0+x", 0, 0, 0, {}, "x"},
      {"18446744073709551615.0.0", UINT64_MAX, 0, 0, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Version> v = ParseLenient(c.text);
    // Ends the test before an empty optional would be dereferenced below.
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->prerelease, c.prerelease);
    EXPECT_EQ(v->build, c.build);
  }
}

// 18446744073709551616 is UINT64_MAX plus one: it must be refused, not wrapped to 0.
TEST(ParseLenientTest, Rejected) {
  for (const std::string text :
       {"", "v", "latest", "9.1.1.4", "v01.2", "9.01", "1.2.3-", "1.2.3-a..b", "1.2.3-01", "1.2.3+",
        "1.2.3 ", " 1.2.3", "vv1", "1.x", "18446744073709551616.0.0", "-1.0.0"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseLenient(text).has_value());
  }
}

TEST(CompareTest, Precedence) {
  // Each list is in ascending precedence order.
  const std::vector<std::string> ordered = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                            "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                                            "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                                            "1.2.0",       "1.10.0",        "2.0.0-0",
                                            "2.0.0-1",     "2.0.0-10",      "2.0.0-A",
                                            "2.0.0-a",     "2.0.0",         "9.1.1",
                                            "9.2.0",       "10.0.0"};
  // Takes each pair in both orders and each version against itself. For beta.2 (index 4) and
  // beta.11 (index 5) the result must be -1, as numeric identifiers compare by value; as text, 11
  // would come first.
  for (size_t i = 0; i < ordered.size(); ++i) {
    for (size_t j = 0; j < ordered.size(); ++j) {
      SCOPED_TRACE(ordered[i] + " vs " + ordered[j]);
      const int got = Compare(*ParseLenient(ordered[i]), *ParseLenient(ordered[j]));
      const int want = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(got, want);
    }
  }
}

// Neither the build, a leading v nor omitted zeros affect the order.
TEST(CompareTest, EqualForms) {
  const struct {
    std::string a, b;
  } cases[] = {
      {"v9.2", "9.2.0"},
      {"v9", "9.0.0"},
      {"1.0.0+a", "1.0.0+b"},
      {"1.0.0-rc.1+a", "v1.0.0-rc.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(Compare(*ParseLenient(c.a), *ParseLenient(c.b)), 0);
  }
}

}  // namespace
}  // namespace base
