/*
 * Exercises the Kubernetes REST client end to end: requests go over real TLS to a local server
 * that plays back scripted replies and records what arrived, and the tests compare that record,
 * the error texts and the waits with literal expectations. Timing tests hand the client or the
 * token bucket a fake clock, on which a sleep passes at once but still moves the time forward, so
 * waits can be checked exactly. The later tests load kubeconfig files and run small shell scripts
 * as credential plugins, with files in a temporary directory carrying evidence back from the
 * script to the test. Most tests are tables of cases, where a row's name or content is put in the
 * trace so that a failure tells which row it was.
 */
#include "kube/rest_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "kube/exec_credential.h"
#include "kube/rest_config.h"
#include "support/fake_clock.h"
#include "support/https_server.h"
#include "support/kubeconfig_files.h"
#include "support/refused_port.h"
#include "support/scoped_env.h"
#include "support/target_arch.h"

namespace kube {
namespace {

using testsupport::HttpsServer;
using testsupport::RecordedRequest;
using testsupport::Reply;
using testsupport::TempDir;

// Both parts show up in expectations: request paths carry group and version, while error texts
// name the resource as "objectstores.kesa.zorvik.com", with the group alone.
const GroupVersion kGv{"kesa.zorvik.com", "v1alpha1"};

// googletest builds a new fixture for each test, so every test starts with its own server and an
// empty request record. Only the keys and certificates are shared between tests.
class RestClientTest : public ::testing::Test {
 protected:
  // A failed ASSERT in here keeps the test body from running, so the tests can use pki_ and
  // server_ without checking them for null.
  void SetUp() override {
    std::string error;
    pki_ = testsupport::SharedTestPki(&error);
    ASSERT_NE(pki_, nullptr) << error;
    server_ = HttpsServer::Start({pki_->server_cert_pem, pki_->server_key_pem, ""}, &error);
    ASSERT_NE(server_, nullptr) << error;
  }

  // The server's own CA is put in the configuration, so its certificate is verified as in real
  // use. Neither a clock, nor rates, nor a user agent is set, which leaves the client's defaults
  // in force unless a test overrides them.
  RestConfig Config(const std::string& path_prefix = "") const {
    RestConfig rc;
    rc.host = server_->url() + path_prefix;
    rc.tls.ca_pem = pki_->ca_pem;
    rc.bearer_token = "tok-123";
    return rc;
  }

  // EXPECT is used because ASSERT returns without a value and so compiles only in functions
  // returning void. The result is moved out, so the caller owns the client.
  RestClient Client(const RestConfig& rc) const {
    base::Result<RestClient> c = RestClient::New(rc, "/apis", kGv);
    EXPECT_TRUE(c.ok()) << c.error().message();
    return std::move(c).value();
  }

