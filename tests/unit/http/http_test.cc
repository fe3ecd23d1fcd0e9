#include "http/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <optional>
#include <regex>
#include <thread>

#include "emulator/certs.h"
#include "http/lazy/load_failure.h"
#include "http/pem.h"
#include "http/proxy.h"
#include "http/url.h"
#include "support/connect_proxy.h"
#include "support/https_server.h"
#include "support/raw_tls_server.h"
#include "support/refused_port.h"

namespace http {
namespace {

using testsupport::HttpsServer;
using testsupport::RecordedRequest;
using testsupport::Reply;

// The kind of a failed exchange; none for a reply.
std::optional<base::ErrorKind> KindOf(const base::Result<Response>& r) {
  if (r.ok()) return std::nullopt;
  return r.error().kind();
}

// curl reports how long a failed connect took; the number varies by run.
std::string WithoutTimings(const std::string& s) {
  return std::regex_replace(s, std::regex("after [0-9]+ ms"), "after N ms");
}

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    pki_ = testsupport::SharedTestPki(&error);
    ASSERT_NE(pki_, nullptr) << error;
    server_ = Start(pki_->server_cert_pem, pki_->server_key_pem);
    ASSERT_NE(server_, nullptr);
  }

  std::unique_ptr<HttpsServer> Start(const std::string& cert, const std::string& key,
                                     const std::string& client_ca = "") {
    std::string error;
    auto s = HttpsServer::Start({cert, key, client_ca}, &error);
    EXPECT_NE(s, nullptr) << error;
    return s;
  }

  Request Trusted(const std::string& url) const {
    Request r;
    r.url = url;
    r.tls.ca_pem = pki_->ca_pem;
    return r;
  }

  const testsupport::TestPki* pki_ = nullptr;
  std::unique_ptr<HttpsServer> server_;
};

