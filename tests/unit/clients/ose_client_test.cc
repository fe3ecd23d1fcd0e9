#include "objectstore/clients/ose_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "base/json.h"
#include "emulator/certs.h"
#include "support/https_server.h"
#include "support/raw_tls_server.h"

namespace objectstore::clients {
namespace {

using testsupport::HttpsServer;
using testsupport::RawReply;
using testsupport::RawRequest;
using testsupport::RawTlsServer;
using testsupport::Reply;

constexpr const char* kToken = "ose-secret-token";
constexpr const char* kTenantsBody =
    R"({"items":[{"id":"t1","name":"one","active":true}],"pageInfo":{"truncated":false}})";

Reply TenantsReply() {
  Reply r;
  r.body = kTenantsBody;
  return r;
}

struct Material {
  certs::CertKey adapter;  // self-signed, 127.0.0.1 and localhost
  certs::CertKey other;    // self-signed, same names, another key
  certs::CertKey ca;
  certs::CertKey issued;  // issued by ca, 127.0.0.1 and localhost
};

const Material& Certs() {
  static const Material m = [] {
    Material out;
    out.adapter = *certs::SelfSignedServerCert("adapter", {"127.0.0.1"}, {"localhost"});
    out.other = *certs::SelfSignedServerCert("other", {"127.0.0.1"}, {"localhost"});
    out.ca = *certs::CreateCA("adapter-ca");
    out.issued = *certs::IssueServerCert(out.ca, "issued", {"127.0.0.1"}, {"localhost"});
    return out;
  }();
  return m;
}

std::unique_ptr<HttpsServer> StartServer(const certs::CertKey& ck) {
  std::string error;
  auto server = HttpsServer::Start({ck.cert_pem, ck.key_pem, ""}, &error);
  EXPECT_NE(server, nullptr) << error;
  return server;
}

std::unique_ptr<RawTlsServer> StartRaw(testsupport::RawHandler handler) {
  std::string error;
  auto server = RawTlsServer::Start("127.0.0.1", 0, Certs().adapter.cert_pem,
                                    Certs().adapter.key_pem, std::move(handler), &error);
  EXPECT_NE(server, nullptr) << error;
  return server;
}

std::string RawUrl(const RawTlsServer& s) {
  return "https://127.0.0.1:" + std::to_string(s.port());
}

OSEClient MustClient(const std::string& url, const std::string& token, bool insecure,
                     const std::string& pem,
                     std::chrono::milliseconds timeout = kOSEExchangeTimeout) {
  base::Result<OSEClient> c = NewOSEClient(url, token, insecure, pem, timeout);
  EXPECT_TRUE(c.ok()) << c.error().message();
  return std::move(c).value();
}

TEST(OSEClientTrust, WhichCertificatesAreTrusted) {
  const Material& m = Certs();
  struct Case {
    const char* name;
    const certs::CertKey* served;
    std::string pem;
    bool insecure;
    bool ok;
  };
  const Case cases[] = {
      {"own self-signed certificate", &m.adapter, m.adapter.cert_pem, false, true},
      {"certificate followed by its key", &m.adapter, m.adapter.cert_pem + m.adapter.key_pem, false,
       true},
      {"key before the certificate", &m.adapter, m.adapter.key_pem + m.adapter.cert_pem, false,
       true},
      {"several certificates, one of them the server's", &m.adapter,
       m.other.cert_pem + m.adapter.cert_pem, false, true},
      {"issued leaf trusted by itself, issuer absent", &m.issued, m.issued.cert_pem, false, true},
      {"issuer of the leaf", &m.issued, m.ca.cert_pem, false, true},
      {"another certificate", &m.adapter, m.other.cert_pem, false, false},
      {"another certificate, verification off", &m.adapter, m.other.cert_pem, true, true},
      {"system roots do not know a self-signed server", &m.adapter, "", false, false},
      {"system roots, verification off", &m.adapter, "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = StartServer(*c.served);
    ASSERT_NE(server, nullptr);
    server->Script({TenantsReply()});
    OSEClient client = MustClient(server->url(), kToken, c.insecure, c.pem);
    base::Result<TenantPage> page = client.ListTenants();
    if (c.ok) {
      ASSERT_TRUE(page.ok()) << page.error().message();
      ASSERT_EQ(page->items.size(), 1u);
      EXPECT_EQ(page->items[0].id, "t1");
    } else {
      ASSERT_FALSE(page.ok());
      EXPECT_EQ(page.error().message(),
                "request failed: Get \"" + server->url() +
                    "/api/v1/core/projects\": tls: failed to verify certificate: x509: certificate "
                    "signed by unknown authority");
      EXPECT_EQ(page.error().message().find(kToken), std::string::npos);
      EXPECT_TRUE(server->requests().empty());
    }
  }
}

TEST(OSEClientTrust, HostNameIsVerifiedAgainstTheTrustedCertificate) {
  // The certificate names 127.0.0.1 and localhost only.
  certs::CertKey elsewhere =
      *certs::SelfSignedServerCert("elsewhere", {"10.9.9.9"}, {"adapter.example"});
  auto server = StartServer(elsewhere);
  ASSERT_NE(server, nullptr);
  server->Script({TenantsReply()});
  OSEClient client = MustClient(server->url(), kToken, false, elsewhere.cert_pem);
  base::Result<TenantPage> page = client.ListTenants();
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error().message(),
            "request failed: Get \"" + server->url() +
                "/api/v1/core/projects\": tls: failed to verify certificate: x509: certificate "
                "is valid for 10.9.9.9, not 127.0.0.1");
}

TEST(OSEClientTrust, CertificateTextWithoutCertificateIsRefused) {
  struct Case {
    const char* name;
    std::string pem;
    bool insecure;
  };
  const Case cases[] = {
      {"garbage", "not a certificate", false},
      {"only a private key", Certs().adapter.key_pem, false},
      {"certificate block with broken content",
       "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", false},
      {"certificate block without end", "-----BEGIN CERTIFICATE-----\nMIIB\n", false},
      {"garbage with verification off", "garbage", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<OSEClient> client = NewOSEClient("https://127.0.0.1:1", kToken, c.insecure, c.pem);
    ASSERT_FALSE(client.ok());
    EXPECT_EQ(client.error().message(),
              "failed to parse certificate PEM: provided certificate string is malformed or empty");
  }
}

TEST(OSEClientTrust, EndpointThatIsNotHttpsIsRefused) {
  struct Case {
    const char* name;
    std::string url;
    std::string shown;
  };
  const Case cases[] = {
      {"http", "http://127.0.0.1:1/ose", "http://127.0.0.1:1/ose"},
      {"upper-case scheme", "HTTP://adapter.example", "HTTP://adapter.example"},
      {"password hidden", "http://u:pw@adapter.example/", "http://u:xxxxx@adapter.example/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<OSEClient> client = NewOSEClient(c.url, kToken, false, "");
    ASSERT_FALSE(client.ok());
    EXPECT_EQ(client.error().message(),
              "OSE adapter endpoint \"" + c.shown + "\" does not use https");
  }
  // Upper-case https is https.
  EXPECT_TRUE(NewOSEClient("HTTPS://127.0.0.1:1", kToken, false, "").ok());
}

TEST(OSEClientRequest, HeadersInOrder) {
  auto server = StartRaw([](const RawRequest&) {
    return RawReply("200 OK", R"({"id":"u1","items":[],"pageInfo":{"truncated":false}})");
  });
  ASSERT_NE(server, nullptr);
  struct Case {
    const char* name;
    std::string token;
    int operation;  // 0 current user, 1 tenants, 2 credentials
    std::string context;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // after Host
  };
  const Case cases[] = {
      {"current user with context and token",
       kToken,
       0,
       "t1",
       "/api/v1/core/current-user",
       {{"Content-Type", "application/json"},
        {"Accept", "application/json"},
        {"X-ZORVIK-NIMBAR-PROJECT-CONTEXT", "t1"},
        {"Authorization", std::string("Bearer ") + kToken}}},
      {"current user without context",
       kToken,
       0,
       "",
       "/api/v1/core/current-user",
       {{"Content-Type", "application/json"},
        {"Accept", "application/json"},
        {"Authorization", std::string("Bearer ") + kToken}}},
      {"no token: no Authorization",
       "",
       0,
       "t1",
       "/api/v1/core/current-user",
       {{"Content-Type", "application/json"},
        {"Accept", "application/json"},
        {"X-ZORVIK-NIMBAR-PROJECT-CONTEXT", "t1"}}},
      {"tenants ask in every project",
       kToken,
       1,
       "",
       "/api/v1/core/projects",
       {{"Content-Type", "application/json"},
        {"Accept", "application/json"},
        {"X-ZORVIK-NIMBAR-PROJECT-CONTEXT", "*"},
        {"Authorization", std::string("Bearer ") + kToken}}},
      {"credentials carry the tenant as context",
       "",
       2,
       "",
       "/api/v1/core/projects/t1/users/u1/credentials",
       {{"Content-Type", "application/json"},
        {"Accept", "application/json"},
        {"X-ZORVIK-NIMBAR-PROJECT-CONTEXT", "t1"}}},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OSEClient client = MustClient(RawUrl(*server), c.token, false, Certs().adapter.cert_pem);
    base::Status st;
    if (c.operation == 0) {
      auto r = client.GetCurrentUser(c.context);
      if (!r.ok()) st = r.error();
    } else if (c.operation == 1) {
      auto r = client.ListTenants();
      if (!r.ok()) st = r.error();
    } else {
      auto r = client.ListCredentials("t1", "u1");
      if (!r.ok()) st = r.error();
    }
    ASSERT_TRUE(st.ok()) << st.error().message();
    std::vector<RawRequest> got = server->requests();
    ASSERT_EQ(got.size(), seen + 1);
    const RawRequest& req = got[seen++];
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.target, c.target);
    EXPECT_EQ(req.body, "");
    std::vector<std::pair<std::string, std::string>> want = {
        {"Host", "127.0.0.1:" + std::to_string(server->port())}};
    want.insert(want.end(), c.headers.begin(), c.headers.end());
    want.emplace_back("Accept-Encoding", "gzip");  // replies are asked for compressed
    EXPECT_EQ(req.headers, want);
  }
}

TEST(OSEClientRequest, IdsAreEscapedAsSingleSegments) {
  auto server = StartRaw([](const RawRequest&) {
    return RawReply("200 OK", R"({"items":[],"pageInfo":{"truncated":false}})");
  });
  ASSERT_NE(server, nullptr);
  struct Case {
    std::string tenant;
    std::string user;
    std::string target;
  };
  const Case cases[] = {
      {"tenant-1", "user_1.x~Z9", "/api/v1/core/projects/tenant-1/users/user_1.x~Z9/credentials"},
      {"a/b", "c/../d", "/api/v1/core/projects/a%2Fb/users/c%2F..%2Fd/credentials"},
      {"..", ".", "/api/v1/core/projects/%2E%2E/users/%2E/credentials"},
      {"t?x=1", "u#frag", "/api/v1/core/projects/t%3Fx=1/users/u%23frag/credentials"},
      {"100%", "a%2Fb", "/api/v1/core/projects/100%25/users/a%252Fb/credentials"},
      {"with space", "\xC3\xBC@:+;",
       "/api/v1/core/projects/with%20space/users/%C3%BC@:+;/credentials"},
      {"...", "a..b", "/api/v1/core/projects/.../users/a..b/credentials"},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tenant + " / " + c.user);
    OSEClient client = MustClient(RawUrl(*server), "", false, Certs().adapter.cert_pem);
    auto page = client.ListCredentials(c.tenant, c.user);
    ASSERT_TRUE(page.ok()) << page.error().message();
    std::vector<RawRequest> got = server->requests();
    ASSERT_EQ(got.size(), seen + 1);
    EXPECT_EQ(got[seen].target, c.target);
    // The context header names the tenant as it is.
    EXPECT_EQ(got[seen].All("X-ZORVIK-NIMBAR-PROJECT-CONTEXT"), std::vector<std::string>{c.tenant});
    ++seen;
  }
}

TEST(OSEClientRequest, BaseUrlIsUsedAsPlainText) {
  auto server = StartRaw([](const RawRequest&) {
    return RawReply("200 OK", R"({"items":[],"pageInfo":{"truncated":false}})");
  });
  ASSERT_NE(server, nullptr);
  struct Case {
    std::string suffix;
    std::string target;
  };
  const Case cases[] = {
      {"", "/api/v1/core/projects"},
      {"/prefix", "/prefix/api/v1/core/projects"},
      {"/", "//api/v1/core/projects"},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    OSEClient client = MustClient(RawUrl(*server) + c.suffix, "", false, Certs().adapter.cert_pem);
    ASSERT_TRUE(client.ListTenants().ok());
    ASSERT_EQ(server->requests().size(), seen + 1);
    EXPECT_EQ(server->requests()[seen++].target, c.target);
  }
}

TEST(OSEClientRequest, MalformedBaseUrl) {
  OSEClient client = MustClient("adapter.example", kToken, false, "");
  base::Result<TenantPage> page = client.ListTenants();
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error().message(),
            "failed to build request: parse adapter.example/api/v1/core/projects: Bad scheme");
}

TEST(OSEClientReply, StatusHandling) {
  struct Case {
    const char* name;
    std::string reply;  // raw
    std::string error;  // empty: success
  };
  const std::string page = kTenantsBody;
  const Case cases[] = {
      {"200", RawReply("200 OK", page), ""},
      {"202", RawReply("202 Accepted", page), ""},
      {"204 has no JSON to read", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n",
       "failed to parse response: unexpected end of JSON input"},
      {"201 is not success", RawReply("201 Created", page),
       std::string("OSE adapter returned 201 Created: ") + kTenantsBody},
      {"403 with a JSON body", RawReply("403 Forbidden", R"({"error":"denied"})"),
       R"(OSE adapter returned 403 Forbidden: {"error":"denied"})"},
      {"404", RawReply("404 Not Found", "not found"),
       "OSE adapter returned 404 Not Found: not found"},
      {"the server's own reason phrase", RawReply("404 Gone Fishing", "x"),
       "OSE adapter returned 404 Gone Fishing: x"},
      {"no reason phrase: the standard one", RawReply("404", "nope"),
       "OSE adapter returned 404 Not Found: nope"},
      {"no reason phrase, unknown code", RawReply("599", "odd"), "OSE adapter returned 599: odd"},
      {"500 with an empty body", RawReply("500 Internal Server Error", ""),
       "OSE adapter returned 500 Internal Server Error: "},
      {"200 not JSON", RawReply("200 OK", "<html>hi</html>"),
       "failed to parse response: invalid character '<' looking for beginning of value"},
      {"200 JSON of the wrong shape", RawReply("200 OK", "[1,2]"),
       "failed to parse response: json: cannot unmarshal array into value of type TenantPage"},
      {"200 with trailing text", RawReply("200 OK", page + "x"),
       "failed to parse response: invalid character 'x' after top-level value"},
      {"a long error body is cut in the message",
       RawReply("502 Bad Gateway", std::string(5000, 'e')),
       "OSE adapter returned 502 Bad Gateway: " + std::string(2048, 'e') + "..."},
      {"body cut short",
       "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"items\"",
       ""},  // checked below: the error depends on the port
      {"body past the bound", RawReply("200 OK", std::string((size_t{64} << 20) + 1, ' ')), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string raw = c.reply;
    auto server = StartRaw([raw](const RawRequest&) { return raw; });
    ASSERT_NE(server, nullptr);
    OSEClient client = MustClient(RawUrl(*server), kToken, false, Certs().adapter.cert_pem);
    base::Result<TenantPage> got = client.ListTenants();
    if (std::string(c.name) == "body cut short") {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(),
                "failed to read response body: Get \"" + RawUrl(*server) +
                    "/api/v1/core/projects\": Transferred a partial file: transfer closed with 92 "
                    "bytes remaining to read");
      continue;
    }
    if (std::string(c.name) == "body past the bound") {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(),
                "failed to read response body: Get \"" + RawUrl(*server) +
                    "/api/v1/core/projects\": reply body larger than 64 MiB");
      continue;
    }
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().message();
      ASSERT_EQ(got->items.size(), 1u);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), c.error);
    }
  }
}

