#include "http/http.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "http/pem.h"
#include "http/proxy.h"
#include "http/url.h"
#include "support/https_server.h"
#include "support/refused_port.h"

namespace http {
namespace {

using testsupport::HttpsServer;
using testsupport::RecordedRequest;
using testsupport::Reply;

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
      {"GET", "/apis/g/v1/things?a=1&b=x%20y", {{"Accept", "application/json, */*"}}, "",
       "/apis/g/v1/things", "a=1&b=x%20y", {{"Accept", "application/json, */*"}},
       {"Content-Type", "Expect", "Content-Length"}},
      {"GET", "/plain", {}, "", "/plain", "", {}, {"Accept", "Content-Type", "User-Agent"}},
      {"POST", "/things", {{"Content-Type", "application/json"}, {"X-Extra", "1"}}, "{\"a\":1}\n",
       "/things", "", {{"Content-Type", "application/json"}, {"X-Extra", "1"}, {"Content-Length", "8"}},
       {"Expect", "Accept"}},
      {"POST", "/empty", {}, "", "/empty", "", {{"Content-Length", "0"}}, {"Content-Type"}},
      {"DELETE", "/things/a", {{"Content-Type", "application/json"}}, "{}", "/things/a", "",
       {{"Content-Type", "application/json"}}, {}},
      {"PATCH", "/things/a", {{"Content-Type", "application/merge-patch+json"}}, "{\"spec\":{}}",
       "/things/a", "", {{"Content-Type", "application/merge-patch+json"}}, {}},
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

TEST_F(HttpTest, TlsTrustAndVerification) {
  auto named = Start(pki_->named_cert_pem, pki_->named_key_pem);
  auto mutual = Start(pki_->server_cert_pem, pki_->server_key_pem, pki_->ca_pem);
  ASSERT_NE(named, nullptr);
  ASSERT_NE(mutual, nullptr);
  struct Case {
    std::string name;
    std::string url;
    TlsSettings tls;
    std::string want_error;  // "" = success
    FailureKind want_kind;
  };
  const std::string port = std::to_string(server_->port());
  const std::string named_url = named->url() + "/";
  const std::vector<Case> cases = {
      {"trusted CA", server_->url() + "/", {pki_->ca_pem, "", "", false, ""}, "", FailureKind::kNone},
      {"unrelated CA", server_->url() + "/", {pki_->other_ca_pem, "", "", false, ""},
       "Get \"" + server_->url() +
           "/\": SSL peer certificate or SSH remote key was not OK: SSL certificate problem: unable "
           "to get local issuer certificate",
       FailureKind::kTls},
      {"insecure without CA", server_->url() + "/", {"", "", "", true, ""}, "", FailureKind::kNone},
      {"name not in certificate", named_url, {pki_->ca_pem, "", "", false, ""},
       "Get \"" + named_url +
           "\": SSL peer certificate or SSH remote key was not OK: SSL: no alternative certificate "
           "subject name matches target host name '127.0.0.1'",
       FailureKind::kTls},
      {"tls server name", named_url, {pki_->ca_pem, "", "", false, "eas.internal"}, "",
       FailureKind::kNone},
      {"wrong tls server name", server_->url() + "/", {pki_->ca_pem, "", "", false, "eas.internal"},
       "Get \"" + server_->url() +
           "/\": SSL peer certificate or SSH remote key was not OK: SSL: no alternative certificate "
           "subject name matches target host name 'eas.internal'",
       FailureKind::kTls},
      {"client certificate", mutual->url() + "/",
       {pki_->ca_pem, pki_->client_cert_pem, pki_->client_key_pem, false, ""}, "", FailureKind::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (HttpsServer* s : {server_.get(), named.get(), mutual.get()}) s->Script({Reply{200, "ok", "text/plain", {}, {}}});
    Request r;
    r.url = c.url;
    r.tls = c.tls;
    FailureKind kind = FailureKind::kOther;
    base::Result<Response> resp = Send(r, &kind);
    EXPECT_EQ(kind, c.want_kind);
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
  FailureKind kind = FailureKind::kNone;
  base::Result<Response> resp = Send(Trusted(mutual->url() + "/"), &kind);
  ASSERT_FALSE(resp.ok());
  EXPECT_NE(kind, FailureKind::kNone);
  EXPECT_TRUE(mutual->requests().empty());
}

TEST_F(HttpTest, RedirectsCarryAuthorizationOnlyWithinTheSameHost) {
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
  const std::string same_host = "https://127.0.0.1:" + std::to_string(target->port()) + "/next";
  const std::string other_host = "https://localhost:" + std::to_string(target->port()) + "/next";
  const std::vector<Case> cases = {
      {"same host", same_host, "GET", 302, true, "GET", ""},
      {"other host", other_host, "GET", 302, false, "GET", ""},
      {"303 turns POST into GET", same_host, "POST", 303, true, "GET", ""},
      {"307 repeats POST", other_host, "POST", 307, false, "POST", "payload"},
      {"308 repeats PUT", same_host, "PUT", 308, true, "PUT", "payload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->Script({Reply{c.code, "", "text/plain", {{"Location", c.location}}, {}}});
    size_t before = target->requests().size();
    Request r = Trusted(server_->url() + "/start");
    r.method = c.method;
    r.body = c.method == "GET" ? "" : "payload";
    r.headers = {{"Authorization", "Bearer secret-token"}, {"Content-Type", "text/plain"}};
    base::Result<Response> resp = Send(r);
    ASSERT_TRUE(resp.ok()) << resp.error().message();
    EXPECT_EQ(resp->status, 200);
    EXPECT_EQ(resp->body, "landed");
    std::vector<RecordedRequest> got = target->requests();
    ASSERT_EQ(got.size(), before + 1);
    EXPECT_EQ(got.back().HasHeader("Authorization"), c.want_authorization);
    if (c.want_authorization) {
      EXPECT_EQ(got.back().Header("Authorization"), "Bearer secret-token");
    }
    EXPECT_EQ(got.back().method, c.want_method);
    EXPECT_EQ(got.back().body, c.want_body);
    EXPECT_EQ(server_->requests().back().Header("Authorization"), "Bearer secret-token");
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

TEST_F(HttpTest, TransportFailuresKeepCurlsTextWithoutSecrets) {
  // A port held by a socket that never listens: refused for the whole test.
  testsupport::RefusedPort refused;
  ASSERT_TRUE(refused.ok()) << refused.error();
  const int closed_port = refused.port();
  const std::string url = "https://127.0.0.1:" + std::to_string(closed_port) + "/p";
  Request r = Trusted(url);
  r.method = "PATCH";
  r.headers = {{"Authorization", "Bearer secret-token"}};
  FailureKind kind = FailureKind::kNone;
  base::Result<Response> resp = Send(r, &kind);
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(kind, FailureKind::kConnectionRefused);
  EXPECT_EQ(WithoutTimings(resp.error().message()),
            "Patch \"" + url + "\": Couldn't connect to server: Failed to connect to 127.0.0.1 port " +
                std::to_string(closed_port) + " after N ms: Couldn't connect to server");

  Request with_password = Trusted("https://user:hunter2@127.0.0.1:" + std::to_string(closed_port) + "/");
  resp = Send(with_password);
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(resp.error().message().find("hunter2"), std::string::npos) << resp.error().message();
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
  FailureKind kind = FailureKind::kNone;
  auto start = std::chrono::steady_clock::now();
  base::Result<Response> resp = Send(r, &kind);
  auto took = std::chrono::steady_clock::now() - start;
  answer->store(true);
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(kind, FailureKind::kTimeout);
  EXPECT_LT(took, std::chrono::seconds(30));
  EXPECT_EQ(std::regex_replace(resp.error().message(), std::regex("[0-9]+ milliseconds"), "N milliseconds"),
            "Get \"" + server_->url() +
                "/slow\": Timeout was reached: Operation timed out after N milliseconds with 0 bytes "
                "received");
}

TEST_F(HttpTest, StreamingHandsOverChunksWithTheHead) {
  server_->Script({Reply{200, "", "application/json", {{"X-Stream", "yes"}}, {"one\n", "two\n", "three\n"}}});
  std::string seen;
  int status = 0;
  std::string header;
  base::Result<Response> resp = SendStreaming(
      Trusted(server_->url() + "/watch"), [&](const Response& head, std::string_view chunk) {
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
    FailureKind want_kind;
    std::string want_detail;  // after "SSL connect error: "; {port} replaced
  };
  for (const Case& c : std::vector<Case>{
           {"closed", false, FailureKind::kEarlyEof,
            "OpenSSL SSL_connect: SSL_ERROR_SYSCALL in connection to 127.0.0.1:{port}"},
           {"reset", true, FailureKind::kConnectionReset, "Recv failure: Connection reset by peer"},
       }) {
    SCOPED_TRACE(c.name);
    HangUpServer server(c.reset);
    ASSERT_GT(server.port(), 0);
    Request r;
    r.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
    r.tls.insecure = true;
    FailureKind kind = FailureKind::kNone;
    base::Result<Response> resp = Send(r, &kind);
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(kind, c.want_kind);
    std::string detail = std::regex_replace(c.want_detail, std::regex("\\{port\\}"),
                                            std::to_string(server.port()));
    EXPECT_EQ(resp.error().message(), "Get \"" + r.url + "\": SSL connect error: " + detail);
    EXPECT_EQ(server.accepted(), 1);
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
      {"https://api.example.com/", {{"HTTPS_PROXY", "http://upper"}, {"https_proxy", "http://lower"}}, "http://upper"},
      {"https://api.example.com/", {{"HTTP_PROXY", "http://p"}}, ""},
      {"http://api.example.com/", {{"HTTP_PROXY", "http://p"}}, "http://p"},
      {"https://127.0.0.1:6443/", {{"HTTPS_PROXY", "http://p"}}, ""},
      {"https://[::1]:6443/", {{"HTTPS_PROXY", "http://p"}}, ""},
      {"https://localhost/", {{"HTTPS_PROXY", "http://p"}}, ""},
      {"https://api.example.com/", {{"HTTPS_PROXY", "http://p"}, {"NO_PROXY", "example.com"}}, ""},
      {"https://example.com/", {{"HTTPS_PROXY", "http://p"}, {"NO_PROXY", "example.com"}}, ""},
      {"https://example.com/", {{"HTTPS_PROXY", "http://p"}, {"NO_PROXY", ".example.com"}}, "http://p"},
      {"https://a.example.com/", {{"HTTPS_PROXY", "http://p"}, {"no_proxy", "*.example.com"}}, ""},
      {"https://notexample.com/", {{"HTTPS_PROXY", "http://p"}, {"NO_PROXY", "example.com"}}, "http://p"},
      {"https://10.1.2.3/", {{"HTTPS_PROXY", "http://p"}, {"NO_PROXY", "10.0.0.0/8"}}, ""},
      {"https://11.1.2.3/", {{"HTTPS_PROXY", "http://p"}, {"NO_PROXY", "10.0.0.0/8"}}, "http://p"},
      {"https://api.example.com:6443/", {{"HTTPS_PROXY", "http://p"}, {"NO_PROXY", "api.example.com:443"}}, "http://p"},
      {"https://api.example.com:6443/", {{"HTTPS_PROXY", "http://p"}, {"NO_PROXY", "api.example.com:6443"}}, ""},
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

TEST(UrlTest, PartsEscapingAndRedaction) {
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

  struct Case {
    std::string in, query, path;
  };
  for (const Case& c : std::vector<Case>{{"a b", "a+b", "a%20b"},
                                         {"x=y&z", "x%3Dy%26z", "x=y&z"},
                                         {"ü", "%C3%BC", "%C3%BC"},
                                         {"A-z_0.9~", "A-z_0.9~", "A-z_0.9~"},
                                         {"a/b?c", "a%2Fb%3Fc", "a%2Fb%3Fc"}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(QueryEscape(c.in), c.query);
    EXPECT_EQ(PathEscape(c.in), c.path);
  }
  struct Redact {
    std::string in, want;
  };
  for (const Redact& c : std::vector<Redact>{{"https://u:secret@h/p", "https://u:xxxxx@h/p"},
                                             {"https://u@h/p", "https://u@h/p"},
                                             {"https://h/p?a=b@c", "https://h/p?a=b@c"},
                                             {"not a url", "not a url"}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RedactUrl(c.in), c.want);
  }
  EXPECT_EQ(MethodForError("GET"), "Get");
  EXPECT_EQ(MethodForError("DELETE"), "Delete");
  EXPECT_TRUE(IsLoopbackHost("127.8.9.1"));
  EXPECT_TRUE(IsLoopbackHost("::1"));
  EXPECT_FALSE(IsLoopbackHost("10.0.0.1"));
}

TEST_F(HttpTest, CountsPemCertificates) {
  EXPECT_EQ(CountPemCertificates(pki_->ca_pem), 1);
  EXPECT_EQ(CountPemCertificates(pki_->ca_pem + pki_->server_key_pem + pki_->other_ca_pem), 2);
  EXPECT_EQ(CountPemCertificates(pki_->server_key_pem), 0);
  EXPECT_EQ(CountPemCertificates("garbage"), 0);
  EXPECT_EQ(CountPemCertificates("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"), 0);
}

}  // namespace
}  // namespace http