  // Borrowed from the shared test PKI and not freed here.
  const testsupport::TestPki* pki_ = nullptr;
  // Owned by the fixture. A test may put a new server in its place, but must then read the URL
  // again for its configuration.
  std::unique_ptr<HttpsServer> server_;
};

// Checks how a RestRequest turns into a method, path, query, body and headers. One client serves
// all the rows; its limiter lets ten requests out at once by default, and the nine rows stay
// within that.
TEST_F(RestClientTest, RequestForms) {
  struct Case {
    std::string name;
    RestRequest request;
    // The empty defaults let a row leave out what it expects to be absent, so a row without
    // want_query also checks that no query was sent.
    std::string want_method{};
    std::string want_path{};
    std::string want_query{};
    std::string want_body{};
    std::string want_content_type{};  // "" = header absent
    int reply_status = 200;           // every 2xx up to 206 is a success
  };
  const std::string R = "/prefix/apis/kesa.zorvik.com/v1alpha1/objectstores";
  // Query values are form-encoded: "a=b,c in (x y)" goes out as "a%3Db%2Cc+in+%28x+y%29", with a
  // space as "+". Parameters are sorted by key, not sent as given: watch then resourceVersion
  // becomes "resourceVersion=7&watch=true". A body without a content type of its own is sent as
  // application/json, while the patch row names its type and keeps it.
  const std::vector<Case> cases = {
      {.name = "get",
       .request = {.verb = "GET", .resource = "objectstores", .name = "my-store"},
       .want_method = "GET",
       .want_path = R + "/my-store"},
      {.name = "list",
       .request = {.verb = "GET", .resource = "objectstores"},
       .want_method = "GET",
       .want_path = R},
      {.name = "get answered 206",
       .request = {.verb = "GET", .resource = "objectstores", .name = "my-store"},
       .want_method = "GET",
       .want_path = R + "/my-store",
       .reply_status = 206},
      {.name = "list with options in order",
       .request = {.verb = "GET",
                   .resource = "objectstores",
                   .params = {{"labelSelector", "a=b,c in (x y)"}, {"limit", "5"}}},
       .want_method = "GET",
       .want_path = R,
       .want_query = "labelSelector=a%3Db%2Cc+in+%28x+y%29&limit=5"},
      {.name = "query sorted by key",
       .request = {.verb = "GET",
                   .resource = "objectstores",
                   .params = {{"watch", "true"}, {"resourceVersion", "7"}}},
       .want_method = "GET",
       .want_path = R,
       .want_query = "resourceVersion=7&watch=true"},
      {.name = "create",
       .request = {.verb = "POST",
                   .resource = "objectstores",
                   .body = std::string("{\"kind\":\"ObjectStore\"}\n")},
       .want_method = "POST",
       .want_path = R,
       .want_body = "{\"kind\":\"ObjectStore\"}\n",
       .want_content_type = "application/json"},
      {.name = "patch",
       .request = {.verb = "PATCH",
                   .resource = "objectstores",
                   .name = "s1",
                   .body = std::string("{\"spec\":{}}"),
                   .content_type = "application/merge-patch+json"},
       .want_method = "PATCH",
       .want_path = R + "/s1",
       .want_body = "{\"spec\":{}}",
       .want_content_type = "application/merge-patch+json"},
      {.name = "update status",
       .request = {.verb = "PUT",
                   .resource = "objectstores",
                   .name = "s1",
                   .subresources = {"status"},
                   .body = std::string("{}\n")},
       .want_method = "PUT",
       .want_path = R + "/s1/status",
       .want_body = "{}\n",
       .want_content_type = "application/json"},
      {.name = "delete with body",
       .request = {.verb = "DELETE",
                   .resource = "objectstores",
                   .name = "s1",
                   .body = std::string("{}\n")},
       .want_method = "DELETE",
       .want_path = R + "/s1",
       .want_body = "{}\n",
       .want_content_type = "application/json"},
  };
  // The prefix ends in a slash and the API root "/apis" starts with one; the expected
  // "/prefix/apis/..." shows that the join leaves a single slash.
  RestClient client = Client(Config("/prefix/"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->Script(
        {Reply{.status = c.reply_status, .body = "{}", .content_type = "application/json"}});
    base::Result<RestResponse> resp = client.Do(c.request);
    ASSERT_TRUE(resp.ok()) << resp.error().message();
    EXPECT_EQ(resp->status, c.reply_status);
    EXPECT_EQ(resp->body, "{}");
    // The record grows over the whole loop, so the last entry is the one that belongs to this row.
    const RecordedRequest got = server_->requests().back();
    EXPECT_EQ(got.method, c.want_method);
    EXPECT_EQ(got.path, c.want_path);
    EXPECT_EQ(got.query, c.want_query);
    EXPECT_EQ(got.body, c.want_body);
    EXPECT_EQ(got.Header("Content-Type"), c.want_content_type);
    // An absent header reads as an empty string, so the comparison above can't tell a missing
    // Content-Type from an empty one. This line can.
    EXPECT_EQ(got.HasHeader("Content-Type"), !c.want_content_type.empty());
    EXPECT_EQ(got.Header("Accept"), "application/json, */*");
    // This is the default, as Config() sets no user agent. The architecture depends on the build
    // target and so comes from the test support; the rest, "$Format" included, is compared
    // literally.
    EXPECT_EQ(got.Header("User-Agent"), std::string("test_kube/v0.0.0 (linux/") +
                                            testsupport::kTargetArch + ") kubernetes/$Format");
    EXPECT_EQ(got.Header("Authorization"), "Bearer tok-123");
  }
}

TEST_F(RestClientTest, ConfiguredUserAgentAndBasicAuth) {
  RestConfig rc = Config();
  // Config() fills in a bearer token. It is emptied so that the user name and password are the
  // only credentials left to send.
  rc.bearer_token.clear();
  rc.username = "ann";
  rc.password = "pw";
  rc.user_agent = "objectstore/v1";
  server_->Script({Reply{.status = 200, .body = "{}", .content_type = "application/json"}});
  ASSERT_TRUE(Client(rc).Do({"GET", "objectstores"}).ok());
  EXPECT_EQ(server_->requests().back().Header("User-Agent"), "objectstore/v1");
  // The value is the base64 form of "ann:pw": "ann" gives "YW5u" and ":pw" gives "OnB3".
  EXPECT_EQ(server_->requests().back().Header("Authorization"), "Basic YW5uOnB3");
}

// Names that would change the path must be refused by the client itself. An empty name is an error
// and is not taken for a missing one, which would turn a get of one object into a list.
TEST_F(RestClientTest, BadNamesFailBeforeAnyRequest) {
  struct Case {
    std::string name;
    std::string error;
  };
  RestClient client = Client(Config());
  // "." and ".." are refused only as whole names, while "/" and "%" are looked for inside the
  // name. The last row shows that all the reasons are collected, and in a fixed order: "%/"
  // reports the slash first though the percent sign comes first in the name.
  for (const Case& c : std::vector<Case>{
           {"", "resource name may not be empty"},
           {".", "invalid resource name \".\": [may not be '.']"},
           {"..", "invalid resource name \"..\": [may not be '..']"},
           {"a/b", "invalid resource name \"a/b\": [may not contain '/']"},
           {"a%b", "invalid resource name \"a%b\": [may not contain '%']"},
           {"%/", "invalid resource name \"%/\": [may not contain '/' may not contain '%']"},
       }) {
    SCOPED_TRACE(c.name);
    base::Result<RestResponse> resp = client.Do({"GET", "objectstores", c.name});
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(resp.error().message(), c.error);
  }
  // Checked once after the loop, it covers every row: none of the bad names reached the server.
  EXPECT_TRUE(server_->requests().empty());
}

// Fixes the error text for each kind of failing reply. Callers and users see these strings, so a
// change of wording in the client has to be matched here.
TEST_F(RestClientTest, ErrorsByReply) {
  struct Case {
    int status;
    std::string content_type;
    std::string body;
    // Without a value the request is a list, and the suffix of the error then ends after the
    // resource, with no object name.
    std::optional<std::string> name;
    std::string error;
  };
  // The suffix gives the verb in lower case, then resource and group, then the object's name. It
  // is added to texts the client makes itself or takes from a plain body, but not to the message
  // of a Status object.
  const std::string suffix = " (get objectstores.kesa.zorvik.com my-store)";
  const std::vector<Case> cases = {
      {404, "application/json",
       R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure","message":"objectstores \"my-store\" not found","reason":"NotFound","code":404})",
       "my-store", "objectstores \"my-store\" not found"},
      {200, "application/json", R"({"kind":"Status","status":"Failure","message":"odd"})",
       "my-store", "odd"},
      {404, "application/json",
       R"({"kind":"St\u0061tus","status":"\u0046ailure","message":"escaped \u0041"})", "my-store",
       "escaped A"},
      {400, "text/plain", "", "my-store",
       "the server rejected our request for an unknown reason" + suffix},
      {401, "text/plain", "", "my-store",
       "the server has asked for the client to provide credentials" + suffix},
      {403, "text/plain", "  you may not  \n", "my-store", "you may not" + suffix},
      {403, "application/json", "{\"x\":1}", "my-store", "unknown" + suffix},
      {404, "text/plain", "", "my-store",
       "the server could not find the requested resource" + suffix},
      {404, "text/plain", "", std::nullopt,
       "the server could not find the requested resource (get objectstores.kesa.zorvik.com)"},
      {405, "", "", "my-store",
       "the server does not allow this method on the requested resource" + suffix},
      {409, "", "", "my-store", "the server reported a conflict" + suffix},
      {422, "", "", "my-store",
       "the server rejected our request due to an error in our request" + suffix},
      {429, "", "", "my-store",
       "the server has received too many requests and has asked us to try again later" + suffix},
      {500, "text/plain", "boom \"x\"\n", "my-store",
       "an error on the server (\"boom \\\"x\\\"\") has prevented the request from succeeding" +
           suffix},
      {502, "application/json", "{}", "my-store",
       "an error on the server (\"unknown\") has prevented the request from succeeding" + suffix},
      {503, "", "", "my-store", "the server is currently unable to handle the request" + suffix},
      {504, "", "", "my-store",
       "the server was unable to return a response in the time allotted, but may still be "
       "processing "
       "the request" +
           suffix},
      {207, "", "", "my-store",
       "the server responded with the status code 207 but did not return more information" +
           suffix},
      {418, "", "", "my-store",
       "the server responded with the status code 418 but did not return more information" +
           suffix},
  };
  RestClient client = Client(Config());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    // The 429 and 503 rows carry no Retry-After header, so the client doesn't retry them and one
    // reply per row is enough.
    server_->Script({Reply{.status = c.status, .body = c.body, .content_type = c.content_type}});
    // The optional name is passed on as it is, so the row without a value really sends a list
    // request.
    base::Result<RestResponse> resp = client.Do({"GET", "objectstores", c.name});
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(resp.error().message(), c.error);
  }
}

// Takes a success body and keeps nothing.
class DiscardingReader : public BodyReader {
 public:
  // As nothing that was read is kept or handed on, there is nothing to undo when a reply is
  // dropped and the request is sent again.
  void Reset() override {}
  bool Read(std::string_view) override { return true; }
  bool Committed() const override { return false; }
};

