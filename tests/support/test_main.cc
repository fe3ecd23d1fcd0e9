// Test main shared by every test binary: libcurl is initialised once per
// process, as the program's own main does. A skip for a program the run
// requires (OBJECTSTORE_CI_REQUIRE, see support/required_tools.h) makes the
// process fail.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/required_tools.h"

namespace {

class RequiredToolGuard : public testing::EmptyTestEventListener {
 public:
  explicit RequiredToolGuard(std::string required) : required_(std::move(required)) {}

  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (!result.skipped()) return;
    const std::string tool = testsupport::RequiredToolSkipped(result.message(), required_);
    if (tool.empty()) return;
    std::fprintf(stderr, "%s:%d: %s is required here (OBJECTSTORE_CI_REQUIRE=%s), but: %s\n",
                 result.file_name() == nullptr ? "?" : result.file_name(), result.line_number(),
                 tool.c_str(), required_.c_str(), result.message());
    failed_ = true;
  }

  bool failed() const { return failed_; }

 private:
  std::string required_;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  testing::InitGoogleTest(&argc, argv);
  const char* required = std::getenv("OBJECTSTORE_CI_REQUIRE");
  RequiredToolGuard* guard = nullptr;
  if (required != nullptr && *required != '\0') {
    guard = new RequiredToolGuard(required);
    testing::UnitTest::GetInstance()->listeners().Append(guard);  // the listeners own it
  }
  int rc = RUN_ALL_TESTS();
  if (guard != nullptr && guard->failed()) rc = 1;
  curl_global_cleanup();
  return rc;
}
