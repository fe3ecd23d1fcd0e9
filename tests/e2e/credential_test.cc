// `instance credential` run as a user runs it: the instance is found on the
// emulator's EAS, its adapter is reached over TLS trusting only the
// instance's spec.cert, and tenant and user are discovered when not given.
// Each case checks the whole output, the exit status and every request,
// with the headers the adapter received.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/instance_cli.h"
#include "support/emulator.h"
#include "support/kubeconfig_files.h"

namespace instance_e2e {
namespace {

using testsupport::Emulator;
using testsupport::EmulatorOptions;
using testsupport::TempDir;

// Expected JSON for the emulator's default credential. The upper-case NAME in both keys stands for
// the instance name, and Replace fills it in: for cr-one the access key becomes AK-cr-one. The
// search is case-sensitive, so the lower-case "name", "tenant_name" and "username" fields stay as
// they are.
const std::string kDefaultCredentials =
    "[\n"
    "  {\n"
    "    \"accessKey\": \"AK-NAME\",\n"
    "    \"secretKey\": \"SK-NAME\",\n"
    "    \"name\": \"default\",\n"
    "    \"active\": true,\n"
    "    \"creation_date\": \"2026-01-01T00:00:00Z\",\n"
    "    \"storageProjectId\": \"tenant-1\",\n"
    "    \"tenant_name\": \"default-tenant\",\n"
    "    \"storageUserId\": \"emulator-user\",\n"
    "    \"username\": \"emulator-user\"\n"
    "  }\n"
    "]\n";

// Returns a copy of `text` with the occurrences of `from` replaced. `from` must not be empty: an
// empty string matches at every position, so the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, at + to.size(), so a `to` that itself contains
  // `from` is not replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Fixture whose tests share one emulator. Faults and recorded requests are cleared before each
// test, but instances are not removed, so each test creates instances under names no other test
// creates. A new test needs fresh names too, since Create expects a 201.
class CredentialE2ETest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. Whether the emulator came up is checked in
  // SetUp, so a failed start is reported by each test.
  static void SetUpTestSuite() { emu_ = new Emulator(); }
  static void TearDownTestSuite() {
    delete emu_;
    emu_ = nullptr;
  }

  // A fatal failure here keeps the test body from running, so the tests may use emu_ without
  // checking it again.
  void SetUp() override {
    ASSERT_TRUE(emu_->ok()) << emu_->error();
    // A fault that an earlier test queued but did not use up would otherwise answer a request of
    // this one.
    ASSERT_EQ(emu_->ClearFaults(), "");
    ASSERT_EQ(emu_->ClearRequests(), "");
  }

  /// Creates a ready instance; without `cert` the emulator puts its adapter's
  /// certificate into spec.cert.
  void Create(const std::string& name, const std::string& cert = "") {
    nlohmann::json spec{{"regionName", "region-1"},
                        {"vpcName", "vpc-1"},
                        {"capacity", "1Gi"},
                        {"performanceClass", "Small"}};
    // The key is left out rather than sent empty: its absence is what makes the emulator fill in
    // its adapter's certificate.
    if (!cert.empty()) spec["cert"] = cert;
    nlohmann::json body{{"metadata", {{"name", name}}}, {"spec", spec}};
    testsupport::HttpReply r = emu_->Eas("POST", kObjectStores, body.dump());
    // ASSERT returns from Create, not from the calling test: the test is marked failed but goes on
    // to its next statement.
    ASSERT_EQ(r.status, 201) << r.error << r.body;
  }

  // One run of the command and all it must produce. Cases are written as plain brace lists, so the
  // order of the fields matters. `args` leaves out the program name, `out` and `err` are compared
  // whole, and `requests` lists the expected request lines in the order they arrive, across both
  // servers.
  struct Case {
    std::string what;
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err;
    std::vector<std::string> requests;
  };

