#include "http/status.h"

#include <gtest/gtest.h>

#include <string>

namespace http {
namespace {

TEST(StatusTextTest, CodeAndPhrase) {
  struct Case {
    int status;
    std::string reason;
    std::string want;
  };
  const Case cases[] = {
      {404, "Not Found", "404 Not Found"},
      {404, "", "404 Not Found"},
      {201, "", "201 Created"},
      {418, "", "418 I'm a teapot"},
      {503, "Busy", "503 Busy"},
      {299, "", "299"},
      {299, "Custom", "299 Custom"},
      {100, "", "100 Continue"},
      {511, "", "511 Network Authentication Required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(StatusText(c.status, c.reason), c.want);
  }
}

}  // namespace
}  // namespace http