TEST(OSEClientReply, RecordsRoundTrip) {
  struct Case {
    const char* name;
    std::string body;
    std::string printed;  // the page re-encoded, indented
  };
  const Case cases[] = {
      {"every member",
       R"({"items":[{"accessKey":"AK","secretKey":"SK","name":"n","active":false,"creation_date":"2024-01-02","storageProjectId":"t1","tenant_name":"tn","storageUserId":"u1","username":"alice","extra":1}],"pageInfo":{"marker":"m2","truncated":true}})",
       "{\n  \"items\": [\n    {\n      \"accessKey\": \"AK\",\n      \"secretKey\": \"SK\",\n"
       "      \"name\": \"n\",\n      \"active\": false,\n      \"creation_date\": "
       "\"2024-01-02\",\n"
       "      \"storageProjectId\": \"t1\",\n      \"tenant_name\": \"tn\",\n"
       "      \"storageUserId\": \"u1\",\n      \"username\": \"alice\"\n    }\n  ],\n"
       "  \"pageInfo\": {\n    \"marker\": \"m2\",\n    \"truncated\": true\n  }\n}"},
      {"optional members absent",
       R"({"items":[{"accessKey":"AK","secretKey":"SK","storageProjectId":"t1","storageUserId":"u1"}],"pageInfo":{"truncated":false}})",
       "{\n  \"items\": [\n    {\n      \"accessKey\": \"AK\",\n      \"secretKey\": \"SK\",\n"
       "      \"storageProjectId\": \"t1\",\n      \"storageUserId\": \"u1\"\n    }\n  ],\n"
       "  \"pageInfo\": {\n    \"truncated\": false\n  }\n}"},
      {"empty marker is kept, null date is absent, number date through a double",
       R"({"items":[{"accessKey":"A","creation_date":1.70e9,"name":""},{"accessKey":"B","creation_date":null}],"pageInfo":{"marker":"","truncated":false}})",
       "{\n  \"items\": [\n    {\n      \"accessKey\": \"A\",\n      \"secretKey\": \"\",\n"
       "      \"creation_date\": 1700000000,\n      \"storageProjectId\": \"\",\n"
       "      \"storageUserId\": \"\"\n    },\n    {\n      \"accessKey\": \"B\",\n"
       "      \"secretKey\": \"\",\n      \"storageProjectId\": \"\",\n      \"storageUserId\": "
       "\"\"\n"
       "    }\n  ],\n  \"pageInfo\": {\n    \"marker\": \"\",\n    \"truncated\": false\n  }\n}"},
      {"object date kept as sent, keys matched ignoring case",
       R"({"Items":[{"ACCESSKEY":"A","Creation_Date":{"z":1,"a":2.50}}],"pageinfo":{"Truncated":true}})",
       "{\n  \"items\": [\n    {\n      \"accessKey\": \"A\",\n      \"secretKey\": \"\",\n"
       "      \"creation_date\": {\n        \"z\": 1,\n        \"a\": 2.5\n      },\n"
       "      \"storageProjectId\": \"\",\n      \"storageUserId\": \"\"\n    }\n  ],\n"
       "  \"pageInfo\": {\n    \"truncated\": true\n  }\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string raw = RawReply("200 OK", c.body);
    auto server = StartRaw([raw](const RawRequest&) { return raw; });
    ASSERT_NE(server, nullptr);
    OSEClient client = MustClient(RawUrl(*server), "", false, Certs().adapter.cert_pem);
    base::Result<S3CredentialPage> page = client.ListCredentials("t1", "u1");
    ASSERT_TRUE(page.ok()) << page.error().message();
    EXPECT_EQ(base::EncodeIndent(ToJson(*page)), c.printed);
  }
}

// A creation_date number passes through a double: one that no double
// holds, where it is or inside an object or array, fails the page as a
// value of the wrong kind does.
TEST(OSEClientReply, CreationDatePastADoubleIsRefused) {
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {R"({"items":[{"accessKey":"A","creation_date":1e400}]})",
       "json: cannot unmarshal number 1e400 into field S3Credential.items.creation_date of "
       "type float64"},
      {R"({"items":[{"creation_date":{"t":[1,-2E+999]}}]})",
       "json: cannot unmarshal number -2E+999 into field S3Credential.items.creation_date of "
       "type float64"},
      {R"({"items":[{"creation_date":1e308,"accessKey":"A"}]})", ""},
      {R"({"items":[{"creation_date":1e-400}]})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    base::Result<base::Json> json = base::ParseJson(c.body);
    ASSERT_TRUE(json.ok());
    S3CredentialPage page;
    base::Status st = DecodeS3CredentialPage(*json, page);
    EXPECT_EQ(st.ok() ? "" : st.error().message(), c.error);
  }
}

TEST(OSEClientReply, TenantsAndCurrentUser) {
  const std::string tenants =
      R"({"items":[{"id":"a","name":"A","active":true},{"id":"b","name":"B","active":false},{"id":"c","name":"C"}],"pageInfo":{"truncated":true}})";
  const std::string user =
      R"({"id":"u1","name":"alice","projectId":"a","projectName":"A","x":[1]})";
  auto server = StartRaw([&](const RawRequest& r) {
    return RawReply("200 OK", r.target == "/api/v1/core/current-user" ? user : tenants);
  });
  ASSERT_NE(server, nullptr);
  OSEClient client = MustClient(RawUrl(*server), "", false, Certs().adapter.cert_pem);
  base::Result<TenantPage> page = client.ListTenants();
  ASSERT_TRUE(page.ok()) << page.error().message();
  EXPECT_EQ(
      base::EncodeCompact(ToJson(*page)),
      R"({"items":[{"id":"a","name":"A","active":true},{"id":"b","name":"B","active":false},{"id":"c","name":"C"}],"pageInfo":{"truncated":true}})");
  base::Result<CurrentUser> me = client.GetCurrentUser("a");
  ASSERT_TRUE(me.ok()) << me.error().message();
  EXPECT_EQ(base::EncodeCompact(ToJson(*me)),
            R"({"id":"u1","name":"alice","projectId":"a","projectName":"A"})");
}

TEST(OSEClientRedirect, AuthorizationStaysWithTheSameHost) {
  struct Case {
    const char* name;
    std::string host;  // of the Location
    bool authorization;
  };
  const Case cases[] = {
      {"same host", "127.0.0.1", true},
      {"another host name for the same server", "localhost", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string location_host = c.host;
    int port = 0;
    auto server = StartRaw([&](const RawRequest& r) {
      if (r.target == "/api/v1/core/projects") {
        return RawReply(
            "302 Found", "",
            {"Location: https://" + location_host + ":" + std::to_string(port) + "/moved"});
      }
      return RawReply("200 OK", kTenantsBody);
    });
    ASSERT_NE(server, nullptr);
    port = server->port();
    OSEClient client = MustClient(RawUrl(*server), kToken, false, Certs().adapter.cert_pem);
    base::Result<TenantPage> page = client.ListTenants();
    ASSERT_TRUE(page.ok()) << page.error().message();
    std::vector<RawRequest> got = server->requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].target, "/moved");
    EXPECT_EQ(got[0].All("Authorization"),
              std::vector<std::string>{std::string("Bearer ") + kToken});
    EXPECT_EQ(got[1].All("Authorization"),
              c.authorization ? std::vector<std::string>{std::string("Bearer ") + kToken}
                              : std::vector<std::string>{});
    EXPECT_EQ(got[1].All("X-ZORVIK-NIMBAR-PROJECT-CONTEXT"), std::vector<std::string>{"*"});
  }
}