  /// Runs each case and returns the requests of the last one.
  nlohmann::json RunCases(const std::vector<Case>& cases, const std::string& home = "") {
    nlohmann::json last;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + ": objectstore " + Join(c.args));
      // Cleared for each case, so the list read below holds just what this run caused. EXPECT is
      // used throughout because ASSERT needs a function returning void; a failed case therefore
      // does not stop the ones after it.
      EXPECT_EQ(emu_->ClearRequests(), "");
      // An empty `home` selects the emulator's own home directory, whose kubeconfig points at the
      // emulator. Passing another directory changes which kubeconfig the command finds.
      testsupport::ProcessResult got = RunCli(c.args, home.empty() ? emu_->home() : home);
      EXPECT_EQ(got.error, "");
      EXPECT_EQ(got.exit_code, c.exit_code);
      EXPECT_EQ(got.out, c.out);
      EXPECT_EQ(got.err, c.err);
      // Read after the command has exited, when it can send nothing more.
      last = emu_->Requests();
      EXPECT_EQ(RequestLines(last), c.requests);
    }
    // Stays a null JSON value if `cases` is empty. A caller that wants the headers of a particular
    // run must put that case last.
    return last;
  }

  // The request line expected when the command reads the instance from EAS.
  static std::string Get(const std::string& name) {
    return "eas GET " + kObjectStores + "/" + name;
  }
  // The request line expected at the adapter. `path` starts with a slash: Ose("cr-one",
  // "/projects") gives "ose GET /ose/cr-one/api/v1/core/projects".
  static std::string Ose(const std::string& name, const std::string& path) {
    return "ose GET /ose/" + name + "/api/v1/core" + path;
  }

  // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite. It is static
  // because both of those are static and each test runs in a new fixture object.
  static Emulator* emu_;
};

Emulator* CredentialE2ETest::emu_ = nullptr;

// The full path with nothing given: version check, instance, tenant list, current user,
// credentials. Each later request depends on an earlier reply, so the order of the five lines is
// part of what is checked.
TEST_F(CredentialE2ETest, DiscoversTenantAndUser) {
  Create("cr-one");
  nlohmann::json requests = RunCases({{
      "one tenant, no flags",
      {"instance", "credential", "cr-one"},
      0,
      "Auto-discovered tenant: tenant-1\n"
      "Auto-discovered user: emulator-user\n"
      "Credentials for user \"emulator-user\" on objectstore \"cr-one\":\n" +
          Replace(kDefaultCredentials, "NAME", "cr-one"),
      "",
      {kServiceInfos, Get("cr-one"), Ose("cr-one", "/projects"), Ose("cr-one", "/current-user"),
       Ose("cr-one", "/projects/tenant-1/users/emulator-user/credentials")},
  }});
  // Stops here on a wrong count, because the loop indexes entries 2 to 4.
  ASSERT_EQ(requests.size(), 5u);
  // The adapter gets the kubeconfig's token and the project context of each call.
  const std::vector<std::string> contexts = {"*", "tenant-1", "tenant-1"};
  // Entries 0 and 1 went to EAS, so the adapter's requests start at 2 and contexts[i - 2] pairs
  // them up. The tenant listing sends "*", as no tenant is known yet; the two requests after it
  // carry the discovered tenant-1.
  for (size_t i = 2; i < 5; ++i) {
    SCOPED_TRACE(requests[i]["path"].get<std::string>());
    EXPECT_EQ(Header(requests[i], "authorization"), "Bearer " + emu_->token());
    EXPECT_EQ(Header(requests[i], "accept"), "application/json");
    EXPECT_EQ(Header(requests[i], "content-type"), "application/json");
    EXPECT_EQ(Header(requests[i], "x-zorvik-nimbar-project-context"), contexts[i - 2]);
    EXPECT_EQ(requests[i]["body"], "");
  }
}