// Counts the requests that reach the server to find out which replies are retried, how often, and
// when the client gives up. GET rows run twice, once through Do and once through DoStreaming, so
// that both follow the same rules.
TEST_F(RestClientTest, Retries) {
  struct Case {
    std::string name;
    std::string verb;
    std::vector<Reply> script;
    // Counts the first try as well, so it is one more than the retries: three retries make four
    // requests.
    size_t want_requests;
    std::string want_error;  // "" = success
    // The default is the client's own limit, and the row that expects 11 requests pins that limit
    // to ten.
    int max_retries = RestClient::kMaxRetries;
    std::chrono::milliseconds timeout{0};  // of the request; 0: none
  };
  const Reply ok{.status = 200, .body = "{}", .content_type = "application/json"};
  // A wait of zero seconds still counts as a hint to retry, so these replies are repeated without
  // costing time on the clock.
  const Reply busy{503, "", "text/plain", {{"Retry-After", "0"}}, {}};
  const Reply limited{429, "", "text/plain", {{"Retry-After", "0"}}, {}};
  // A server error without Retry-After is final. The empty body also shows in the error text, as
  // an empty pair of quotation marks.
  const Reply no_hint{.status = 500, .body = "", .content_type = "text/plain"};
  // HTTP allows a date in this header too, but the client reads only a number of seconds, so this
  // reply is treated like one without a hint.
  const Reply date_hint{
      503, "", "text/plain", {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}}, {}};
  // Carries the same hint as the retried replies, to show that the header alone isn't enough: the
  // status must allow a retry too.
  const Reply conflict{409, "", "text/plain", {{"Retry-After", "0"}}, {}};
  const Reply busy_1s{503, "", "text/plain", {{"Retry-After", "1"}}, {}};
  const std::string unavailable =
      "the server is currently unable to handle the request (get objectstores.kesa.zorvik.com)";
  // When a script runs out, its last reply is repeated, so a row with only "busy" keeps failing
  // until the client stops. Where the retries end early, the error is that of the last reply
  // received, not a text about retries or time-outs.
  const std::vector<Case> cases = {
      {"429 then success", "GET", {limited, limited, ok}, 3, ""},
      {"POST retried too", "POST", {busy, ok}, 2, ""},
      {"500 without Retry-After",
       "GET",
       {no_hint, ok},
       1,
       "an error on the server (\"\") has prevented the request from succeeding (get "
       "objectstores.kesa.zorvik.com)"},
      {"Retry-After that is not seconds", "GET", {date_hint, ok}, 1, unavailable},
      {"4xx never retried",
       "GET",
       {conflict, ok},
       1,
       "the server reported a conflict (get objectstores.kesa.zorvik.com)"},
      {"gives up after ten retries", "GET", {busy}, 11, unavailable},
      {"as many retries as configured", "GET", {busy}, 4, unavailable, 3},
      {"retries switched off",
       "GET",
       {limited, ok},
       1,
       "the server has received too many requests and has asked us to try again later (get "
       "objectstores.kesa.zorvik.com)",
       0},
      // The request's time-out covers the waits: at 0 s and 1 s a wait of
      // 1 s ends before 2.5 s, at 2 s it would not, and the last reply
      // stands.
      {"time-out ends the retries",
       "GET",
       {busy_1s},
       3,
       unavailable,
       RestClient::kMaxRetries,
       std::chrono::milliseconds(2500)},
      {"time-out ends the retries of a write",
       "POST",
       {busy_1s},
       3,
       "the server is currently unable to handle the request (post objectstores.kesa.zorvik.com)",
       RestClient::kMaxRetries,
       std::chrono::milliseconds(2500)},
      {"retries within the time-out",
       "GET",
       {busy_1s, busy_1s, ok},
       3,
       "",
       RestClient::kMaxRetries,
       std::chrono::milliseconds(2500)},
  };
  RestConfig rc = Config();
  // The rates are set far above what a row needs, so the limiter adds no waits of its own that
  // would eat into the 2.5 s time-outs.
  rc.qps = 1000;
  rc.burst = 1000;
  for (const Case& c : cases) {
    for (bool streaming : {false, true}) {
      // Streaming is exercised for reads only.
      if (streaming && c.verb != "GET") continue;
      SCOPED_TRACE(c.name + (streaming ? ", streamed" : ""));
      auto server_error = std::string();
      // Each run gets a new server, so its record holds the requests of this run alone and the
      // count below needs no offset.
      server_ =
          HttpsServer::Start({pki_->server_cert_pem, pki_->server_key_pem, ""}, &server_error);
      ASSERT_NE(server_, nullptr) << server_error;
      // The new server has a URL of its own, so the shared configuration must follow it before a
      // client is made.
      rc.host = server_->url();
      rc.max_retries = c.max_retries;
      // The waits a server asks for pass at once, and count against the
      // time-out all the same.
      rc.clock = std::make_shared<testsupport::FakeClock>();
      server_->Script(c.script);
      RestRequest req{c.verb, "objectstores"};
      req.timeout = c.timeout;
      if (c.verb == "POST") req.body = "{}";
      // Both ways of sending end in this one status, so the checks below are the same for streamed
      // and plain requests.
      base::Status st = base::Ok();
      if (streaming) {
        DiscardingReader reader;
        st = Client(rc).DoStreaming(req, reader);
      } else if (base::Result<RestResponse> resp = Client(rc).Do(req); !resp.ok()) {
        st = resp.error();
      }
      EXPECT_EQ(server_->requests().size(), c.want_requests);
      if (c.want_error.empty()) {
        EXPECT_TRUE(st.ok()) << st.error().message();
      } else {
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().message(), c.want_error);
      }
    }
  }
}

// Checks the length and order of the waits. The retry tests above only count requests and would
// pass even if a wait had the wrong length.
TEST_F(RestClientTest, RetryAfterIsWaited) {
  server_->Script(
      {Reply{.status = 429, .content_type = "text/plain", .headers = {{"Retry-After", "3"}}},
       Reply{.status = 503, .content_type = "text/plain", .headers = {{"Retry-After", "1"}}},
       Reply{.status = 200, .body = "{}", .content_type = "application/json"}});
  // Kept in a variable, not only in the configuration, because the sleeps it recorded are read
  // after the request.
  auto clock = std::make_shared<testsupport::FakeClock>();
  RestConfig rc = Config();
  rc.clock = clock;
  ASSERT_TRUE(Client(rc).Do({"GET", "objectstores"}).ok());
  EXPECT_EQ(server_->requests().size(), 3u);
  // The default bucket (10 tokens) has enough for three requests: the only
  // waits are the ones the server asked for.
  EXPECT_EQ(clock->sleeps(),
            (std::vector<base::Clock::Duration>{std::chrono::seconds(3), std::chrono::seconds(1)}));
}

// Tests the rule apart from any client or server. A result without a value means "do not retry",
// which differs from zero seconds, "retry at once".
TEST(RetryAfterWaitTest, ServerChosenWaitIsCapped) {
  struct Case {
    std::string name;
    int status;
    std::string retry_after;  // "" = no header
    std::optional<std::chrono::seconds> want;
  };
  // The bound shortens a long wait but doesn't refuse it: 61 and 999999 both give 60 s. A number
  // of seven digits is not read at all, so 9999999 gives no retry instead of a capped one. For 409
  // and 200 the header is ignored, although its 5 seconds could be read.
  const std::vector<Case> cases = {
      {"seconds as given", 503, "5", std::chrono::seconds(5)},
      {"zero", 429, "0", std::chrono::seconds(0)},
      {"just at the bound", 503, "60", std::chrono::seconds(60)},
      {"past the bound", 503, "61", kMaxRetryAfterWait},
      {"eleven days", 429, "999999", kMaxRetryAfterWait},
      {"too many digits to read", 503, "9999999", std::nullopt},
      {"a date", 503, "Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"no header", 503, "", std::nullopt},
      {"4xx other than 429", 409, "5", std::nullopt},
      {"success", 200, "5", std::nullopt},
  };
  // The rows for 60 and 61 only test the edge while the bound is 60 s. If the constant changes,
  // this fails first and points to the rows to adjust.
  EXPECT_EQ(kMaxRetryAfterWait, std::chrono::seconds(60));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http::Response r;
    r.status = c.status;
    if (!c.retry_after.empty()) r.headers.Add("Retry-After", c.retry_after);
    EXPECT_EQ(RetryAfterWait(r), c.want);
  }
}

