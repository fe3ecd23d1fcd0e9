// Which listed names completion may offer: only names the server could
// hold, so nothing offered reads as a flag or reaches the shell as syntax.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objectstore/instance/completion.h"

namespace {

using objectstore::instance::IsCompletableName;

TEST(InstanceNameCompletionTest, OnlyObjectNamesAreOffered) {
  const std::string longest = std::string(61, 'a') + "." + std::string(63, 'b') + "." +
                              std::string(63, 'c') + "." + std::string(63, 'd');
  ASSERT_EQ(longest.size(), 253u);
  struct Case {
    std::string name;
    bool offered;
  };
  const std::vector<Case> cases = {
      {"my-store", true},
      {"a", true},
      {"0", true},
      {"store.v2", true},
      {"a--b", true},
      {"1-2.3-4", true},
      {longest, true},
      {longest + "e", false},
      {"", false},
      {"--force", false},
      {"-h", false},
      {"-", false},
      {"store-", false},
      {".store", false},
      {"store.", false},
      {"a..b", false},
      {"a.-b", false},
      {"a-.b", false},
      {"My-Store", false},
      {"my_store", false},
      {"my store", false},
      {"a;rm", false},
      {"$(x)", false},
      {"a\nb", false},
      {std::string("a\0b", 3), false},
      {"caf\xc3\xa9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    EXPECT_EQ(IsCompletableName(c.name), c.offered);
  }
}

}  // namespace