// Two tenants exist here, so the command cannot choose one itself, and the cases show what
// --tenant and --user change.
TEST_F(CredentialE2ETest, ExplicitTenantAndUser) {
  Create("cr-flags");
  // Credentials are keyed "tenant/user". The two entries differ on purpose: the first has a
  // numeric creation_date and no "active", the second has "active" false and no date. Tenant t-b
  // is inactive, yet naming it with --tenant still works.
  ASSERT_EQ(emu_->SetOseData({{"instance", "cr-flags"},
                              {"tenants",
                               {{{"id", "t-a"}, {"name", "Alpha"}},
                                {{"id", "t-b"}, {"name", "Beta"}, {"active", false}}}},
                              {"credentials",
                               {{"t-b/bob",
                                 {{{"accessKey", "AK"},
                                   {"secretKey", "SK"},
                                   {"creation_date", 1700000000},
                                   {"storageProjectId", "t-b"},
                                   {"storageUserId", "bob"}},
                                  {{"accessKey", "AK2"},
                                   {"secretKey", "SK2"},
                                   {"active", false},
                                   {"storageProjectId", "t-b"},
                                   {"storageUserId", "bob"}}}}}}}),
            "");
  // Fields the adapter left out are absent from the output rather than printed as null or a
  // default, and the numeric creation_date stays a number, where the default credential has a
  // string. An inactive credential is listed like the other.
  const std::string listing =
      "Credentials for user \"bob\" on objectstore \"cr-flags\":\n"
      "[\n"
      "  {\n"
      "    \"accessKey\": \"AK\",\n"
      "    \"secretKey\": \"SK\",\n"
      "    \"creation_date\": 1700000000,\n"
      "    \"storageProjectId\": \"t-b\",\n"
      "    \"storageUserId\": \"bob\"\n"
      "  },\n"
      "  {\n"
      "    \"accessKey\": \"AK2\",\n"
      "    \"secretKey\": \"SK2\",\n"
      "    \"active\": false,\n"
      "    \"storageProjectId\": \"t-b\",\n"
      "    \"storageUserId\": \"bob\"\n"
      "  }\n"
      "]\n";
  // Run on its own because RunCases returns the requests of its last case, and the header check
  // below needs those of this one.
  nlohmann::json requests = RunCases({
      {"both given: one adapter request, nothing discovered",
       {"instance", "credential", "cr-flags", "--tenant", "t-b", "--user=bob"},
       0,
       listing,
       "",
       {kServiceInfos, Get("cr-flags"), Ose("cr-flags", "/projects/t-b/users/bob/credentials")}},
  });
  ASSERT_EQ(requests.size(), 3u);
  // A tenant given by flag ends up in the project context header just as a discovered one does.
  EXPECT_EQ(Header(requests[2], "x-zorvik-nimbar-project-context"), "t-b");

  // Giving --user does not settle the tenant: the list goes to stdout, the error to stderr, and no
  // credentials are asked for. A user without credentials is a normal result with exit status 0,
  // while a tenant the adapter does not know is an error that quotes the adapter's reply body.
  RunCases({
      {"several tenants: listed, then refused",
       {"instance", "credential", "cr-flags", "--user", "bob"},
       1,
       "Multiple tenants found on objectstore \"cr-flags\":\n"
       "  t-a (Alpha)\n"
       "  t-b (Beta)\n",
       ErrorText("multiple tenants found", kCredentialUsage),
       {kServiceInfos, Get("cr-flags"), Ose("cr-flags", "/projects")}},
      {"a user without credentials",
       {"instance", "credential", "cr-flags", "--tenant", "t-a", "--user", "carol"},
       0,
       "No credentials found for user \"carol\" on objectstore \"cr-flags\".\n",
       "",
       {kServiceInfos, Get("cr-flags"), Ose("cr-flags", "/projects/t-a/users/carol/credentials")}},
      {"the adapter does not know the tenant",
       {"instance", "credential", "cr-flags", "--tenant", "nope", "--user", "bob"},
       1,
       "",
       ErrorText("failed to list credentials: OSE adapter returned 404 Not Found: "
                 "{\"error\":\"project \\\"nope\\\" not found\"}",
                 kCredentialUsage),
       {kServiceInfos, Get("cr-flags"), Ose("cr-flags", "/projects/nope/users/bob/credentials")}},
  });
}

