#include "component/terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace component {
namespace {

using testsupport::ScopedEnv;

TEST(ColorAllowedTest, EnvironmentThenTerminal) {
  const struct {
    const char* name;
    const char* orn_no_color;
    const char* no_color;
    const char* term;
    bool tty;
    bool want;
  } cases[] = {
      {"nothing set on a terminal", nullptr, nullptr, nullptr, true, true},
      {"nothing set, not a terminal", nullptr, nullptr, nullptr, false, false},
      {"ORN_CLI_NO_COLOR set", "1", nullptr, "xterm", true, false},
      {"ORN_CLI_NO_COLOR empty counts as unset", "", nullptr, "xterm", true, true},
      {"NO_COLOR set", nullptr, "1", "xterm", true, false},
      {"NO_COLOR any value", nullptr, "false", "xterm", true, false},
      {"NO_COLOR empty counts as unset", nullptr, "", "xterm", true, true},
      {"TERM dumb", nullptr, nullptr, "dumb", true, false},
      {"TERM DUMB", nullptr, nullptr, "DUMB", true, false},
      {"TERM Dumb", nullptr, nullptr, "Dumb", true, false},
      {"TERM dumber is not dumb", nullptr, nullptr, "dumber", true, true},
      {"TERM empty", nullptr, nullptr, "", true, true},
      {"TERM xterm redirected", nullptr, nullptr, "xterm", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ColorAllowed(c.orn_no_color, c.no_color, c.term, c.tty), c.want);
  }
}

TEST(IsTTYEnabledTest, ReadsTheEnvironmentOnEachCall) {
  {
    ScopedEnv orn("ORN_CLI_NO_COLOR", nullptr);
    ScopedEnv no("NO_COLOR", "1");
    EXPECT_FALSE(IsTTYEnabled());
  }
  {
    ScopedEnv orn("ORN_CLI_NO_COLOR", "yes");
    ScopedEnv no("NO_COLOR", nullptr);
    EXPECT_FALSE(IsTTYEnabled());
  }
  {
    ScopedEnv orn("ORN_CLI_NO_COLOR", nullptr);
    ScopedEnv no("NO_COLOR", nullptr);
    ScopedEnv term("TERM", "dumb");
    EXPECT_FALSE(IsTTYEnabled());
  }
}

TEST(StylingTest, EscapesOnlyWithStylingColorizer) {
  const struct {
    std::string got;
    std::string want;
  } cases[] = {
      {Bold("abc", Colorizer::kStyling), "\x1b[1mabc\x1b[0m"},
      {Underline("abc", Colorizer::kStyling), "\x1b[4mabc\x1b[0m"},
      {Bold("", Colorizer::kStyling), "\x1b[1m\x1b[0m"},
      {Bold("Usage:", Colorizer::kPlain), "Usage:"},
      {Underline("Usage:", Colorizer::kPlain), "Usage:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(StylingTest, ColorizerIsFixedOnce) {
  const Colorizer first = CurrentColorizer();
  ScopedEnv no("NO_COLOR", first == Colorizer::kPlain ? nullptr : "1");
  InitColorizer();
  EXPECT_EQ(CurrentColorizer(), first);
  EXPECT_EQ(Bold("x"), Bold("x", first));
}

TEST(RpadTest, PadsCodePointsNeverCuts) {
  const struct {
    std::string text;
    int padding;
    std::string want;
  } cases[] = {
      {"ab", 5, "ab   "},
      {"abcdef", 3, "abcdef"},
      {"abc", 3, "abc"},
      {"abc", 0, "abc"},
      {"ab", -5, "ab   "},
      {"", 2, "  "},
      {"\xc3\xa9t\xc3\xa9", 5, "\xc3\xa9t\xc3\xa9  "},
      {"\xe6\x97\xa5", 2, "\xe6\x97\xa5 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.padding));
    EXPECT_EQ(Rpad(c.text, c.padding), c.want);
  }
}

TEST(BeginsWithTest, BytePrefix) {
  const struct {
    std::string text;
    std::string prefix;
    bool want;
  } cases[] = {
      {"hello", "he", true}, {"he", "hello", false},   {"hello", "", true},    {"", "", true},
      {"", "a", false},      {"hello", "hello", true}, {"Hello", "he", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + "|" + c.prefix);
    EXPECT_EQ(BeginsWith(c.text, c.prefix), c.want);
  }
}

}  // namespace
}  // namespace component
