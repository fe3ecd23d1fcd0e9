/*
 * Checks, from one table, which entry of a comma-separated list of required tools a skip message
 * shows to be missing. Each row gives both texts to RequiredToolSkipped and compares the name it
 * returns, empty when no entry applies.
 */
#include "support/required_tools.h"

#include <gtest/gtest.h>

#include <string>

namespace testsupport {
namespace {

// The skips the suite makes for missing programs, and others, against
// what a run requires.
TEST(RequiredToolSkippedTest, NamesTheRequiredToolASkipWentWithout) {
  const struct {
    std::string message;
    std::string required;
    // The result is the list's own entry, so a skip over zsh gives "shells". Names match whole, so
    // "kubectls" is not kubectl, and naming a tool without saying it is not installed gives "".
    std::string want;
  } cases[] = {
      {"kubectl not installed", "kubectl,man,shells", "kubectl"},
      {"kubectl is not installed", "kubectl", "kubectl"},
      {"Skipped\nkubectl not installed", " man , kubectl ", "kubectl"},
      {"kubectl not installed", "man,shells", ""},
      {"kubectl not installed", "", ""},
      {"bash or the bash-completion package is not installed", "shells", "shells"},
      {"zsh is not installed", "kubectl,shells", "shells"},
      {"fish is not installed", "shells", "shells"},
      {"fish is not installed", "fishes", ""},
      {"man not installed, manual pages not formatted", "man", "man"},
      {"no IPv6 loopback to listen on: kubectl", "kubectl", ""},
      {"the sanitizers' allocator is not the C library's", "kubectl,man,shells", ""},
      {"kubectls not installed", "kubectl", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + " / " + c.required);
    EXPECT_EQ(RequiredToolSkipped(c.message, c.required), c.want);
  }
}

}  // namespace
}  // namespace testsupport