// Tenant and user are discovered independently, so giving one skips just its own request. The
// three instances differ in what their adapter reports: the defaults, no tenant at all, and one
// inactive tenant.
TEST_F(CredentialE2ETest, TenantDiscoveredUserGivenAndOtherTenantShapes) {
  Create("cr-user");
  Create("cr-none");
  Create("cr-single");
  // json::array() spells out the empty array, which a bare {} would not produce.
  ASSERT_EQ(emu_->SetOseData({{"instance", "cr-none"}, {"tenants", nlohmann::json::array()}}), "");
  // Has its own current user, alice, so the expected output shows that the discovered ID is what
  // goes into the credentials path. The empty credentials object leads to the "No credentials
  // found" line.
  ASSERT_EQ(emu_->SetOseData({{"instance", "cr-single"},
                              {"current_user", {{"id", "alice"}, {"name", "Alice"}}},
                              {"tenants", {{{"id", "t-1"}, {"name", "One"}, {"active", false}}}},
                              {"credentials", nlohmann::json::object()}}),
            "");
  // In the last case the surplus argument "extra" is ignored and the run still succeeds.
  RunCases({
      {"user given: the current-user request is skipped",
       {"instance", "credential", "cr-user", "--user", "emulator-user"},
       0,
       "Auto-discovered tenant: tenant-1\n"
       "Credentials for user \"emulator-user\" on objectstore \"cr-user\":\n" +
           Replace(kDefaultCredentials, "NAME", "cr-user"),
       "",
       {kServiceInfos, Get("cr-user"), Ose("cr-user", "/projects"),
        Ose("cr-user", "/projects/tenant-1/users/emulator-user/credentials")}},
      {"no tenants",
       {"instance", "credential", "cr-none"},
       1,
       "",
       ErrorText("no tenants found on objectstore \"cr-none\"", kCredentialUsage),
       {kServiceInfos, Get("cr-none"), Ose("cr-none", "/projects")}},
      {"an inactive single tenant still counts; no credentials",
       {"instance", "credential", "cr-single", "extra"},
       0,
       "Auto-discovered tenant: t-1\n"
       "Auto-discovered user: alice\n"
       "No credentials found for user \"alice\" on objectstore \"cr-single\".\n",
       "",
       {kServiceInfos, Get("cr-single"), Ose("cr-single", "/projects"),
        Ose("cr-single", "/current-user"),
        Ose("cr-single", "/projects/t-1/users/alice/credentials")}},
  });
}