TEST(OSEClientRedirect, AtMostTenInARow) {
  int port = 0;
  auto server = StartRaw([&](const RawRequest&) {
    return RawReply("307 Temporary Redirect", "",
                    {"Location: https://127.0.0.1:" + std::to_string(port) + "/again"});
  });
  ASSERT_NE(server, nullptr);
  port = server->port();
  OSEClient client = MustClient(RawUrl(*server), kToken, false, Certs().adapter.cert_pem);
  base::Result<TenantPage> page = client.ListTenants();
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error().message(),
            "request failed: Get \"" + RawUrl(*server) + "/again\": stopped after 10 redirects");
  EXPECT_EQ(server->requests().size(), 11u);
}

// Real time: the exchange time-out is libcurl's timer. The adapter answers
// only when the test lets it (or after 60 s), so no machine is slow enough
// for the reply to come first; the 30 s bound only shows that the time-out,
// not the adapter, ended the wait.
TEST(OSEClientTimeout, SlowAdapter) {
  auto server = StartServer(Certs().adapter);
  ASSERT_NE(server, nullptr);
  auto answer = std::make_shared<std::atomic<bool>>(false);
  server->SetHandler([answer](const testsupport::RecordedRequest&) {
    for (int i = 0; i < 6000 && !answer->load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return TenantsReply();
  });
  OSEClient client = MustClient(server->url(), kToken, false, Certs().adapter.cert_pem,
                                std::chrono::milliseconds(300));
  auto start = std::chrono::steady_clock::now();
  base::Result<TenantPage> page = client.ListTenants();
  auto took = std::chrono::steady_clock::now() - start;
  answer->store(true);
  ASSERT_FALSE(page.ok());
  // libcurl's detail names the elapsed milliseconds, so only the fixed part
  // is compared.
  const std::string prefix =
      "request failed: Get \"" + server->url() +
      "/api/v1/core/projects\": Timeout was reached: Operation timed out after ";
  EXPECT_EQ(page.error().message().substr(0, prefix.size()), prefix);
  EXPECT_LT(took, std::chrono::seconds(30));
}

}  // namespace
}  // namespace objectstore::clients