TEST_F(HttpTest, SendsRequestsExactlyAsGiven) {
  struct Case {
    std::string method;
    std::string target;
    std::vector<Header> headers;
    std::string body;
    std::string want_path;
    std::string want_query;
    std::vector<std::pair<std::string, std::string>> want_headers;  // ones that must be present
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {"GET",
       "/apis/g/v1/things?a=1&b=x%20y",
       {{"Accept", "application/json, */*"}},
       "",
       "/apis/g/v1/things",
       "a=1&b=x%20y",
       {{"Accept", "application/json, */*"}},
       {"Content-Type", "Expect", "Content-Length"}},
      {"GET", "/plain", {}, "", "/plain", "", {}, {"Accept", "Content-Type", "User-Agent"}},
      {"POST",
       "/things",
       {{"Content-Type", "application/json"}, {"X-Extra", "1"}},
       "{\"a\":1}\n",
       "/things",
       "",
       {{"Content-Type", "application/json"}, {"X-Extra", "1"}, {"Content-Length", "8"}},
       {"Expect", "Accept"}},
      {"POST", "/empty", {}, "", "/empty", "", {{"Content-Length", "0"}}, {"Content-Type"}},
      {"DELETE",
       "/things/a",
       {{"Content-Type", "application/json"}},
       "{}",
       "/things/a",
       "",
       {{"Content-Type", "application/json"}},
       {}},
      {"PATCH",
       "/things/a",
       {{"Content-Type", "application/merge-patch+json"}},
       "{\"spec\":{}}",
       "/things/a",
       "",
       {{"Content-Type", "application/merge-patch+json"}},
       {}},
      {"PUT", "/things/a", {}, "x", "/things/a", "", {}, {"Content-Type"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    server_->Script({Reply{200, "ok", "text/plain", {}, {}}});
    Request r = Trusted(server_->url() + c.target);
    r.method = c.method;
    r.headers = c.headers;
    r.body = c.body;
    base::Result<Response> resp = Send(r);
    ASSERT_TRUE(resp.ok()) << resp.error().message();
    std::vector<RecordedRequest> got = server_->requests();
    ASSERT_FALSE(got.empty());
    const RecordedRequest& last = got.back();
    EXPECT_EQ(last.method, c.method);
    EXPECT_EQ(last.path, c.want_path);
    EXPECT_EQ(last.query, c.want_query);
    EXPECT_EQ(last.body, c.body);
    for (const auto& [name, value] : c.want_headers) EXPECT_EQ(last.Header(name), value) << name;
    for (const std::string& name : c.absent) EXPECT_FALSE(last.HasHeader(name)) << name;
  }
}

TEST_F(HttpTest, ReturnsStatusReasonHeadersAndBody) {
  struct Case {
    int status;
    std::string reason;
    std::string body;
  };
  for (const Case& c : std::vector<Case>{{200, "OK", "{\"a\":1}"},
                                         {201, "Created", ""},
                                         {404, "Not Found", "nope"},
                                         {503, "Service Unavailable", "busy"}}) {
    SCOPED_TRACE(c.status);
    server_->Script({Reply{c.status, c.body, "text/plain", {{"X-Trace-Id", "abc"}}, {}}});
    Request r = Trusted(server_->url() + "/");
    r.version = HttpVersion::kHttp11;
    base::Result<Response> resp = Send(r);
    ASSERT_TRUE(resp.ok()) << resp.error().message();
    EXPECT_EQ(resp->status, c.status);
    EXPECT_EQ(resp->reason, c.reason);
    EXPECT_EQ(resp->body, c.body);
    EXPECT_EQ(resp->headers.Get("x-trace-id"), "abc");
    EXPECT_EQ(resp->headers.Get("X-TRACE-ID"), "abc");
    EXPECT_EQ(resp->headers.Get("Content-Type"), "text/plain");
    EXPECT_EQ(resp->headers.Get("X-Absent"), "");
  }
}

TEST_F(HttpTest, ReplyBodyIsBounded) {
  const std::string big(1 << 20, 'x');                                    // 1 MiB
  const std::vector<std::string> chunks(64, std::string(16 << 10, 'y'));  // 1 MiB chunked
  struct Case {
    std::string name;
    Reply reply;
    size_t bound;
    bool streaming;
    std::string want_error;  // "" = the whole body arrives
  };
  const std::string url = server_->url() + "/big";
  const std::string too_large = "Get \"" + url + "\": reply body larger than ";
  const std::vector<Case> cases = {
      {"sized body past the bound", Reply{200, big, "text/plain", {}, {}}, 64 << 10, false,
       too_large + "64 KiB"},
      {"chunked body past the bound", Reply{200, "", "text/plain", {}, chunks}, 64 << 10, false,
       too_large + "64 KiB"},
      {"error replies too", Reply{500, big, "text/plain", {}, {}}, 1000, false,
       too_large + "1000 bytes"},
      {"streamed body counts as well", Reply{200, "", "text/plain", {}, chunks}, 64 << 10, true,
       too_large + "64 KiB"},
      {"so does the dropped body of a redirect",
       Reply{302, "", "text/plain", {{"Location", server_->url() + "/next"}}, chunks}, 64 << 10,
       false, too_large + "64 KiB"},
      {"and without a bound of the stream, at the default one",
       Reply{302,
             "",
             "text/plain",
             {{"Location", server_->url() + "/next"}},
             {},
             false,
             [](size_t) { return std::string(64 << 10, 'z'); }},
       0, true, too_large + "64 MiB"},
      {"exactly the bound", Reply{200, big, "text/plain", {}, {}}, 1 << 20, false, ""},
      {"no bound", Reply{200, "", "text/plain", {}, chunks}, 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->Script({c.reply});
    Request r = Trusted(url);
    r.max_body_bytes = c.bound;
    size_t streamed = 0;
    base::Result<Response> resp = c.streaming
                                      ? SendStreaming(r,
                                                      [&](const Response&, std::string_view chunk) {
                                                        streamed += chunk.size();
                                                        return true;
                                                      })
                                      : Send(r);
    if (c.want_error.empty()) {
      ASSERT_TRUE(resp.ok()) << resp.error().message();
      EXPECT_EQ(c.streaming ? streamed : resp->body.size(), size_t{1} << 20);
      continue;
    }
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(resp.error().message(), c.want_error);
    EXPECT_EQ(KindOf(resp), base::ErrorKind::kBodyTooLarge);
    EXPECT_LE(streamed, c.bound);
  }
  EXPECT_EQ(Request().max_body_bytes, kMaxBodyBytes);
  EXPECT_EQ(kMaxBodyBytes, size_t{64} << 20);
}

TEST_F(HttpTest, HeaderThatWouldBreakTheRequestIsRefusedBeforeSending) {
  struct Case {
    std::string name;
    Header header;
    std::string want;
  };
  const std::string url = server_->url() + "/p";
  const std::vector<Case> cases = {
      {"LF in a value",
       {"X-Tenant", "t\nX-Injected: 1"},
       "invalid value for header \"X-Tenant\": it contains CR, LF or NUL"},
      {"CR LF in a token",
       {"Authorization", "Bearer secret\r\nX-Injected: 1"},
       "invalid value for header \"Authorization\": it contains CR, LF or NUL"},
      {"NUL in a value",
       {"X-Tenant", std::string("t\0rest", 6)},
       "invalid value for header \"X-Tenant\": it contains CR, LF or NUL"},
      {"line break in a name", {"X-A\r\nX-B", "v"}, "invalid header name \"X-A\\r\\nX-B\""},
      {"colon in a name", {"X-A: b", "v"}, "invalid header name \"X-A: b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request r = Trusted(url);
    r.headers = {{"Accept", "*/*"}, c.header};
    base::Result<Response> resp = Send(r);
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(resp.error().message(), "Get \"" + url + "\": " + c.want);
    EXPECT_EQ(resp.error().message().find("secret"), std::string::npos);
  }
  EXPECT_TRUE(server_->requests().empty());
  // Tabs and other text pass.
  Request r = Trusted(url);
  r.headers = {{"X-Tenant", "a\tb \xc3\xa9"}};
  ASSERT_TRUE(Send(r).ok());
  EXPECT_EQ(server_->requests().size(), 1u);
}

TEST(ShownErrorBodyTest, CutAtTheBoundWithoutSplittingACharacter) {
  EXPECT_EQ(kMaxErrorBodyShown, 2048u);
  const std::string exact(kMaxErrorBodyShown, 'a');
  EXPECT_EQ(ShownErrorBody(""), "");
  EXPECT_EQ(ShownErrorBody("boom"), "boom");
  EXPECT_EQ(ShownErrorBody(exact), exact);
  EXPECT_EQ(ShownErrorBody(exact + "b"), exact + "...");
  // "é" is two bytes; one that would straddle the cut is left out whole.
  const std::string straddling = std::string(kMaxErrorBodyShown - 1, 'a') + "\xc3\xa9" + "tail";
  EXPECT_EQ(ShownErrorBody(straddling), std::string(kMaxErrorBodyShown - 1, 'a') + "...");
}

TEST_F(HttpTest, TlsTrustAndVerification) {
  auto named = Start(pki_->named_cert_pem, pki_->named_key_pem);
  auto mutual = Start(pki_->server_cert_pem, pki_->server_key_pem, pki_->ca_pem);
  ASSERT_NE(named, nullptr);
  ASSERT_NE(mutual, nullptr);
  struct Case {
    std::string name;
    std::string url;
    TlsSettings tls;
    std::string want_error;                    // "" = success
    std::optional<base::ErrorKind> want_kind;  // none: success
  };
  const std::string port = std::to_string(server_->port());
  const std::string named_url = named->url() + "/";
  const std::vector<Case> cases = {
      {"trusted CA", server_->url() + "/", {pki_->ca_pem, "", "", false, ""}, "", std::nullopt},
      {"unrelated CA",
       server_->url() + "/",
       {pki_->other_ca_pem, "", "", false, ""},
       "Get \"" + server_->url() +
           "/\": tls: failed to verify certificate: x509: certificate signed by unknown authority",
       base::ErrorKind::kTls},
      {"insecure without CA", server_->url() + "/", {"", "", "", true, ""}, "", std::nullopt},
      {"address not in certificate",
       named_url,
       {pki_->ca_pem, "", "", false, ""},
       "Get \"" + named_url +
           "\": tls: failed to verify certificate: x509: cannot validate certificate for 127.0.0.1 "
           "because it doesn't contain any IP SANs",
       base::ErrorKind::kTls},
      {"other address",
       server_->url() + "/",
       {pki_->ca_pem, "", "", false, "127.0.0.2"},
       "Get \"" + server_->url() +
           "/\": tls: failed to verify certificate: x509: certificate is valid for 127.0.0.1, not "
           "127.0.0.2",
       base::ErrorKind::kTls},
      {"tls server name",
       named_url,
       {pki_->ca_pem, "", "", false, "eas.internal"},
       "",
       std::nullopt},
      {"wrong tls server name",
       server_->url() + "/",
       {pki_->ca_pem, "", "", false, "eas.internal"},
       "Get \"" + server_->url() +
           "/\": tls: failed to verify certificate: x509: certificate is valid for localhost, not "
           "eas.internal",
       base::ErrorKind::kTls},
      {"client certificate",
       mutual->url() + "/",
       {pki_->ca_pem, pki_->client_cert_pem, pki_->client_key_pem, false, ""},
       "",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (HttpsServer* s : {server_.get(), named.get(), mutual.get()})
      s->Script({Reply{200, "ok", "text/plain", {}, {}}});
    Request r;
    r.url = c.url;
    r.tls = c.tls;
    base::Result<Response> resp = Send(r);
    EXPECT_EQ(KindOf(resp), c.want_kind);
    if (c.want_error.empty()) {
      ASSERT_TRUE(resp.ok()) << resp.error().message();
      EXPECT_EQ(resp->status, 200);
      EXPECT_EQ(resp->body, "ok");
    } else {
      ASSERT_FALSE(resp.ok());
      EXPECT_EQ(resp.error().message(), c.want_error);
    }
  }
}

// The certificate with its validity moved to [not_before, not_after] and
// signed again by the CA.
std::string WithValidity(const std::string& cert_pem, const std::string& ca_key_pem,
                         std::time_t not_before, std::time_t not_after) {
  BIO* cb = BIO_new_mem_buf(cert_pem.data(), static_cast<int>(cert_pem.size()));
  X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
  BIO_free(cb);
  BIO* kb = BIO_new_mem_buf(ca_key_pem.data(), static_cast<int>(ca_key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
  BIO_free(kb);
  std::string out;
  if (cert != nullptr && key != nullptr &&
      X509_time_adj_ex(X509_getm_notBefore(cert), 0, 0, &not_before) &&
      X509_time_adj_ex(X509_getm_notAfter(cert), 0, 0, &not_after) &&
      X509_sign(cert, key, EVP_sha256()) > 0) {
    BIO* ob = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(ob, cert);
    char* data = nullptr;
    long n = BIO_get_mem_data(ob, &data);
    out.assign(data, static_cast<size_t>(n));
    BIO_free(ob);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

TEST_F(HttpTest, CertificateOutsideItsValidity) {
  struct Case {
    std::string name;
    std::time_t not_before, not_after;
    std::string want;  // after the time of the check
  };
  const std::time_t now = std::time(nullptr);
  for (const Case& c : std::vector<Case>{
           {"expired", 1577836800 /* 2020-01-01 */, 1580515200, " is after 2020-02-01T00:00:00Z"},
           {"not yet valid", now + 86400 * 400, now + 86400 * 800, ""},
       }) {
    SCOPED_TRACE(c.name);
    std::string cert =
        WithValidity(pki_->server_cert_pem, pki_->ca_key_pem, c.not_before, c.not_after);
    ASSERT_FALSE(cert.empty());
    auto server = Start(cert, pki_->server_key_pem);
    ASSERT_NE(server, nullptr);
    base::Result<Response> resp = Send(Trusted(server->url() + "/"));
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(KindOf(resp), base::ErrorKind::kTls);
    std::string want = c.want;
    if (want.empty()) {
      char buf[32];
      std::tm tm{};
      gmtime_r(&c.not_before, &tm);
      std::strftime(buf, sizeof buf, " is before %Y-%m-%dT%H:%M:%SZ", &tm);
      want = buf;
    }
    EXPECT_EQ(
        std::regex_replace(resp.error().message(),
                           std::regex("current time [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z"),
                           "current time T"),
        "Get \"" + server->url() +
            "/\": tls: failed to verify certificate: x509: certificate has expired or is not yet "
            "valid: current time T" +
            want);
  }
}

// Requests go through a CONNECT proxy on loopback, which counts the
// connections made. A connection is reused only by a request with the TLS
// settings it was verified with: were it handed to the others, the request
// trusting an unrelated CA and the one without a client certificate would
// succeed over it.
TEST_F(HttpTest, ConnectionsAreReusedOnlyWithTheSameTlsSettings) {
  std::string error;
  auto proxy = testsupport::ConnectProxy::Start(&error);
  ASSERT_NE(proxy, nullptr) << error;
  auto mutual = Start(pki_->server_cert_pem, pki_->server_key_pem, pki_->ca_pem);
  ASSERT_NE(mutual, nullptr);
  for (HttpsServer* s : {server_.get(), mutual.get()})
    s->Script({Reply{200, "ok", "text/plain", {}, {}}});
  struct Step {
    std::string name;
    std::string url;
    TlsSettings tls;
    bool want_ok;
    size_t want_connections;  // made so far
  };
  const std::string plain = server_->url() + "/";
  const std::string client_cert = mutual->url() + "/";
  const std::vector<Step> steps = {
      {"first request", plain, {pki_->ca_pem, "", "", false, ""}, true, 1},
      {"same settings reuse the connection", plain, {pki_->ca_pem, "", "", false, ""}, true, 1},
      {"another CA does not", plain, {pki_->other_ca_pem, "", "", false, ""}, false, 2},
      {"verification off does not", plain, {"", "", "", true, ""}, true, 3},
      {"the first settings still reuse theirs", plain, {pki_->ca_pem, "", "", false, ""}, true, 3},
      {"client certificate",
       client_cert,
       {pki_->ca_pem, pki_->client_cert_pem, pki_->client_key_pem, false, ""},
       true,
       4},
      {"same client certificate reuses",
       client_cert,
       {pki_->ca_pem, pki_->client_cert_pem, pki_->client_key_pem, false, ""},
       true,
       4},
      {"no client certificate does not", client_cert, {pki_->ca_pem, "", "", false, ""}, false, 5},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Request r;
    r.url = step.url;
    r.tls = step.tls;
    r.proxy_mode = ProxyMode::kExplicit;
    r.proxy_url = proxy->url();
    base::Result<Response> resp = Send(r);
    EXPECT_EQ(resp.ok(), step.want_ok) << (resp.ok() ? "" : resp.error().message());
    EXPECT_EQ(proxy->tunnels().size(), step.want_connections);
  }
}

TEST_F(HttpTest, TlsServerNameKeepsTheUrlHostInTheHostHeader) {
  auto named = Start(pki_->named_cert_pem, pki_->named_key_pem);
  ASSERT_NE(named, nullptr);
  named->Script({Reply{200, "ok", "text/plain", {}, {}}});
  Request r = Trusted(named->url() + "/x");
  r.tls.server_name = "eas.internal";
  base::Result<Response> resp = Send(r);
  ASSERT_TRUE(resp.ok()) << resp.error().message();
  EXPECT_EQ(named->requests().back().Header("Host"), "127.0.0.1:" + std::to_string(named->port()));
}

TEST_F(HttpTest, ServerRequiringClientCertificateRefusesRequestWithout) {
  auto mutual = Start(pki_->server_cert_pem, pki_->server_key_pem, pki_->ca_pem);
  ASSERT_NE(mutual, nullptr);
  base::Result<Response> resp = Send(Trusted(mutual->url() + "/"));
  ASSERT_FALSE(resp.ok());
  EXPECT_NE(KindOf(resp), std::nullopt);
  EXPECT_TRUE(mutual->requests().empty());
}

TEST_F(HttpTest, RedirectsCarryCredentialsOnlyToTheSameOrigin) {
  // server_ redirects /start and answers /next itself; `target` listens on
  // another port of the same address.
  auto target = Start(pki_->server_cert_pem, pki_->server_key_pem);
  ASSERT_NE(target, nullptr);
  target->Script({Reply{200, "landed", "text/plain", {}, {}}});
  struct Case {
    std::string name;
    std::string location;
    std::string method;
    int code;
    bool want_authorization;
    std::string want_method;
    std::string want_body;
  };
  const std::string same_origin = server_->url() + "/next";
  const std::string other_port = "https://127.0.0.1:" + std::to_string(target->port()) + "/next";
  const std::string other_host = "https://localhost:" + std::to_string(target->port()) + "/next";
  const std::vector<Case> cases = {
      {"same origin", same_origin, "GET", 302, true, "GET", ""},
      {"same host, other port", other_port, "GET", 302, false, "GET", ""},
      {"other host", other_host, "GET", 302, false, "GET", ""},
      {"302 turns POST into GET", same_origin, "POST", 302, true, "GET", ""},
      {"303 turns POST into GET", same_origin, "POST", 303, true, "GET", ""},
      {"307 repeats POST", other_host, "POST", 307, false, "POST", "payload"},
      {"308 repeats PUT", same_origin, "PUT", 308, true, "PUT", "payload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->SetHandler([&](const RecordedRequest& req) {
      if (req.path == "/next") return Reply{200, "landed", "text/plain", {}, {}};
      return Reply{c.code, "", "text/plain", {{"Location", c.location}}, {}};
    });
    Request r = Trusted(server_->url() + "/start");
    r.method = c.method;
    r.body = c.method == "GET" ? "" : "payload";
    r.headers = {{"Authorization", "Bearer secret-token"}, {"Content-Type", "text/plain"}};
    base::Result<Response> resp = Send(r);
    ASSERT_TRUE(resp.ok()) << resp.error().message();
    EXPECT_EQ(resp->status, 200);
    EXPECT_EQ(resp->body, "landed");
    std::vector<RecordedRequest> first = server_->requests();
    std::vector<RecordedRequest> got = c.location == same_origin ? first : target->requests();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().path, "/next");
    EXPECT_EQ(got.back().HasHeader("Authorization"), c.want_authorization);
    if (c.want_authorization) {
      EXPECT_EQ(got.back().Header("Authorization"), "Bearer secret-token");
    }
    EXPECT_EQ(got.back().method, c.want_method);
    EXPECT_EQ(got.back().body, c.want_body);
    const RecordedRequest& start =
        c.location == same_origin ? first[first.size() - 2] : first.back();
    EXPECT_EQ(start.path, "/start");
    EXPECT_EQ(start.Header("Authorization"), "Bearer secret-token");
  }
}

TEST_F(HttpTest, RedirectLimits) {
  const std::string loop = server_->url() + "/loop";
  server_->Script({Reply{302, "", "text/plain", {{"Location", loop}}, {}}});
  Request r = Trusted(loop);
  r.max_redirects = 3;
  base::Result<Response> resp = Send(r);
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(resp.error().message(), "Get \"" + loop + "\": stopped after 3 redirects");
  EXPECT_EQ(server_->requests().size(), 4u);

  r.max_redirects = 0;
  resp = Send(r);
  ASSERT_TRUE(resp.ok()) << resp.error().message();
  EXPECT_EQ(resp->status, 302);
  EXPECT_EQ(resp->headers.Get("Location"), loop);
}

// A kept connection that the server drops once it has read a request:
// libcurl would send the request again on a new connection. A read may
// go again; a write, with a body or without one, must reach the server
// once, as it may have acted on it.
TEST_F(HttpTest, WriteOnADroppedKeptConnectionIsNotSentAgain) {
  struct Case {
    std::string name;
    std::string method;
    std::string body;
    size_t want_sent;
    std::string want_error;  // after "<Method> \"<url>\": "; "" = success
  };
  const std::string dropped =
      "the connection closed before a reply, after the request was sent; it was not sent again, "
      "as the server may have acted on it";
  const std::vector<Case> cases = {
      {"read", "GET", "", 2, ""},
      {"delete without a body", "DELETE", "", 1,
       "Server returned nothing (no headers, no data): Empty reply from server"},
      {"delete with a body", "DELETE", "{}", 1, dropped},
      {"post", "POST", "{}", 1, dropped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> tries{0};
    std::string error;
    auto server = testsupport::RawTlsServer::Start(
        "127.0.0.1", 0, pki_->server_cert_pem, pki_->server_key_pem,
        [&tries](const testsupport::RawRequest& r) -> testsupport::RawAnswer {
          if (r.target == "/warm" || ++tries > 1) {
            return "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
          }
          return std::string();  // dropped once read
        },
        &error);
    ASSERT_NE(server, nullptr) << error;
    // Short, as the bodiless write's own connection waits for it.
    server->KeepConnectionsOpen(std::chrono::milliseconds(1000));
    const std::string base = "https://127.0.0.1:" + std::to_string(server->port());
    ASSERT_TRUE(Send(Trusted(base + "/warm")).ok());
    Request r = Trusted(base + "/p");
    r.method = c.method;
    r.body = c.body;
    base::Result<Response> resp = Send(r);
    if (c.want_error.empty()) {
      ASSERT_TRUE(resp.ok()) << resp.error().message();
      EXPECT_EQ(resp->body, "ok");
    } else {
      ASSERT_FALSE(resp.ok());
      EXPECT_EQ(resp.error().message(),
                MethodForError(c.method) + " \"" + r.url + "\": " + c.want_error);
    }
    size_t sent = 0;
    for (const testsupport::RawRequest& q : server->requests()) sent += q.target == "/p";
    EXPECT_EQ(sent, c.want_sent);
    CloseIdleConnections();
  }
}

TEST_F(HttpTest, TransportFailuresKeepCurlsTextWithoutSecrets) {
  // A port held by a socket that never listens: refused for the whole test.
  testsupport::RefusedPort refused;
  ASSERT_TRUE(refused.ok()) << refused.error();
  const int closed_port = refused.port();
  const std::string url = "https://127.0.0.1:" + std::to_string(closed_port) + "/p";
  Request r = Trusted(url);
  r.method = "PATCH";
  r.headers = {{"Authorization", "Bearer secret-token"}};
  base::Result<Response> resp = Send(r);
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(KindOf(resp), base::ErrorKind::kConnectionRefused);
  EXPECT_EQ(WithoutTimings(resp.error().message()),
            "Patch \"" + url +
                "\": Couldn't connect to server: Failed to connect to 127.0.0.1 port " +
                std::to_string(closed_port) + " after N ms: Couldn't connect to server");

  Request with_password =
      Trusted("https://user:hunter2@127.0.0.1:" + std::to_string(closed_port) + "/");
  resp = Send(with_password);
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(resp.error().message().find("hunter2"), std::string::npos) << resp.error().message();

  // A proxy URL that does not parse is quoted by libcurl, in a line it cuts
  // short when the URL is long: the password then stands there without the
  // rest of the URL, and is masked all the same.
  struct ProxyCase {
    std::string name;
    std::string proxy;
  };
  for (const ProxyCase& c : std::vector<ProxyCase>{
           {"quoted whole", "http://user:Pr0xy-Secret@127.0.0.1:3128x"},
           {"quoted cut short",
            "http://user:Pr0xy-Secret@" + std::string(300, 'p') + ".example:3128x"},
       }) {
    SCOPED_TRACE(c.name);
    Request through = Trusted(url);
    through.proxy_mode = ProxyMode::kExplicit;
    through.proxy_url = c.proxy;
    resp = Send(through);
    ASSERT_FALSE(resp.ok());
    const std::string& msg = resp.error().message();
    EXPECT_EQ(msg.find("Pr0xy-Secret"), std::string::npos) << msg;
    EXPECT_NE(msg.find("user:xxxxx@"), std::string::npos) << msg;
  }
}

// Real time: libcurl's own timer ends the request. The server answers only
// when the test lets it (or after 60 s), so the reply can never beat the
// 300 ms time-out however slow the machine; the 30 s bound only shows that
// the time-out, not the server, ended the wait.
TEST_F(HttpTest, OverallTimeout) {
  auto answer = std::make_shared<std::atomic<bool>>(false);
  server_->SetHandler([answer](const RecordedRequest&) {
    for (int i = 0; i < 6000 && !answer->load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Reply{200, "late", "text/plain", {}, {}};
  });
  Request r = Trusted(server_->url() + "/slow");
  r.timeout = std::chrono::milliseconds(300);
  auto start = std::chrono::steady_clock::now();
  base::Result<Response> resp = Send(r);
  auto took = std::chrono::steady_clock::now() - start;
  answer->store(true);
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(KindOf(resp), base::ErrorKind::kTimeout);
  EXPECT_LT(took, std::chrono::seconds(30));
  EXPECT_EQ(
      std::regex_replace(resp.error().message(), std::regex("[0-9]+ milliseconds"),
                         "N milliseconds"),
      "Get \"" + server_->url() +
          "/slow\": Timeout was reached: Operation timed out after N milliseconds with 0 bytes "
          "received");
}

TEST_F(HttpTest, StreamingHandsOverChunksWithTheHead) {
  server_->Script(
      {Reply{200, "", "application/json", {{"X-Stream", "yes"}}, {"one\n", "two\n", "three\n"}}});
  std::string seen;
  int status = 0;
  std::string header;
  base::Result<Response> resp = SendStreaming(Trusted(server_->url() + "/watch"),
                                              [&](const Response& head, std::string_view chunk) {
                                                status = head.status;
                                                header = head.headers.Get("x-stream");
                                                seen.append(chunk);
                                                return true;
                                              });
  ASSERT_TRUE(resp.ok()) << resp.error().message();
  EXPECT_EQ(resp->status, 200);
  EXPECT_EQ(resp->body, "");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(header, "yes");
  EXPECT_EQ(seen, "one\ntwo\nthree\n");

  // Stopping early is not an error.
  resp = SendStreaming(Trusted(server_->url() + "/watch"),
                       [&](const Response&, std::string_view) { return false; });
  ASSERT_TRUE(resp.ok()) << resp.error().message();
  EXPECT_EQ(resp->status, 200);
}

// A TCP listener on 127.0.0.1 that reads the client's first bytes (its TLS
// hello) and then ends the connection: with a FIN, or with a reset.
class HangUpServer {
 public:
  explicit HangUpServer(bool reset) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, reset] {
      for (;;) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        if (stopping_) {
          ::close(c);
          return;
        }
        ++accepted_;
        char buf[4096];
        (void)::recv(c, buf, sizeof buf, 0);
        if (reset) {
          linger l{1, 0};  // close with RST
          ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(c);
      }
    });
  }
  ~HangUpServer() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

TEST(HangUpTest, PeerEndingTheConnection) {
  struct Case {
    std::string name;
    bool reset;
    base::ErrorKind want_kind;
    std::string want_detail;  // after "SSL connect error: "; {port} replaced
  };
  for (const Case& c : std::vector<Case>{
           {"closed", false, base::ErrorKind::kEarlyEof,
            "OpenSSL SSL_connect: SSL_ERROR_SYSCALL in connection to 127.0.0.1:{port}"},
           {"reset", true, base::ErrorKind::kConnectionReset,
            "Recv failure: Connection reset by peer"},
       }) {
    SCOPED_TRACE(c.name);
    HangUpServer server(c.reset);
    ASSERT_GT(server.port(), 0);
    Request r;
    r.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
    r.tls.insecure = true;
    base::Result<Response> resp = Send(r);
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(KindOf(resp), c.want_kind);
    std::string detail =
        std::regex_replace(c.want_detail, std::regex("\\{port\\}"), std::to_string(server.port()));
    EXPECT_EQ(resp.error().message(), "Get \"" + r.url + "\": SSL connect error: " + detail);
    EXPECT_EQ(server.accepted(), 1);
  }
}

TEST(RedirectDowngradeTest, HttpsToHttpIsNotFollowedWithCredentials) {
  std::string error;
  const testsupport::TestPki* pki = testsupport::SharedTestPki(&error);
  ASSERT_NE(pki, nullptr) << error;
  auto server = HttpsServer::Start({pki->server_cert_pem, pki->server_key_pem, ""}, &error);
  ASSERT_NE(server, nullptr) << error;
  // A plain listener on the same address: anything that follows the
  // redirect connects here.
  HangUpServer plain(false);
  ASSERT_NE(plain.port(), 0);
  const std::string location = "http://127.0.0.1:" + std::to_string(plain.port()) + "/next";
  server->Script({Reply{302, "", "text/plain", {{"Location", location}}, {}}});
  Request r;
  r.url = server->url() + "/start";
  r.tls.ca_pem = pki->ca_pem;
  r.headers = {{"Authorization", "Bearer secret-token"}};
  base::Result<Response> resp = Send(r);
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(KindOf(resp), base::ErrorKind::kOther);
  EXPECT_EQ(resp.error().message(), "Get \"" + server->url() +
                                        "/start\": refusing to follow a redirect from https to \"" +
                                        location + "\" with credentials");
  EXPECT_EQ(plain.accepted(), 0);
  EXPECT_EQ(server->requests().size(), 1u);

  // Without credentials nothing secret is at stake: the redirect is followed
  // (and here meets a peer that hangs up).
  r.headers.clear();
  resp = Send(r);
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(plain.accepted(), 1);
}

TEST(LoadFailureMessageTest, NamesTheLibraryAndItsPackage) {
  struct Case {
    std::string wanted;
    std::string loader_error;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"libcurl.so.4", "libcurl.so.4: cannot open shared object file: No such file or directory",
       "cannot load the HTTPS library libcurl.so.4: libcurl.so.4: cannot open shared object file: "
       "No such file or directory (on Debian or Ubuntu install it with: apt-get install libcurl4)"},
      {"libcurl.so.4", "/lib/x86_64-linux-gnu/libssl.so.3: file too short",
       "cannot load the HTTPS library libssl.so.3: /lib/x86_64-linux-gnu/libssl.so.3: file too "
       "short (on Debian or Ubuntu install it with: apt-get install libssl3)"},
      {"libcrypto.so.3",
       "libcrypto.so.3: cannot open shared object file: No such file or directory",
       "cannot load the HTTPS library libcrypto.so.3: libcrypto.so.3: cannot open shared object "
       "file: No such file or directory (on Debian or Ubuntu install it with: apt-get install "
       "libssl3)"},
      // Another of libcurl's dependencies comes back with libcurl's package.
      {"libcurl.so.4",
       "libnghttp2.so.14: cannot open shared object file: No such file or directory",
       "cannot load the HTTPS library libcurl.so.4: libnghttp2.so.14: cannot open shared object "
       "file: No such file or directory (on Debian or Ubuntu install it with: apt-get install "
       "libcurl4)"},
      {"libcurl.so.4", "",
       "cannot load the HTTPS library libcurl.so.4 (on Debian or Ubuntu install it with: apt-get "
       "install libcurl4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loader_error);
    EXPECT_EQ(lazy::LoadFailureMessage(c.wanted, c.loader_error), c.want);
  }
}

// A TCP listener on 127.0.0.1 that never says a word. `Accepting`: the
// kernel completes each TCP connect and the peer waits for a TLS reply that
// never comes. `Full`: its accept queue is filled up front, so the kernel
// drops further connection attempts and a TCP connect never completes.
class SilentListener {
 public:
  enum Mode { kAccepting, kFull };
  explicit SilentListener(Mode mode) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(fd_, mode == kFull ? 0 : 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    if (mode == kFull) {
      // Backlog 0 holds one connection; a second pending one makes sure.
      for (int i = 0; i < 2; ++i) {
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        (void)::connect(c, reinterpret_cast<sockaddr*>(&addr), len);
        fillers_.push_back(c);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the kernel queue them
    }
    port_ = ntohs(addr.sin_port);
  }
  ~SilentListener() {
    for (int c : fillers_) ::close(c);
    ::close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

TEST(ConnectLimitsTest, TcpConnectAndTlsHandshakeHaveTheirOwnLimits) {
  using std::chrono::milliseconds;
  struct Case {
    std::string name;
    SilentListener::Mode mode;
    milliseconds connect, handshake;
    std::string want;  // after `Get "<url>": `; {port} replaced
  };
  // Each limit is longer than the other one, so a single combined bound
  // would end the exchange too early.
  const std::vector<Case> cases = {
      {"server never answers the handshake", SilentListener::kAccepting, milliseconds(200),
       milliseconds(1200), "net/http: TLS handshake timeout (handshake limit 1200ms)"},
      {"TCP connect never completes", SilentListener::kFull, milliseconds(1200), milliseconds(200),
       "dial tcp 127.0.0.1:{port}: i/o timeout (connect limit 1200ms)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SilentListener server(c.mode);
    ASSERT_GT(server.port(), 0);
    Request r;
    r.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/p";
    r.tls.insecure = true;
    r.connect_timeout = c.connect;
    r.tls_handshake_timeout = c.handshake;
    auto start = std::chrono::steady_clock::now();
    base::Result<Response> resp = Send(r);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(KindOf(resp), base::ErrorKind::kTimeout);
    EXPECT_EQ(resp.error().message(), "Get \"" + r.url + "\": " +
                                          std::regex_replace(c.want, std::regex("\\{port\\}"),
                                                             std::to_string(server.port())));
    EXPECT_GE(took, milliseconds(1200));
    EXPECT_LT(took, milliseconds(4000));  // limits are checked about once a second
  }
}

TEST(ProxyTest, FromEnvironment) {
  struct Case {
    std::string url;
    std::map<std::string, std::string> env;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"https://api.example.com/", {{"HTTPS_PROXY", "http://p:3128"}}, "http://p:3128"},
      {"https://api.example.com/", {{"https_proxy", "p:3128"}}, "http://p:3128"},
      {"https://api.example.com/",
       {{"HTTPS_PROXY", "http://upper"}, {"https_proxy", "http://lower"}},
       "http://upper"},
      {"https://api.example.com/", {{"HTTP_PROXY", "http://p"}}, ""},
      {"http://api.example.com/", {{"HTTP_PROXY", "http://p"}}, "http://p"},
      {"https://127.0.0.1:6443/", {{"HTTPS_PROXY", "http://p"}}, ""},
      {"https://[::1]:6443/", {{"HTTPS_PROXY", "http://p"}}, ""},
      {"https://[::ffff:127.0.0.1]:6443/", {{"HTTPS_PROXY", "http://p"}}, ""},
      {"https://[::ffff:10.0.0.1]:6443/", {{"HTTPS_PROXY", "http://p"}}, "http://p"},
      {"https://localhost/", {{"HTTPS_PROXY", "http://p"}}, ""},
      {"https://api.example.com/", {{"HTTPS_PROXY", "http://p"}, {"NO_PROXY", "example.com"}}, ""},
      {"https://example.com/", {{"HTTPS_PROXY", "http://p"}, {"NO_PROXY", "example.com"}}, ""},
      {"https://example.com/",
       {{"HTTPS_PROXY", "http://p"}, {"NO_PROXY", ".example.com"}},
       "http://p"},
      {"https://a.example.com/", {{"HTTPS_PROXY", "http://p"}, {"no_proxy", "*.example.com"}}, ""},
      {"https://notexample.com/",
       {{"HTTPS_PROXY", "http://p"}, {"NO_PROXY", "example.com"}},
       "http://p"},
      {"https://10.1.2.3/", {{"HTTPS_PROXY", "http://p"}, {"NO_PROXY", "10.0.0.0/8"}}, ""},
      {"https://11.1.2.3/", {{"HTTPS_PROXY", "http://p"}, {"NO_PROXY", "10.0.0.0/8"}}, "http://p"},
      {"https://api.example.com:6443/",
       {{"HTTPS_PROXY", "http://p"}, {"NO_PROXY", "api.example.com:443"}},
       "http://p"},
      {"https://api.example.com:6443/",
       {{"HTTPS_PROXY", "http://p"}, {"NO_PROXY", "api.example.com:6443"}},
       ""},
      {"https://api.example.com/", {{"HTTPS_PROXY", "http://p"}, {"NO_PROXY", " x.org , * "}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    base::Result<Url> url = ParseUrl(c.url);
    ASSERT_TRUE(url.ok());
    std::string got = ProxyFromEnvironment(*url, [&](const std::string& name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    });
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(HttpTest, CountsPemCertificates) {
  EXPECT_EQ(CountPemCertificates(pki_->ca_pem), 1);
  EXPECT_EQ(CountPemCertificates(pki_->ca_pem + pki_->server_key_pem + pki_->other_ca_pem), 2);
  EXPECT_EQ(CountPemCertificates(pki_->server_key_pem), 0);
  EXPECT_EQ(CountPemCertificates("garbage"), 0);
  EXPECT_EQ(CountPemCertificates("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"),
            0);
}

// A server certificate that names its host only in the Common Name is
// refused, as Kubernetes clients refuse it, with their words; with a name
// in subjectAltName the same chain is accepted.
TEST_F(HttpTest, CommonNameAloneDoesNotNameTheServer) {
  const certs::CertKey ca{pki_->ca_pem, pki_->ca_key_pem};
  struct Case {
    std::string name;
    std::string common_name;
    std::vector<std::string> ip_sans;
    std::string server_name;  // TlsSettings::server_name
    std::string want;         // after "Get \"<url>\": "; "" = success
  };
  const std::string legacy =
      "tls: failed to verify certificate: x509: certificate relies on legacy Common Name field, "
      "use SANs instead";
  const std::vector<Case> cases = {
      {"address in the CN only", "127.0.0.1", {}, "", legacy},
      {"name in the CN only", "localhost", {}, "localhost", legacy},
      {"wildcard name in the CN only", "*.example.test", {}, "eas.example.test", legacy},
      {"wildcard past the first label of the CN",
       "eas.*.test",
       {},
       "eas.example.test",
       "tls: failed to verify certificate: x509: certificate is not valid for any names, but "
       "wanted to match eas.example.test"},
      {"other name in the CN",
       "other.test",
       {},
       "",
       "tls: failed to verify certificate: x509: cannot validate certificate for 127.0.0.1 "
       "because it doesn't contain any IP SANs"},
      {"other name in the CN, checked by name",
       "other.test",
       {},
       "localhost",
       "tls: failed to verify certificate: x509: certificate is not valid for any names, but "
       "wanted to match localhost"},
      {"address in subjectAltName too", "127.0.0.1", {"127.0.0.1"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    certs::Result leaf = certs::IssueServerCert(ca, c.common_name, c.ip_sans, {});
    ASSERT_TRUE(leaf.ok()) << leaf.error;
    auto server = Start(leaf->cert_pem, leaf->key_pem);
    ASSERT_NE(server, nullptr);
    Request r = Trusted(server->url() + "/");
    r.tls.server_name = c.server_name;
    base::Result<Response> resp = Send(r);
    if (c.want.empty()) {
      EXPECT_TRUE(resp.ok()) << resp.error().message();
      continue;
    }
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(resp.error().message(), "Get \"" + r.url + "\": " + c.want);
    EXPECT_EQ(KindOf(resp), base::ErrorKind::kTls);
    EXPECT_TRUE(server->requests().empty());
  }
  // Verification switched off checks no names either.
  certs::Result cn_only = certs::IssueServerCert(ca, "127.0.0.1", {}, {});
  ASSERT_TRUE(cn_only.ok());
  auto server = Start(cn_only->cert_pem, cn_only->key_pem);
  Request r;
  r.url = server->url() + "/";
  r.tls.insecure = true;
  EXPECT_TRUE(Send(r).ok());
}

// An encrypted client key is refused before any connection: the TLS library
// would otherwise ask for its passphrase in the middle of a request.
TEST_F(HttpTest, EncryptedClientKeyIsRefusedBeforeConnecting) {
  const std::string pkcs8 =
      "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIFHDBOBgkqhkiG9w0BBQ0wQTApBgkq\n"
      "-----END ENCRYPTED PRIVATE KEY-----\n";
  const std::string legacy =
      "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n"
      "DEK-Info: AES-256-CBC,EED9D1F3059B1F56299AEF8D3855B39D\n\nAAAA\n"
      "-----END RSA PRIVATE KEY-----\n";
  // OpenSSL takes the label up to a NUL byte.
  const std::string nul_in_label =
      std::string("-----BEGIN ENCRYPTED PRIVATE KEY\0\0-----\n", 40) +
      "MIIFHDBOBgkqhkiG9w0BBQ0wQTApBgkq\n-----END ENCRYPTED PRIVATE KEY-----\n";
  EXPECT_FALSE(IsEncryptedPemKey(pki_->client_key_pem));
  EXPECT_FALSE(IsEncryptedPemKey(pki_->server_cert_pem));
  EXPECT_FALSE(IsEncryptedPemKey("-----BEGIN ENCRYPTED PRIVATE KEYS-----\nAAAA\n"));
  for (const std::string& key : {pkcs8, legacy, nul_in_label}) {
    EXPECT_TRUE(IsEncryptedPemKey(key));
    Request r = Trusted(server_->url() + "/");
    r.tls.cert_pem = pki_->client_cert_pem;
    r.tls.key_pem = key;
    base::Result<Response> resp = Send(r);
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(resp.error().message(), "Get \"" + r.url + "\": " + std::string(kEncryptedKeyError));
  }
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(HttpTest, KeepsOnlyParsingCertificateBlocks) {
  const std::string broken = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
  std::string kept = PemCertificates("text before\n" + pki_->ca_pem + pki_->server_key_pem +
                                     broken + pki_->other_ca_pem + "text after\n");
  EXPECT_EQ(CountPemCertificates(kept), 2);
  EXPECT_EQ(kept.find("PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(kept.find("text"), std::string::npos);
  EXPECT_EQ(kept.find("AAAA"), std::string::npos);
  EXPECT_EQ(PemCertificates(pki_->server_key_pem + broken), "");
}

}  // namespace
}  // namespace http