// The cases run from the earliest failure to the latest, and the request lists show how far the
// command got each time: a missing name stops it after the version check, a missing instance or an
// unusable certificate after the EAS read.
TEST_F(CredentialE2ETest, InstanceAndCertificateProblems) {
  // Text that holds no PEM block. --insecure-skip-tls-verify does not help in its case below: the
  // certificate is parsed before any connection, and the switch affects just the verification.
  Create("cr-badcert", "this is not a certificate");
  // A real certificate, but not the one the adapter presents.
  Create("cr-othercert", emu_->ca_pem());
  // Contains no .kube/config, so the command has no cluster to talk to.
  TempDir empty_home;
  RunCases({
      {"no instance name, after the version check",
       {"instance", "credential"},
       1,
       "",
       ErrorText("instance name is required", kCredentialUsage),
       {kServiceInfos}},
      {"instance that does not exist: the prefix appears twice",
       {"instance", "credential", "cr-missing"},
       1,
       "",
       ErrorText("failed to get objectstore \"cr-missing\": failed to get objectstore "
                 "\"cr-missing\": objectstores.kesa.zorvik.com \"cr-missing\" not found",
                 kCredentialUsage),
       {kServiceInfos, Get("cr-missing")}},
      {"spec.cert without a certificate: no adapter request",
       {"instance", "credential", "cr-badcert", "--insecure-skip-tls-verify"},
       1,
       "",
       ErrorText("failed to create OSE client: failed to parse certificate PEM: provided "
                 "certificate string is malformed or empty",
                 kCredentialUsage),
       {kServiceInfos, Get("cr-badcert")}},
      {"another certificate, verification off: works",
       {"instance", "credential", "cr-othercert", "--insecure-skip-tls-verify"},
       0,
       "Auto-discovered tenant: tenant-1\n"
       "Auto-discovered user: emulator-user\n"
       "Credentials for user \"emulator-user\" on objectstore \"cr-othercert\":\n" +
           Replace(kDefaultCredentials, "NAME", "cr-othercert"),
       "",
       {kServiceInfos, Get("cr-othercert"), Ose("cr-othercert", "/projects"),
        Ose("cr-othercert", "/current-user"),
        Ose("cr-othercert", "/projects/tenant-1/users/emulator-user/credentials")}},
  });
  // A separate call because RunCases uses one home for all its cases. The empty request list shows
  // that not even the version check was sent, so the instance named here need not exist.
  RunCases({{"no kubeconfig",
             {"instance", "credential", "cr-one"},
             1,
             "",
             ErrorText(kNoKubeconfig, kCredentialUsage),
             {}}},
           empty_home.path());

  // Without the switch the adapter's certificate is refused during the
  // handshake, so the adapter records nothing.
  RunCases({{"another certificate: refused",
             {"instance", "credential", "cr-othercert"},
             1,
             "",
             ErrorText("failed to auto-discover tenant for objectstore \"cr-othercert\": request "
                       "failed: Get \"https://" +
                           emu_->host() + ":" + std::to_string(emu_->ose_port()) +
                           "/ose/cr-othercert/api/v1/core/projects\": tls: failed to verify "
                           "certificate: x509: certificate signed by unknown authority",
                       kCredentialUsage),
             {kServiceInfos, Get("cr-othercert")}}});
}

// Fails one adapter step after another. Every run starts again from the tenant listing, so the
// output of the steps before the failing one must still appear.
TEST_F(CredentialE2ETest, AdapterErrorReplies) {
  Create("cr-err");
  // Queues a canned reply for adapter GETs whose path starts with `path`. The runs below rely on a
  // fault answering one request and then being spent: after the 403 for /projects, the next run
  // expects the tenant listing to succeed without any clearing in between.
  auto fault = [&](const std::string& path, int status, const std::string& body) {
    ASSERT_EQ(emu_->AddFault({{"server", "ose"},
                              {"method", "GET"},
                              {"path_prefix", "/ose/cr-err/api/v1/core" + path},
                              {"status", status},
                              {"body", body},
                              {"content_type", "application/json"}}),
              "");
  };
  fault("/projects", 403, "{\"error\":\"forbidden\"}");
  RunCases({{"tenant listing refused",
             {"instance", "credential", "cr-err"},
             1,
             "",
             ErrorText("failed to auto-discover tenant for objectstore \"cr-err\": OSE adapter "
                       "returned 403 Forbidden: {\"error\":\"forbidden\"}",
                       kCredentialUsage),
             {kServiceInfos, Get("cr-err"), Ose("cr-err", "/projects")}}});

  // The body is not JSON and is quoted as it came. The tenant line was already printed when this
  // request failed, so it stays on stdout although the exit status is 1.
  fault("/current-user", 500, "boom");
  RunCases({{"current user fails after the tenant line",
             {"instance", "credential", "cr-err"},
             1,
             "Auto-discovered tenant: tenant-1\n",
             ErrorText("failed to auto-discover current user: OSE adapter returned 500 Internal "
                       "Server Error: boom",
                       kCredentialUsage),
             {kServiceInfos, Get("cr-err"), Ose("cr-err", "/projects"),
              Ose("cr-err", "/current-user")}}});

  // The body would be a valid empty list; the status alone makes it an error. The long prefix
  // leaves the plain /projects request of the same run untouched.
  fault("/projects/tenant-1/users/emulator-user/credentials", 201, "{\"items\":[]}");
  RunCases(
      {{"201 is not a success for the adapter",
        {"instance", "credential", "cr-err"},
        1,
        "Auto-discovered tenant: tenant-1\n"
        "Auto-discovered user: emulator-user\n",
        ErrorText("failed to list credentials: OSE adapter returned 201 Created: "
                  "{\"items\":[]}",
                  kCredentialUsage),
        {kServiceInfos, Get("cr-err"), Ose("cr-err", "/projects"), Ose("cr-err", "/current-user"),
         Ose("cr-err", "/projects/tenant-1/users/emulator-user/credentials")}}});

  // Status and content type both claim a good JSON reply, so the failure comes from parsing the
  // body, at its first character '<'.
  fault("/projects", 200, "<html>not json</html>");
  RunCases({{"a success reply that is not JSON",
             {"instance", "credential", "cr-err"},
             1,
             "",
             ErrorText("failed to auto-discover tenant for objectstore \"cr-err\": failed to parse "
                       "response: invalid character '<' looking for beginning of value",
                       kCredentialUsage),
             {kServiceInfos, Get("cr-err"), Ose("cr-err", "/projects")}}});
}

