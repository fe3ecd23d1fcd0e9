/*
 * Checks how results and errors travel through calls. Wrap puts context in front of an error's
 * message, Transform and Then run their function on a value and pass an error on, and an error's
 * kind must survive each of these. Parse supplies both outcomes for the first two tests.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace base {
namespace {

Result<int> Parse(const std::string& s) {
  // Only the empty string becomes an Error; std::stoi throws on text that is not a number, so
  // callers pass digits.
  if (s.empty()) return Error("empty");
  return std::stoi(s);
}

TEST(ResultTest, WrapAddsContextToErrorsOnly) {
  Result<int> bad = Parse("").Wrap("reading count");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "reading count: empty");

  Result<int> good = Parse("7").Wrap("reading count");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);

  Status failed = Status(Error("refused")).Wrap("dial");
  EXPECT_EQ(failed.error().message(), "dial: refused");
  EXPECT_TRUE(Ok().Wrap("dial").ok());
}

TEST(ResultTest, TransformAndThenChainOrStopAtFirstError) {
  // twice returns a plain value and suits Transform; positive can fail itself and suits Then.
  auto twice = [](int v) { return v * 2; };
  auto positive = [](int v) -> Result<std::string> {
    if (v <= 0) return Error("not positive");
    return std::to_string(v);
  };
  EXPECT_EQ(*Parse("21").Transform(twice), 42);
  EXPECT_EQ(Parse("").Transform(twice).error().message(), "empty");
  EXPECT_EQ(*Parse("5").Then(positive), "5");
  EXPECT_EQ(Parse("-5").Then(positive).error().message(), "not positive");
  EXPECT_EQ(Parse("").Then(positive).error().message(), "empty");
}

// Callers decide on an error's kind (retry a broken connection, fall back
// to the in-cluster configuration), however many layers wrapped it.
TEST(ErrorKindTest, EveryWayOfWrappingKeepsTheKind) {
  EXPECT_EQ(Error("plain").kind(), ErrorKind::kOther);
  EXPECT_EQ(Errorf("plain {}", 1).kind(), ErrorKind::kOther);
  const Error reset = Errorf(ErrorKind::kConnectionReset, "Get {}: reset", "\"u\"");
  EXPECT_EQ(reset.message(), "Get \"u\": reset");

  auto failing = [&reset]() -> Result<int> { return reset; };
  const std::vector<std::pair<std::string, Error>> wrapped = {
      {"Error::Wrap", reset.Wrap("a").Wrap("b")},
      {"Result::Wrap", failing().Wrap("a").error()},
      {"Status::Wrap", Status(reset).Wrap("a").error()},
      {"Transform", failing().Transform([](int v) { return v; }).error()},
      {"Then", failing().Then([](int v) -> Result<int> { return v; }).error()},
  };
  for (const auto& [how, e] : wrapped) {
    SCOPED_TRACE(how);
    EXPECT_EQ(e.kind(), ErrorKind::kConnectionReset);
  }
  // Each wrap goes in front of the earlier one, so b, added last, comes first.
  EXPECT_EQ(wrapped[0].second.message(), "b: a: Get \"u\": reset");
}

// A unique_ptr cannot be copied, so this compiles only if Wrap and Transform move the value along.
TEST(ResultTest, MoveOnlyValuesPassThrough) {
  auto make = [](bool ok) -> Result<std::unique_ptr<int>> {
    if (!ok) return Error("no value");
    return std::make_unique<int>(3);
  };
  Result<std::unique_ptr<int>> r = make(true).Wrap("making");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(**r, 3);
  EXPECT_EQ(*make(true).Transform([](std::unique_ptr<int> p) { return *p + 1; }), 4);
}

}  // namespace
}  // namespace base
