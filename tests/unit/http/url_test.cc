#include "http/url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/http.h"

namespace http {
namespace {

TEST(UrlTest, Parts) {
  base::Result<Url> u = ParseUrl("HTTPS://User:pw@[::1]:6443/base/path?x=1");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->host, "::1");
  EXPECT_EQ(u->HostForUrl(), "[::1]");
  EXPECT_EQ(u->port, "6443");
  EXPECT_EQ(u->path, "/base/path");
  EXPECT_EQ(u->query, "x=1");
  EXPECT_EQ(u->user, "User");
  EXPECT_EQ(u->password, "pw");
  EXPECT_EQ(MethodForError("GET"), "Get");
  EXPECT_EQ(MethodForError("DELETE"), "Delete");
  EXPECT_TRUE(IsLoopbackHost("127.8.9.1"));
  EXPECT_TRUE(IsLoopbackHost("::1"));
  EXPECT_FALSE(IsLoopbackHost("10.0.0.1"));
}

// Each text under both rules: a path segment keeps what a segment may carry
// as it is and never becomes "." or ".."; a query value keeps only the
// unreserved characters and writes a space as "+".
TEST(UrlTest, PercentEncodingByRule) {
  struct Case {
    std::string in, segment, query;
  };
  const std::vector<Case> cases = {
      {"", "", ""},
      {"A-z_0.9~", "A-z_0.9~", "A-z_0.9~"},
      {"a b", "a%20b", "a+b"},
      {"x=y&z", "x=y&z", "x%3Dy%26z"},
      {"$&+,:;=@", "$&+,:;=@", "%24%26%2B%2C%3A%3B%3D%40"},
      {"a/b?c#d", "a%2Fb%3Fc%23d", "a%2Fb%3Fc%23d"},
      {"100%", "100%25", "100%25"},
      {"\xC3\xBC", "%C3%BC", "%C3%BC"},
      {std::string("\x00\x7F\xFF", 3), "%00%7F%FF", "%00%7F%FF"},
      {".", "%2E", "."},
      {"..", "%2E%2E", ".."},
      {"...", "...", "..."},
      {"a..b", "a..b", "a..b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(PercentEncode(c.in, EncodeRule::kPathSegment), c.segment);
    EXPECT_EQ(PercentEncode(c.in, EncodeRule::kQuery), c.query);
  }
}

TEST(UrlTest, PasswordIsMasked) {
  struct Case {
    std::string in, redacted, password;
  };
  const std::vector<Case> cases = {
      {"https://u:secret@h/p", "https://u:xxxxx@h/p", "secret"},
      {"https://u@h/p", "https://u@h/p", ""},
      {"https://h/p?a=b@c", "https://h/p?a=b@c", ""},
      {"https://u:p%40ss@h:1/p", "https://u:xxxxx@h:1/p", "p%40ss"},
      {"not a url", "not a url", ""},
      // a typo in the port: does not parse, still masked
      {"http://u:Pass1234@127.0.0.1:3128x", "http://u:xxxxx@127.0.0.1:3128x", "Pass1234"},
      // libcurl reads one or three slashes as two
      {"https:/Host.Example:844s@Hoa?q=1", "https:/Host.Example:xxxxx@Hoa?q=1", "844s"},
      {"https:///u:pw@h/p", "https:///u:xxxxx@h/p", "pw"},
      {"https:u:pw@h", "https:u:pw@h", ""},
      {"1https:/u:pw@h", "1https:/u:pw@h", ""},
      {"not a url://a:b@c@d", "not a url://a:xxxxx@d", "b@c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RedactUrl(c.in), c.redacted);
    EXPECT_EQ(UrlPassword(c.in), c.password);
  }
  base::Result<Url> typo = ParseUrl("https://u:Secret99@127.0.0.1:6443x/p");
  ASSERT_FALSE(typo.ok());
  EXPECT_EQ(typo.error().message().find("Secret99"), std::string::npos) << typo.error().message();
  EXPECT_NE(typo.error().message().find("https://u:xxxxx@127.0.0.1:6443x/p"), std::string::npos);
}

}  // namespace
}  // namespace http