// A TCP listener on 127.0.0.1 that accepts nothing: whether a client
// connected shows in its queue afterwards.
class SilentListener {
 public:
  // Binds to port 0, which lets the system pick a free port, and reads the choice back with
  // getsockname. If any step fails port_ stays 0, which the test checks before using it.
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(fd_, 4) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port_ = ntohs(addr.sin_port);
    }
  }
  ~SilentListener() { ::close(fd_); }
  int port() const { return port_; }
  // A pending connection makes a listening socket readable. The system completes the TCP handshake
  // without accept(), and the connection waits in the queue, so this can be asked after the client
  // has gone. The timeout of 0 makes poll return at once.
  bool Connected() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The token would travel in clear text over http, so the command must refuse the endpoint before
// it opens a connection.
TEST_F(CredentialE2ETest, AdapterEndpointWithoutTlsGetsNoToken) {
  SilentListener plain;
  ASSERT_NE(plain.port(), 0);
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(plain.port()) + "/ose/cr-plain";
  // The instance is not created on the emulator. This hand-written object is served through a
  // fault with status 200, which lets status.oseEndpoint hold an http address of the test's
  // choosing.
  nlohmann::json object{{"apiVersion", "kesa.zorvik.com/v1alpha1"},
                        {"kind", "ObjectStore"},
                        {"metadata", {{"name", "cr-plain"}}},
                        {"spec", {{"regionName", "r"}, {"capacity", "1Gi"}}},
                        {"status", {{"oseEndpoint", endpoint}}}};
  ASSERT_EQ(emu_->AddFault({{"server", "eas"},
                            {"method", "GET"},
                            {"path_prefix", kObjectStores + "/cr-plain"},
                            {"status", 200},
                            {"body", object.dump()},
                            {"content_type", "application/json"}}),
            "");
  RunCases({{"http endpoint refused",
             {"instance", "credential", "cr-plain"},
             1,
             "",
             ErrorText("failed to create OSE client: OSE adapter endpoint \"" + endpoint +
                           "\" does not use https",
                       kCredentialUsage),
             {kServiceInfos, Get("cr-plain")}}});
  // Checked after the command has exited. The request list could not show a connection here, since
  // the listener is not part of the emulator.
  EXPECT_FALSE(plain.Connected());
}