// Follows one limiter through its burst, its steady rate and a request that can't wait long
// enough. The parts build on each other, as each starts with the tokens the one before left.
TEST_F(RestClientTest, RateLimiter) {
  // A single scripted reply is enough, since the last one is repeated for all the requests that
  // follow.
  server_->Script({Reply{.status = 200, .body = "{}", .content_type = "application/json"}});
  auto clock = std::make_shared<testsupport::FakeClock>();
  RestConfig rc = Config();
  rc.qps = 5;
  rc.burst = 2;
  // On the fake clock no time passes while the requests run, so no tokens trickle in between them
  // and each wait has its full length.
  rc.clock = clock;
  RestClient client = Client(rc);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(client.Do({"GET", "objectstores"}).ok());
  EXPECT_TRUE(clock->sleeps().empty());  // the burst goes out at once
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.Do({"GET", "objectstores"}).ok());
  // Then one token per 200 ms at five per second.
  std::vector<base::Clock::Duration> sleeps = clock->sleeps();
  ASSERT_EQ(sleeps.size(), 3u);
  for (base::Clock::Duration d : sleeps) {
    const double ms = std::chrono::duration<double, std::milli>(d).count();
    // A small tolerance is allowed because the waits are compared as floating-point milliseconds
    // and may carry rounding from the rate.
    EXPECT_NEAR(ms, 200.0, 0.01);
  }
  EXPECT_EQ(server_->requests().size(), 5u);
  // A turn that would come after the request's time-out is not waited for.
  RestRequest bounded{"GET", "objectstores"};
  // The bucket is empty again, so the next token is due in 200 ms, which is past 150 ms. The
  // client can tell at once and fails without sleeping.
  bounded.timeout = std::chrono::milliseconds(150);
  base::Result<RestResponse> late = client.Do(bounded);
  ASSERT_FALSE(late.ok());
  // Callers see the same error kind as for a time-out, although nothing was sent and no time went
  // by.
  EXPECT_EQ(late.error().kind(), base::ErrorKind::kTimeout);
  EXPECT_EQ(late.error().message(),
            "Get \"" + server_->url() +
                "/apis/kesa.zorvik.com/v1alpha1/objectstores\": the client rate limiter would "
                "hold the request past its time-out");
  // Both counts are unchanged from before the bounded request: it neither slept nor reached the
  // server.
  EXPECT_EQ(clock->sleeps().size(), 3u);
  EXPECT_EQ(server_->requests().size(), 5u);
}

TEST(TokenBucketTest, StartsFullAndRefills) {
  auto clock = std::make_shared<testsupport::FakeClock>();
  // Five tokens per second with room for ten. The bucket begins full, so ten calls succeed with no
  // time passing.
  TokenBucket bucket(5, 10, clock);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(bucket.TryAccept()) << i;
  EXPECT_FALSE(bucket.TryAccept());
  // Stops one millisecond short of the 200 ms a token takes. The failed call after it must not
  // reset the progress, or the single millisecond that follows would not complete the token.
  clock->Advance(std::chrono::milliseconds(199));
  EXPECT_FALSE(bucket.TryAccept());
  clock->Advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(bucket.TryAccept());  // one token per 200 ms
  EXPECT_FALSE(bucket.TryAccept());
  // A long pause refills no more than the burst.
  clock->Advance(std::chrono::hours(1));
  // An hour at five per second would be 18000 tokens. Exactly ten are there, as the burst is also
  // the most the bucket can hold.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(bucket.TryAccept()) << i;
  EXPECT_FALSE(bucket.TryAccept());
  // TryAccept answers at once in either case; only Wait sleeps.
  EXPECT_TRUE(clock->sleeps().empty());
}

TEST(TokenBucketTest, WaitersQueueForTheNextTokens) {
  auto clock = std::make_shared<testsupport::FakeClock>();
  // Two tokens per second and room for one, so any call after the first has to wait half a second.
  TokenBucket bucket(2, 1, clock);
  bucket.Wait();  // the one token of the burst
  bucket.Wait();  // 500 ms for the next
  bucket.Wait();  // and 500 ms more
  std::vector<base::Clock::Duration> sleeps = clock->sleeps();
  ASSERT_EQ(sleeps.size(), 2u);
  for (base::Clock::Duration d : sleeps) {
    const double ms = std::chrono::duration<double, std::milli>(d).count();
    EXPECT_NEAR(ms, 500.0, 0.01);
  }
  // Each wait ends just as its token arrives, and that token is spent on the waiter, so nothing is
  // left over.
  EXPECT_FALSE(bucket.TryAccept());
}

TEST(TokenBucketTest, WaitWithDeadline) {
  auto clock = std::make_shared<testsupport::FakeClock>();
  TokenBucket bucket(2, 1, clock);
  // A deadline equal to the present moment is met when a token is there, so the bound is
  // inclusive.
  EXPECT_TRUE(bucket.Wait(clock->Now()));  // the burst's token is due now
  // The next is due in 500 ms: not before a deadline in 499 ms, and then
  // nothing is taken; in time for one in 500 ms.
  EXPECT_FALSE(bucket.Wait(clock->Now() + std::chrono::milliseconds(499)));
  EXPECT_TRUE(clock->sleeps().empty());
  // Also shows that the refused call reserved nothing: had it taken its place in the queue, this
  // token would be due in 1000 ms and the deadline of 500 ms would be missed.
  EXPECT_TRUE(bucket.Wait(clock->Now() + std::chrono::milliseconds(500)));
  ASSERT_EQ(clock->sleeps().size(), 1u);
  const double ms = std::chrono::duration<double, std::milli>(clock->sleeps()[0]).count();
  EXPECT_NEAR(ms, 500.0, 0.01);
  EXPECT_FALSE(bucket.TryAccept());
}