// IDs and names from the adapter are untrusted text: they are escaped when printed, and a value
// with a line break is refused as a header, where it would otherwise start a header of its own.
TEST_F(CredentialE2ETest, ControlCharactersInIdsNeitherReachHeadersNorTheTerminal) {
  Create("cr-ctl");
  ASSERT_EQ(emu_->SetOseData({{"instance", "cr-ctl"},
                              {"tenants", {{{"id", "t\r\nX-Injected: 1"}, {"name", "n"}}}}}),
            "");
  const std::string adapter = "https://" + emu_->host() + ":" + std::to_string(emu_->ose_port());
  // The tenant listing itself is sent, as its context is "*". The next request would carry the
  // tenant in its header and fails before it leaves, so /current-user is in the error text but not
  // in the request list. A bad --tenant is caught earlier still, before the instance is read.
  RunCases({{"discovered tenant: shown escaped, never sent as a header",
             {"instance", "credential", "cr-ctl"},
             1,
             "Auto-discovered tenant: t\\r\\nX-Injected: 1\n",
             ErrorText("failed to auto-discover current user: request failed: Get \"" + adapter +
                           "/ose/cr-ctl/api/v1/core/current-user\": invalid value for header "
                           "\"X-ZORVIK-NIMBAR-PROJECT-CONTEXT\": it contains CR, LF or NUL",
                       kCredentialUsage),
             {kServiceInfos, Get("cr-ctl"), Ose("cr-ctl", "/projects")}},
            {"--tenant with a line break: refused before the instance is read",
             {"instance", "credential", "cr-ctl", "--tenant", "a\nX-Injected: 1", "--user", "u"},
             1,
             "",
             ErrorText("invalid --tenant value \"a\\nX-Injected: 1\": it contains CR, LF or NUL",
                       kCredentialUsage),
             {kServiceInfos}}});

  // Terminal control sequences: the name would set the window title, the second ID would clear the
  // screen. The expected output has them as visible text, with ESC as \x1b and BEL as \a.
  ASSERT_EQ(emu_->SetOseData({{"instance", "cr-ctl"},
                              {"tenants",
                               {{{"id", "t1"}, {"name", "\x1b]0;title\x07"}},
                                {{"id", "t2\x1b[2J"}, {"name", "two"}}}}}),
            "");
  RunCases({{"listed tenants: shown escaped",
             {"instance", "credential", "cr-ctl"},
             1,
             "Multiple tenants found on objectstore \"cr-ctl\":\n"
             "  t1 (\\x1b]0;title\\a)\n"
             "  t2\\x1b[2J (two)\n",
             ErrorText("multiple tenants found", kCredentialUsage),
             {kServiceInfos, Get("cr-ctl"), Ose("cr-ctl", "/projects")}}});
}