// Checks how rate and burst are validated and defaulted when the client is made. The burst must be
// positive once a rate is given, while zero for both selects 5 per second with a burst of 10.
TEST(RestClientConfigTest, RateSettings) {
  struct Case {
    double qps;
    int burst;
    std::string error;
    // Rows that expect an error never get as far as these two, so their zeros there mean nothing.
    double want_qps;
    int want_burst;
  };
  for (const Case& c : std::vector<Case>{
           {10, 0,
            "burst is required to be greater than 0 when RateLimiter is not set and QPS is set to "
            "greater than 0",
            0, 0},
           {10, -1,
            "burst is required to be greater than 0 when RateLimiter is not set and QPS is set to "
            "greater than 0",
            0, 0},
           {0, 0, "", 5, 10},
           {20, 30, "", 20, 30},
       }) {
    SCOPED_TRACE(std::to_string(c.qps) + "/" + std::to_string(c.burst));
    RestConfig rc;
    // No server is started in this test, so making a client has to succeed without reaching its
    // host.
    rc.host = "https://127.0.0.1:1";
    rc.qps = c.qps;
    rc.burst = c.burst;
    base::Result<RestClient> client = RestClient::New(rc, "/apis", kGv);
    if (!c.error.empty()) {
      ASSERT_FALSE(client.ok());
      EXPECT_EQ(client.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(client.ok()) << client.error().message();
    EXPECT_EQ(client->rate_limiter()->qps(), c.want_qps);
    EXPECT_EQ(client->rate_limiter()->burst(), c.want_burst);
  }
}

// Clients built from one configuration with a limiter draw on the same
// tokens: the second client's request waits for the token the first took.
TEST_F(RestClientTest, SharedLimiterIsUsed) {
  server_->Script({Reply{.status = 200, .body = "{}", .content_type = "application/json"}});
  auto clock = std::make_shared<testsupport::FakeClock>();
  RestConfig rc = Config();
  // The limiter brings its own clock, and the configuration's clock stays unset, so the sleep has
  // to be looked for on the limiter's clock. Both clients get the same bucket because the
  // configuration holds a shared pointer to it.
  rc.rate_limiter = std::make_shared<TokenBucket>(1, 1, clock);
  RestClient first = Client(rc);
  RestClient second = Client(rc);
  ASSERT_TRUE(first.Do({"GET", "objectstores"}).ok());
  EXPECT_TRUE(clock->sleeps().empty());
  ASSERT_TRUE(second.Do({"GET", "objectstores"}).ok());
  // At one token per second and a burst of one, the second client waits a full second. With
  // separate buckets there would be no sleep at all.
  EXPECT_EQ(clock->sleeps(), std::vector<base::Clock::Duration>{std::chrono::seconds(1)});
  EXPECT_EQ(server_->requests().size(), 2u);
}

TEST_F(RestClientTest, RefusedConnectionIsNotRetried) {
  testsupport::RefusedPort refused;
  ASSERT_TRUE(refused.ok()) << refused.error();
  const int port = refused.port();
  auto clock = std::make_shared<testsupport::FakeClock>();
  RestConfig rc = Config();
  // Replaces the address of the fixture's server, which is running but plays no part in this test.
  rc.host = "https://127.0.0.1:" + std::to_string(port);
  rc.clock = clock;
  base::Result<RestResponse> resp = Client(rc).Do({"GET", "objectstores", "x"});
  ASSERT_FALSE(resp.ok());
  EXPECT_TRUE(clock->sleeps().empty());  // no pause before a retry: none was made
  // rfind with position 0 can only match at the start, so this is a test for a prefix. Whatever
  // the transport adds after "Couldn't connect to server" is left open.
  EXPECT_EQ(resp.error().message().rfind(
                "Get \"https://127.0.0.1:" + std::to_string(port) +
                    "/apis/kesa.zorvik.com/v1alpha1/objectstores/x\": Couldn't connect to server",
                0),
            0u)
      << resp.error().message();
}

// Covers the splitting of a stream into events, and then a watch that is refused before any event.
TEST_F(RestClientTest, WatchHandsOverEvents) {
  // The pieces are cut without regard to the events: "MODIFIED" is split over two of them, so the
  // client must keep the rest of a line until more arrives. The blank line after it yields no
  // event, and the last event counts although the stream ends without a newline.
  server_->Script({Reply{.status = 200,
                         .chunks = {"{\"type\":\"ADDED\",\"object\":{\"a\":1}}\n{\"type\":\"MOD",
                                    "IFIED\",\"object\":{}}\n\n", "{\"type\":\"DELETED\"}"}}});
  std::vector<std::string> types;
  base::Status st = Client(Config()).Watch(
      {.verb = "GET", .resource = "objectstores", .params = {{"watch", "true"}}},
      [&](const base::Json& e) {
        types.push_back(e.Find("type")->text());
        return true;
      });
  // The server closing the stream is a normal end of the watch, not an error.
  ASSERT_TRUE(st.ok()) << st.error().message();
  EXPECT_EQ(types, (std::vector<std::string>{"ADDED", "MODIFIED", "DELETED"}));
  EXPECT_EQ(server_->requests().back().query, "watch=true");

  // A refused watch gives the same text as a plain request: the body, then the suffix with verb
  // and resource.
  server_->Script({Reply{.status = 403, .body = "forbidden here", .content_type = "text/plain"}});
  st = Client(Config()).Watch({"GET", "objectstores"}, [](const base::Json&) { return true; });
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "forbidden here (get objectstores.kesa.zorvik.com)");
}

// The whole road: kubeconfig file -> RestConfig -> transport -> server.
TEST_F(RestClientTest, KubeconfigTrustAndCredentials) {
  auto named = HttpsServer::Start({pki_->named_cert_pem, pki_->named_key_pem, ""}, nullptr);
  std::string error;
  // The third setting, empty for the other servers, makes this one ask for client certificates
  // issued by the test CA.
  auto mutual =
      HttpsServer::Start({pki_->server_cert_pem, pki_->server_key_pem, pki_->ca_pem}, &error);
  ASSERT_NE(named, nullptr);
  ASSERT_NE(mutual, nullptr) << error;
  TempDir dir;
  dir.Write("ca.pem", pki_->ca_pem);
  // The newline at the end, usual in such files, must not reach the header: the expected value is
  // "Bearer file-token".
  dir.Write("token", "file-token\n");
  dir.Write("client.pem", pki_->client_cert_pem);
  dir.Write("client-key.pem", pki_->client_key_pem);
  // The script leaves two files beside itself, found through $0: the request it was given in
  // KUBERNETES_EXEC_INFO and the PLUGIN_GREETING entries of its environment. It reads the latter
  // from /proc, which holds the environment as it was at the start, with NUL between entries, so a
  // doubled variable would show as two lines.
  dir.Write(
      "plugin.sh",
      "#!/bin/sh\nprintf '%s' \"$KUBERNETES_EXEC_INFO\" > \"$(dirname \"$0\")/exec-info\"\n"
      // Every PLUGIN_GREETING the plugin was started with, not only the
      // one the shell keeps.
      "tr '\\0' '\\n' < /proc/$$/environ | grep '^PLUGIN_GREETING=' > \"$(dirname "
      "\"$0\")/exec-env\"\n"
      "printf '{\"apiVersion\":\"client.authentication.k8s.io/v1\",\"kind\":\"ExecCredential\","
      "\"status\":{\"token\":\"exec-token\"}}'\n",
      0755);
  // A command named without a slash is found on PATH, never beside the
  // kubeconfig, though a program of that name is there too.
  const std::string answer =
      "printf '{\"apiVersion\":\"client.authentication.k8s.io/v1\",\"kind\":\"ExecCredential\","
      "\"status\":{\"token\":\"%s\"}}' ";
  dir.Write("named-plugin", "#!/bin/sh\n" + answer + "beside-token\n", 0755);
  // The two programs differ only in the token they print, so the Authorization header tells which
  // one was run.
  dir.Write("bin/named-plugin", "#!/bin/sh\n" + answer + "path-token\n", 0755);
  // PATH may be unset, in which case the usual system directories are put after the test's own,
  // since the scripts need tools such as dirname, tr and grep.
  const char* path = std::getenv("PATH");
  // The plugin's entry replaces the one it would inherit.
  testsupport::ScopedEnv env(
      {{"PATH", dir.path() + "/bin:" + (path == nullptr ? "/usr/bin:/bin" : path)},
       {"PLUGIN_GREETING", "from-parent"}});
  using Fields = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string name;
    HttpsServer* server;
    Fields cluster;
    Fields user;
    std::string want_error;  // "" = success
    std::string want_authorization;
  };
  // Paths in these rows are relative and must be resolved against the directory of the kubeconfig.
  // The tls-server-name row gives the name to expect in the certificate, which is not the host in
  // the URL. The client certificate row expects no Authorization header, as that certificate is
  // the whole credential.
  const std::vector<Case> cases = {
      {"CA file and token file",
       server_.get(),
       {{"certificate-authority", "ca.pem"}},
       {{"tokenFile", "token"}},
       "",
       "Bearer file-token"},
      {"CA data",
       server_.get(),
       {{"certificate-authority-data", base::EncodeBase64(pki_->ca_pem)}},
       {{"token", "t1"}},
       "",
       "Bearer t1"},
      {"insecure",
       server_.get(),
       {{"insecure-skip-tls-verify", "true"}},
       {{"token", "t2"}},
       "",
       "Bearer t2"},
      {"tls-server-name",
       named.get(),
       {{"certificate-authority", "ca.pem"}, {"tls-server-name", "eas.internal"}},
       {{"token", "t3"}},
       "",
       "Bearer t3"},
      {"client certificate",
       mutual.get(),
       {{"certificate-authority", "ca.pem"}},
       {{"client-certificate", "client.pem"}, {"client-key", "client-key.pem"}},
       "",
       ""},
      {"exec plugin",
       server_.get(),
       {{"certificate-authority", "ca.pem"}},
       {{"exec",
         "{apiVersion: client.authentication.k8s.io/v1, command: ./plugin.sh, interactiveMode: "
         "Never, "
         "env: [{name: PLUGIN_GREETING, value: hello}]}"}},
       "",
       "Bearer exec-token"},
      {"exec plugin named without a slash",
       server_.get(),
       {{"certificate-authority", "ca.pem"}},
       {{"exec",
         "{apiVersion: client.authentication.k8s.io/v1, command: named-plugin, interactiveMode: "
         "Never}"}},
       "",
       "Bearer path-token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.server->Script({Reply{.status = 200, .body = "{}", .content_type = "application/json"}});
    testsupport::KubeconfigBuilder config("'" + c.server->url() + "'");
    for (const auto& [k, v] : c.cluster) config.ClusterField(k, v);
    for (const auto& [k, v] : c.user) config.UserField(k, v);
    // Each row overwrites the same file. It lies in the directory of the certificates, token and
    // scripts, which is what makes the relative paths work.
    std::string path = dir.Write("config", config.Yaml());
    base::Result<RestConfig> rc = LoadRestConfigFromFile(path);
    ASSERT_TRUE(rc.ok()) << rc.error().message();
    base::Result<RestClient> client = RestClient::New(*rc, "/apis", kGv);
    ASSERT_TRUE(client.ok()) << client.error().message();
    base::Result<RestResponse> resp = client->Do({"GET", "objectstores", "s"});
    ASSERT_TRUE(resp.ok()) << resp.error().message();
    const RecordedRequest got = c.server->requests().back();
    EXPECT_EQ(got.Header("Authorization"), c.want_authorization);
    EXPECT_EQ(got.path, "/apis/kesa.zorvik.com/v1alpha1/objectstores/s");
  }
  // Written by the plugin during the loop, so it can only be read once the exec row has run.
  std::FILE* f = std::fopen((dir.path() + "/exec-info").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[512] = {0};
  // Reads one byte less than the buffer holds, so the zero it was filled with still ends the
  // string.
  std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  // There is no cluster entry, as the kubeconfig did not ask for one. The newline at the end
  // belongs to the variable's value, since the script writes it with a bare "%s".
  EXPECT_EQ(std::string(buf),
            "{\"kind\":\"ExecCredential\",\"apiVersion\":\"client.authentication.k8s.io/v1\","
            "\"spec\":{\"interactive\":false}}\n");
  f = std::fopen((dir.path() + "/exec-env").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char env_buf[64] = {0};
  std::fread(env_buf, 1, sizeof env_buf - 1, f);
  std::fclose(f);
  // A single line proves that the configured value took the place of "from-parent" and was not
  // merely added beside it.
  EXPECT_EQ(std::string(env_buf), "PLUGIN_GREETING=hello\n");
}

// Credentials from the kubeconfig that cannot be used are refused when the
// client is made, before any request: a plugin whose output never ends, and
// tokens that would break the Authorization header.
TEST_F(RestClientTest, UnusableKubeconfigCredentialsAreRefused) {
  TempDir dir;
  // exec lets yes take over the shell's process, so the program writing without end is the very
  // one the client started.
  dir.Write("endless.sh", "#!/bin/sh\nexec yes\n", 0755);
  // Plugins answering with a token that holds CR and LF, LF alone or NUL
  // alone, each written in the answer's JSON.
  for (const auto& [name, token] :
       std::vector<std::pair<std::string, std::string>>{{"crlf-token.sh", "t\\r\\nX-Injected: 1"},
                                                        {"lf-token.sh", "t\\nX-Injected: 1"},
                                                        {"nul-token.sh", "t\\u0000x"}}) {
    // The escapes stay text until the client decodes the answer: C++ turns "\\r\\n" into backslash
    // sequences, and the script's printf passes them through "%s" untouched. Only the JSON decoder
    // makes real CR, LF or NUL characters of them.
    dir.Write(name,
              "#!/bin/sh\nprintf '%s\\n' '{\"apiVersion\":\"client.authentication.k8s.io/v1\","
              "\"status\":{\"token\":\"" +
                  token + "\"}}'\n",
              0755);
  }
  // Only the newline at the end of a token file may be dropped. The one inside remains, and it
  // makes the token unusable.
  dir.Write("token", "file-token\nX-Injected: 1\n");
  // The flow map is left open here; each row adds its script's name and the closing brace.
  const std::string exec_user =
      "exec: {apiVersion: client.authentication.k8s.io/v1, interactiveMode: Never, command: ";
  struct Case {
    std::string name;
    std::string user;  // YAML flow-map body
    std::string want_error;
  };
  // The message for endless output keeps the path as joined, "./" included. A token from a file
  // and one written in the kubeconfig share one text, while a plugin's token has its own.
  const std::vector<Case> cases = {
      {"plugin output without end", exec_user + "./endless.sh}",
       "getting credentials: exec: output of executable {dir}/./endless.sh is larger than 1 MiB"},
      {"plugin token with a line break", exec_user + "./crlf-token.sh}",
       "getting credentials: exec plugin returned a token that contains CR, LF or NUL"},
      {"plugin token with a line feed alone", exec_user + "./lf-token.sh}",
       "getting credentials: exec plugin returned a token that contains CR, LF or NUL"},
      {"plugin token with a NUL", exec_user + "./nul-token.sh}",
       "getting credentials: exec plugin returned a token that contains CR, LF or NUL"},
      {"token file with a line break inside", "tokenFile: token",
       "invalid bearer token in the kubeconfig: it contains CR, LF or NUL"},
      {"token with a line break", "token: \"t\\nX-Injected: 1\"",
       "invalid bearer token in the kubeconfig: it contains CR, LF or NUL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Write(
        "config",
        "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k, user: u}\n"
        "clusters:\n- name: k\n  cluster: {server: '" +
            server_->url() + "', certificate-authority-data: " + base::EncodeBase64(pki_->ca_pem) +
            "}\n"
            "users:\n- name: u\n  user: {" +
            c.user + "}\n");
    base::Result<RestConfig> rc = LoadRestConfigFromFile(path);
    // Loading must succeed even with a bad token: the plugin runs and tokens are checked only when
    // the client is made.
    ASSERT_TRUE(rc.ok()) << rc.error().message();
    auto start = std::chrono::steady_clock::now();
    base::Result<RestClient> client = RestClient::New(*rc, "/apis", kGv);
    ASSERT_FALSE(client.ok());
    std::string want = c.want_error;
    // The temporary directory is known only at run time, so the five characters of "{dir}" are
    // replaced by it here.
    if (size_t at = want.find("{dir}"); at != std::string::npos) want.replace(at, 5, dir.path());
    EXPECT_EQ(client.error().message(), want);
    // Guards against a client that waits for the endless plugin to finish. The limit is wide, so a
    // slow machine doesn't fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
  EXPECT_TRUE(server_->requests().empty());
}

// Runs plugins directly, without a kubeconfig or client, and fixes the error text for each way
// their answer can be wrong.
TEST(ExecProviderTest, Failures) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string script;  // "" = no such program
    std::string api_version;
    std::string error;
  };
  const std::string v1 = "client.authentication.k8s.io/v1";
  // A bad apiVersion in the configuration is reported without the "getting credentials" prefix.
  // Otherwise an answer is judged in steps: it must parse, its kind and version must fit, its
  // fields must have the right types, and it must hold a usable credential. A field of the wrong
  // type fails the answer even beside a good token, and with two such fields the first is
  // reported: token as an array, before clientKeyData as a number.
  const std::vector<Case> cases = {
      {"missing program", "", v1, "getting credentials: exec: executable {cmd} not found"},
      {"bad apiVersion", "echo {}", "client.authentication.k8s.io/v2",
       "exec plugin: invalid apiVersion \"client.authentication.k8s.io/v2\""},
      {"empty apiVersion", "echo {}", "", "exec plugin: invalid apiVersion \"\""},
      {"exit code", "exit 3", v1,
       "getting credentials: exec: executable {cmd} failed with exit code 3"},
      {"no status", "echo '{\"apiVersion\":\"" + v1 + "\",\"kind\":\"ExecCredential\"}'", v1,
       "getting credentials: exec plugin didn't return a status field"},
      {"empty status", "echo '{\"apiVersion\":\"" + v1 + "\",\"status\":{}}'", v1,
       "getting credentials: exec plugin didn't return a token or cert/key pair"},
      {"certificate only",
       "echo '{\"apiVersion\":\"" + v1 + "\",\"status\":{\"clientCertificateData\":\"c\"}}'", v1,
       "getting credentials: exec plugin returned only certificate or key, not both"},
      {"other version back",
       "echo "
       "'{\"apiVersion\":\"client.authentication.k8s.io/v1beta1\",\"status\":{\"token\":\"t\"}}'",
       v1,
       "getting credentials: exec plugin is configured to use API version "
       "client.authentication.k8s.io/v1, "
       "plugin returned version client.authentication.k8s.io/v1beta1"},
      // The kind and version the output names, in kubectl's words.
      {"no output: the internal version", "true", v1,
       "getting credentials: exec plugin is configured to use API version "
       "client.authentication.k8s.io/v1, "
       "plugin returned version client.authentication.k8s.io/__internal"},
      {"no apiVersion", "echo '{\"kind\":\"ExecCredential\",\"status\":{\"token\":\"t\"}}'", v1,
       "getting credentials: exec plugin is configured to use API version "
       "client.authentication.k8s.io/v1, "
       "plugin returned version client.authentication.k8s.io/__internal"},
      {"another kind, no apiVersion", "echo '{\"kind\":\"Other\"}'", v1,
       "getting credentials: decoding stdout: no kind \"Other\" is registered for the internal "
       "version of group \"client.authentication.k8s.io\" in scheme "
       "\"pkg/client/auth/exec/exec.go:62\""},
      {"another kind",
       "echo '{\"apiVersion\":\"" + v1 + "\",\"kind\":\"Other\",\"status\":{\"token\":\"t\"}}'", v1,
       "getting credentials: decoding stdout: no kind \"Other\" is registered for version \"" + v1 +
           "\" in scheme \"pkg/client/auth/exec/exec.go:62\""},
      {"a version of another group",
       "echo '{\"apiVersion\":\"foo/v1\",\"status\":{\"token\":\"t\"}}'", v1,
       "getting credentials: decoding stdout: no kind \"ExecCredential\" is registered for "
       "version \"foo/v1\" in scheme \"pkg/client/auth/exec/exec.go:62\""},
      {"an array", "echo '[]'", v1,
       "getting credentials: decoding stdout: couldn't get version/kind; json parse error: json: "
       "cannot unmarshal array into Go value of type struct { APIVersion string "
       "\"json:\\\"apiVersion,omitempty\\\"\"; Kind string \"json:\\\"kind,omitempty\\\"\" }"},
      // Output that does not open with "{" is read as YAML.
      {"text", "echo not json", v1,
       "getting credentials: decoding stdout: couldn't get version/kind; json parse error: json: "
       "cannot unmarshal string into Go value of type struct { APIVersion string "
       "\"json:\\\"apiVersion,omitempty\\\"\"; Kind string \"json:\\\"kind,omitempty\\\"\" }"},
      {"broken YAML", "echo 'a: b: c'", v1,
       "getting credentials: decoding stdout: yaml: mapping values are not allowed in this "
       "context"},
      {"YAML of the wrong kind", "printf 'apiVersion: " + v1 + "\\nstatus: {token: 5}\\n'", v1,
       "getting credentials: decoding stdout: json: cannot unmarshal number into Go struct field "
       "ExecCredentialStatus.status.token of type string"},
      {"YAML with an infinite number", "echo 'x: .inf'", v1,
       "getting credentials: decoding stdout: json: unsupported value: +Inf"},
      {"a status that is no object", "echo '{\"apiVersion\":\"" + v1 + "\",\"status\":5}'", v1,
       "getting credentials: decoding stdout: json: cannot unmarshal number into Go struct field "
       "ExecCredential.status of type v1.ExecCredentialStatus"},
      {"a token that is no text",
       "echo '{\"apiVersion\":\"" + v1 + "\",\"status\":{\"token\":[],\"clientKeyData\":5}}'", v1,
       "getting credentials: decoding stdout: json: cannot unmarshal array into Go struct field "
       "ExecCredentialStatus.status.token of type string"},
      {"a certificate that is no text, beside a token",
       "echo '{\"apiVersion\":\"" + v1 +
           "\",\"status\":{\"clientCertificateData\":5,\"token\":\"t\"}}'",
       v1,
       "getting credentials: decoding stdout: json: cannot unmarshal number into Go struct field "
       "ExecCredentialStatus.status.clientCertificateData of type string"},
      {"a spec that is no object",
       "echo '{\"apiVersion\":\"" + v1 + "\",\"spec\":5,\"status\":{\"token\":\"t\"}}'", v1,
       "getting credentials: decoding stdout: json: cannot unmarshal number into Go struct field "
       "ExecCredential.spec of type v1.ExecCredentialSpec"},
      {"a kind that is no text", "echo '{\"kind\":5}'", v1,
       "getting credentials: decoding stdout: couldn't get version/kind; json parse error: json: "
       "cannot unmarshal number into Go struct field .kind of type string"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Answers are kept per configuration, so a path of its own for each row makes sure that its
    // own script is run.
    std::string cmd = dir.path() + "/plugin" + std::to_string(n++);
    // An empty script writes no file, so the command names a program that doesn't exist. Otherwise
    // the directory and its slash are cut off the path, as Write takes a name relative to the
    // directory.
    if (!c.script.empty())
      dir.Write(cmd.substr(dir.path().size() + 1), "#!/bin/sh\n" + c.script + "\n", 0755);
    ExecProvider p;
    p.config.command = cmd;
    p.config.api_version = c.api_version;
    p.config.interactive_mode = "Never";
    base::Result<ExecCredential> cred = RunExecProvider(p);
    ASSERT_FALSE(cred.ok());
    std::string want = c.error;
    if (size_t at = want.find("{cmd}"); at != std::string::npos) want.replace(at, 5, cmd);
    EXPECT_EQ(cred.error().message(), want);
  }
}

// A run keeps one answer per configuration: asked again with the same one,
// the plugin is not run again; a configuration that differs in anything
// the plugin sees, its environment included, runs it anew.
TEST(ExecProviderTest, AnswerIsKeptPerConfiguration) {
  TempDir dir;
  // Each run adds a line to the file "runs", which lets the test count them. The token is built
  // from the environment and the first argument, so it shows whether an answer belongs to the
  // configuration that asked.
  const std::string plugin = dir.Write(
      "plugin.sh",
      "#!/bin/sh\necho run >> \"$(dirname \"$0\")/runs\"\n"
      "printf '{\"apiVersion\":\"client.authentication.k8s.io/v1\",\"status\":{\"token\":\"%s\"}}' "
      "\"$GREETING$1\"\n",
      0755);
  struct Case {
    std::string name;
    std::vector<ExecEnvVar> env;
    std::vector<std::string> args;
    std::string want_token;
    int want_runs;  // runs so far
  };
  // The counts show when the script ran: the repeated row stays at 1, new environment and new
  // arguments raise it to 2 and 3. The last row stays at 3, so a newer answer doesn't push out the
  // older ones.
  const std::vector<Case> cases = {
      {"first", {{"GREETING", "hello"}}, {}, "hello", 1},
      {"the same again", {{"GREETING", "hello"}}, {}, "hello", 1},
      {"other env", {{"GREETING", "howdy"}}, {}, "howdy", 2},
      {"other args", {{"GREETING", "hello"}}, {"-x"}, "hello-x", 3},
      {"first env once more", {{"GREETING", "hello"}}, {}, "hello", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object is built for every row, so a kept answer is found by the contents of the
    // configuration, not by the object's identity.
    ExecProvider p;
    p.config.command = plugin;
    p.config.api_version = "client.authentication.k8s.io/v1";
    p.config.interactive_mode = "Never";
    p.config.env = c.env;
    p.config.args = c.args;
    base::Result<ExecCredential> cred = RunExecProvider(p);
    ASSERT_TRUE(cred.ok()) << cred.error().message();
    EXPECT_EQ(cred->token, c.want_token);
    // Opened anew for every row, so that the count starts from the first line and includes runs
    // added since.
    std::ifstream runs(dir.path() + "/runs");
    int lines = 0;
    for (std::string line; std::getline(runs, line);) ++lines;
    EXPECT_EQ(lines, c.want_runs);
  }
}

// The answer may be JSON or YAML; either way its credential comes back.
TEST(ExecProviderTest, AnswerInJsonOrYaml) {
  TempDir dir;
  const std::string v1 = "client.authentication.k8s.io/v1";
  struct Case {
    std::string what;
    // The script's printf turns the "\\n" sequences into line breaks. The text stands in single
    // quotes there, so it can hold neither a single quote nor a bare percent sign.
    std::string answer;  // printf format
    std::string token;
    std::string cert = "";
    std::string key = "";
  };
  // Blank lines and spaces before the brace still leave the answer JSON. The last row has no
  // token, which is accepted because certificate and key are both there.
  const std::vector<Case> cases = {
      {"JSON after blank lines",
       "\\n  {\"apiVersion\":\"" + v1 + "\",\"status\":{\"token\":\"t-json\"}}", "t-json"},
      {"YAML block", "apiVersion: " + v1 + "\\nkind: ExecCredential\\nstatus:\\n  token: t-yaml",
       "t-yaml"},
      {"YAML with a certificate and key",
       "apiVersion: " + v1 + "\\nstatus: {clientCertificateData: c, clientKeyData: k}", "", "c",
       "k"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExecProvider p;
    p.config.command =
        dir.Write("answer" + std::to_string(n++), "#!/bin/sh\nprintf '" + c.answer + "'\n", 0755);
    p.config.api_version = v1;
    p.config.interactive_mode = "Never";
    base::Result<ExecCredential> cred = RunExecProvider(p);
    ASSERT_TRUE(cred.ok()) << cred.error().message();
    EXPECT_EQ(cred->token, c.token);
    EXPECT_EQ(cred->cert_pem, c.cert);
    EXPECT_EQ(cred->key_pem, c.key);
  }
}

// Checks the text a plugin receives in KUBERNETES_EXEC_INFO when it asks for cluster details.
// Nothing is run, so the command can stay unset.
TEST(ExecProviderTest, ClusterInfo) {
  ExecProvider p;
  p.config.api_version = "client.authentication.k8s.io/v1beta1";
  p.config.provide_cluster_info = true;
  p.cluster.server = "https://h:6443";
  p.cluster.tls_server_name = "eas";
  // Held decoded and encoded again on the way out: "abc" appears as "YWJj" below.
  p.cluster.certificate_authority_data = "abc";
  // This is already JSON and is put in as an object under "config", not as a quoted string.
  p.cluster.exec_extension_json = "{\"k\":\"v\"}";
  EXPECT_EQ(ExecInfoJson(p),
            "{\"kind\":\"ExecCredential\",\"apiVersion\":\"client.authentication.k8s.io/v1beta1\","
            "\"spec\":{\"cluster\":{\"server\":\"https://h:6443\",\"tls-server-name\":\"eas\","
            "\"certificate-authority-data\":\"YWJj\",\"config\":{\"k\":\"v\"}},\"interactive\":"
            "false}}\n");
}

}  // namespace
}  // namespace kube