// An ID the adapter reports empty would leave an empty segment in the
// credentials path: the step that discovered it fails, and nothing more is
// asked of the adapter.
TEST_F(CredentialE2ETest, EmptyDiscoveredIdsAreRefusedBeforeTheirPath) {
  Create("cr-blank");
  // Both messages name the flag that gets the user past the failing step; the last case below does
  // so with both flags given.
  const std::string no_tenant =
      "failed to auto-discover tenant for objectstore \"cr-blank\": the OSE adapter reported a "
      "tenant with an empty ID (name one with --tenant)";
  const std::string no_user =
      "failed to auto-discover current user: the OSE adapter reported a current user with an "
      "empty ID (name one with --user)";
  // An adapter state with the runs made against it. `data` leaves out "instance", which the loop
  // adds.
  struct Adapter {
    std::string what;
    nlohmann::json data;
    std::vector<Case> cases;
  };
  // With an empty tenant ID the run fails even when --user is given, and no "Auto-discovered
  // tenant" line is printed. A current user whose "id" is missing is treated like one whose "id"
  // is empty. With both flags given the broken current user does not matter, because it is not
  // asked for.
  const std::vector<Adapter> adapters = {
      {"a tenant with an empty ID",
       {{"tenants", {{{"id", ""}, {"name", "blank"}}}}, {"current_user", {{"id", "alice"}}}},
       {{"discovered",
         {"instance", "credential", "cr-blank"},
         1,
         "",
         ErrorText(no_tenant, kCredentialUsage),
         {kServiceInfos, Get("cr-blank"), Ose("cr-blank", "/projects")}},
        {"discovered with the user given",
         {"instance", "credential", "cr-blank", "--user", "alice"},
         1,
         "",
         ErrorText(no_tenant, kCredentialUsage),
         {kServiceInfos, Get("cr-blank"), Ose("cr-blank", "/projects")}}}},
      {"a current user with an empty ID",
       {{"tenants", {{{"id", "t-1"}, {"name", "One"}}}}, {"current_user", {{"id", ""}}}},
       {{"tenant discovered",
         {"instance", "credential", "cr-blank"},
         1,
         "Auto-discovered tenant: t-1\n",
         ErrorText(no_user, kCredentialUsage),
         {kServiceInfos, Get("cr-blank"), Ose("cr-blank", "/projects"),
          Ose("cr-blank", "/current-user")}},
        {"tenant given",
         {"instance", "credential", "cr-blank", "--tenant", "t-1"},
         1,
         "",
         ErrorText(no_user, kCredentialUsage),
         {kServiceInfos, Get("cr-blank"), Ose("cr-blank", "/current-user")}}}},
      {"a current user without an ID",
       {{"tenants", {{{"id", "t-1"}, {"name", "One"}}}}, {"current_user", {{"name", "Bob"}}}},
       {{"tenant given",
         {"instance", "credential", "cr-blank", "--tenant", "t-1"},
         1,
         "",
         ErrorText(no_user, kCredentialUsage),
         {kServiceInfos, Get("cr-blank"), Ose("cr-blank", "/current-user")}},
        {"both given: nothing is discovered",
         {"instance", "credential", "cr-blank", "--tenant", "t-1", "--user", "bob"},
         0,
         "No credentials found for user \"bob\" on objectstore \"cr-blank\".\n",
         "",
         {kServiceInfos, Get("cr-blank"),
          Ose("cr-blank", "/projects/t-1/users/bob/credentials")}}}},
  };
  for (const Adapter& a : adapters) {
    SCOPED_TRACE(a.what);
    // A copy, because `adapters` is const and the instance name still has to be added.
    nlohmann::json data = a.data;
    data["instance"] = "cr-blank";
    ASSERT_EQ(emu_->SetOseData(data), "");
    RunCases(a.cases);
  }
}

// Uses its own emulator instead of the fixture's, because the delay is an option of the whole
// emulator and would keep the other tests' instances from becoming ready.
TEST(CredentialProvisioningE2ETest, NoEndpointYet) {
  EmulatorOptions options;
  // One hour in milliseconds, far longer than the test runs, so the instance is still being
  // provisioned when the command reads it.
  options.ready_after_ms = 3600 * 1000;
  Emulator emu(options);
  ASSERT_TRUE(emu.ok()) << emu.error();
  nlohmann::json body{{"metadata", {{"name", "cr-prov"}}},
                      {"spec",
                       {{"regionName", "r"},
                        {"vpcName", "v"},
                        {"capacity", "1Gi"},
                        {"performanceClass", "Small"}}}};
  ASSERT_EQ(emu.Eas("POST", kObjectStores, body.dump()).status, 201);
  // Drops the POST that created the instance, so the list compared at the end holds just the
  // command's requests.
  ASSERT_EQ(emu.ClearRequests(), "");
  testsupport::ProcessResult got = RunCli({"instance", "credential", "cr-prov"}, emu.home());
  EXPECT_EQ(got.exit_code, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, ErrorText("objectstore \"cr-prov\" has no oseEndpoint yet (status: instance "
                               "is being provisioned); is it fully provisioned?",
                               kCredentialUsage));
  // The parentheses around the vector are needed: braces do not shield commas from the
  // preprocessor, which would split the list into extra macro arguments. The list ends with the
  // EAS read, as there is no adapter address to contact yet.
  EXPECT_EQ(RequestLines(emu.Requests()),
            (std::vector<std::string>{kServiceInfos, "eas GET " + kObjectStores + "/cr-prov"}));
}

}  // namespace
}  // namespace instance_e2e
