/*
 * Checks how an API client is built from a kubeconfig, how it prints a request as a curl command,
 * and how it sends requests and turns replies into a body or an error. Client tests work in a
 * temporary home folder that reaches the code through an injected environment lookup. Tests that
 * need replies run a TLS server on port 443 of a loopback address while the kubeconfig names port
 * 6443, so a reply arriving at all shows that the configured port was dropped. The server records
 * what it received for comparison. The last test covers how a reply body is written out.
 */
#include "objectstore/clients/api_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "emulator/certs.h"
#include "kube/kubeconfig.h"
#include "support/kubeconfig_files.h"
#include "support/raw_tls_server.h"
#include "support/refused_port.h"

namespace objectstore::clients {
namespace {

using testsupport::RawReply;
using testsupport::RawRequest;
using testsupport::RawTlsServer;

// Real requests carry this as a bearer token, but printed curl commands must show a placeholder
// instead and error messages must not contain it.
constexpr const char* kToken = "cloud-secret-token-123";

// A loopback address of this test process, so port 443 there is ours. Each
// test runs in a process of its own, several at once, so the address takes
// 14 bits of the process id.
std::string OwnAddress(int n) {
  // Process id 12345 has low byte 57 and next byte 48, so n = 10 gives 127.198.57.10. The second
  // part stays within 150 to 213. Callers keep to separate values of n: from 10, from 40, then 90
  // and 91.
  const unsigned pid = static_cast<unsigned>(getpid());
  return "127." + std::to_string(150 + ((pid >> 8) & 63)) + "." + std::to_string(pid & 255) + "." +
         std::to_string(n);
}

class TempHome {
 public:
  TempHome() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/api-client-XXXXXX";
    // mkdtemp fills in the X characters inside pattern itself, so the buffer must be writable;
    // dir_ takes a copy before pattern goes away.
    dir_ = mkdtemp(pattern.data());
  }
  ~TempHome() {
    // Removal errors go into ec and are dropped, because an exception leaving a destructor would
    // end the process.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& dir() const { return dir_; }
  void WriteKubeconfig(const std::string& text) const {
    std::filesystem::create_directories(dir_ + "/.kube");
    std::ofstream(dir_ + "/.kube/config") << text;
  }
  // Answers HOME and gives an empty string for any other name, so variables set on the machine
  // cannot reach the client through this lookup. The lambda holds its own copy of the path and
  // does not refer back to this object.
  base::EnvLookup Env() const {
    std::string home = dir_;
    return [home](const std::string& name) { return name == "HOME" ? home : std::string(); };
  }

 private:
  std::string dir_;
};

std::string Kubeconfig(const std::string& server, const std::string& ca_pem,
                       const std::string& token) {
  testsupport::KubeconfigBuilder config(server);
  if (!ca_pem.empty()) config.CaData(ca_pem);
  // Without a token the user entry gets a username field instead, and the client is then expected
  // to send and print no Authorization header.
  if (token.empty()) {
    config.UserField("username", "\"\"");
  } else {
    config.Token(token);
  }
  return config.Yaml();
}

APIClient MustClient(const TempHome& home) {
  base::Result<APIClient> c = NewAPIClient(home.Env());
  // ASSERT macros work only in functions returning void, so this helper reports a failure with
  // EXPECT. The error text is read only when the check fails.
  EXPECT_TRUE(c.ok()) << c.error().message();
  return std::move(c).value();
}

TEST(NewAPIClientTest, Failures) {
  struct Case {
    const char* name;
    std::string kubeconfig;  // empty: no file
    std::string want;        // "$HOME" stands for the home folder
  };
  const Case cases[] = {
      {"no kubeconfig", "",
       "error loading kubeconfig: stat $HOME/.kube/config: no such file or directory"},
      {"no current context", "apiVersion: v1\nkind: Config\nclusters: []\n",
       "error loading kubeconfig: invalid configuration: no configuration has been provided, try "
       "setting KUBERNETES_MASTER environment variable"},
      {"server address that is no URL", Kubeconfig("cloud.example:6443", "", kToken),
       "error parsing host: parse cloud.example:6443: Unsupported URL scheme"},
      {"CA data that is no certificate",
       testsupport::KubeconfigBuilder("https://10.1.2.3:6443").CaData("junk").Token("t").Yaml(),
       "unable to load root certificates: unable to parse bytes as PEM block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    // An empty text means that no file is written, so the first row meets the stat error and not a
    // parse error.
    if (!c.kubeconfig.empty()) home.WriteKubeconfig(c.kubeconfig);
    base::Result<APIClient> client = NewAPIClient(home.Env());
    ASSERT_FALSE(client.ok());
    std::string want = c.want;
    // The folder name is known only at run time, so the 5 characters of the placeholder are
    // swapped for it here.
    if (size_t at = want.find("$HOME"); at != std::string::npos) want.replace(at, 5, home.dir());
    EXPECT_EQ(client.error().message(), want);
  }
}

TEST(NewAPIClientTest, EmptyHomeMeansTheWorkingDirectory) {
  TempHome home;
  std::string old = std::filesystem::current_path().string();
  // The working directory belongs to the whole process, and both clients must be built while it
  // points at the temporary folder: one before the kubeconfig exists, one after.
  std::filesystem::current_path(home.dir());
  base::Result<APIClient> missing = NewAPIClient([](const std::string&) { return std::string(); });
  home.WriteKubeconfig(Kubeconfig("https://cwd.example:6443", "", kToken));
  base::Result<APIClient> found = NewAPIClient([](const std::string&) { return std::string(); });
  // Restored ahead of the assertions, because a failing ASSERT returns at once and would leave the
  // process in a folder that is about to be deleted.
  std::filesystem::current_path(old);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(),
            "error loading kubeconfig: stat .kube/config: no such file or directory");
  ASSERT_TRUE(found.ok()) << found.error().message();
  EXPECT_EQ(found->host(), "cwd.example");
}

TEST(NewAPIClientTest, BaseUrlIsTheHostAlone) {
  struct Case {
    std::string server;
    std::string host;
  };
  // The port and any path are dropped and the brackets of an IPv6 address are removed, but letter
  // case is kept as written.
  const Case cases[] = {
      {"https://api.example:6443", "api.example"},
      {"https://API.Example.com:6443/prefix/", "API.Example.com"},
      {"https://10.0.0.7", "10.0.0.7"},
      {"https://[::1]:6443", "::1"},
      {"https://[fd00::12]", "fd00::12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    TempHome home;
    home.WriteKubeconfig(Kubeconfig(c.server, "", kToken));
    EXPECT_EQ(MustClient(home).host(), c.host);
  }
}

TEST(APIClientCurl, CommandLines) {
  struct Case {
    const char* name;
    std::string server;
    std::string token;
    std::string method;
    RequestOptions options;
    std::string want;
  };
  RequestOptions version;
  version.version = "40.0";
  RequestOptions with_payload = version;
  with_payload.payload = base::Json::Object(
      {{"instancesPerCluster", base::Json::Int(4)}, {"note", base::Json::String("a<b & 'c'")}});
  RequestOptions contexts = version;
  contexts.tenant_context = "tenant-a";
  contexts.project_context = "project-b";
  RequestOptions nan_payload;
  // JSON has no form for NaN, so this payload cannot be encoded. The printed command then carries
  // an empty -d argument, whereas sending such a payload returns an error.
  nan_payload.payload = base::Json::Double(std::nan(""));
  const std::string path = "/api/extension/trevanic/kesa-terlo/internal-config";
  // Options that are not set leave their header out: without a version neither media type line
  // appears, and without a token no Authorization. A backslash joins each line to the next, so the
  // last one has none, and a blank line ends the text. Port 6443 does not appear, and an IPv6 host
  // gets its brackets back.
  const Case cases[] = {
      {"GET with version and token", "https://cloud.example:6443", kToken, "GET", version,
       "curl -k --request GET "
       "\"https://cloud.example/api/extension/trevanic/kesa-terlo/internal-config\" \\\n"
       "      --header \"Content-Type: application/json;version=40.0\" \\\n"
       "      --header \"Accept: application/json;version=40.0\" \\\n"
       "      --header \"Authorization: Bearer <redacted>\"\n\n"},
      {"PUT with payload", "https://cloud.example:6443", kToken, "PUT", with_payload,
       "curl -k --request PUT "
       "\"https://cloud.example/api/extension/trevanic/kesa-terlo/internal-config\" \\\n"
       "      --header \"Content-Type: application/json;version=40.0\" \\\n"
       "      --header \"Accept: application/json;version=40.0\" \\\n"
       "      --header \"Authorization: Bearer <redacted>\" \\\n"
       "      -d '{\"instancesPerCluster\":4,\"note\":\"a\\u003cb \\u0026 'c'\"}'\n\n"},
      {"no token", "https://cloud.example", "", "GET", version,
       "curl -k --request GET "
       "\"https://cloud.example/api/extension/trevanic/kesa-terlo/internal-config\" \\\n"
       "      --header \"Content-Type: application/json;version=40.0\" \\\n"
       "      --header \"Accept: application/json;version=40.0\"\n\n"},
      {"nothing but the URL", "https://cloud.example", "", "DELETE", RequestOptions{},
       "curl -k --request DELETE "
       "\"https://cloud.example/api/extension/trevanic/kesa-terlo/internal-config\"\n\n"},
      {"contexts", "https://cloud.example", kToken, "GET", contexts,
       "curl -k --request GET "
       "\"https://cloud.example/api/extension/trevanic/kesa-terlo/internal-config\" \\\n"
       "      --header \"Content-Type: application/json;version=40.0\" \\\n"
       "      --header \"Accept: application/json;version=40.0\" \\\n"
       "      --header \"Authorization: Bearer <redacted>\" \\\n"
       "      --header \"X-ZORVIK-NIMBAR-TENANT-CONTEXT: tenant-a\" \\\n"
       "      --header \"X-ZORVIK-NIMBAR-PROJECT-CONTEXT: project-b\"\n\n"},
      {"IPv6 host in brackets", "https://[fd00::12]:6443", "", "GET", version,
       "curl -k --request GET "
       "\"https://[fd00::12]/api/extension/trevanic/kesa-terlo/internal-config\" \\\n"
       "      --header \"Content-Type: application/json;version=40.0\" \\\n"
       "      --header \"Accept: application/json;version=40.0\"\n\n"},
      {"payload that cannot be encoded", "https://cloud.example", "", "PUT", nan_payload,
       "curl -k --request PUT "
       "\"https://cloud.example/api/extension/trevanic/kesa-terlo/internal-config\" \\\n"
       "      -d ''\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    home.WriteKubeconfig(Kubeconfig(c.server, "", c.token));
    APIClient client = MustClient(home);
    std::string got = client.CurlCommand(c.method, path, c.options);
    EXPECT_EQ(got, c.want);
    // Both ways of getting the command must agree to the last byte, closing blank line included.
    std::ostringstream printed;
    client.PrintCurl(printed, c.method, path, c.options);
    EXPECT_EQ(printed.str(), c.want);
  }
}

// A cloud API stand-in on port 443 of an address of its own, trusted by the
// kubeconfig, whose server names port 6443.
struct Cloud {
  // Kept without brackets even for IPv6; Start adds them where a URL needs them.
  std::string address;
  certs::CertKey cert;
  std::unique_ptr<RawTlsServer> server;
  TempHome home;

  // The certificate comes first, since both the server and the kubeconfig need it. If the
  // certificate or the server cannot be made, the result is false and no kubeconfig is written.
  bool Start(const std::string& addr, testsupport::RawHandler handler, const std::string& token,
             std::string* error) {
    address = addr;
    certs::Result made = certs::SelfSignedServerCert("cloud", {addr}, {});
    if (!made.ok()) {
      *error = made.error;
      return false;
    }
    cert = *made;
    server = RawTlsServer::Start(addr, 443, cert.cert_pem, cert.key_pem, std::move(handler), error);
    if (!server) return false;
    std::string host = addr.find(':') != std::string::npos ? "[" + addr + "]" : addr;
    // The certificate is self-signed, so it doubles as the CA data that lets the client verify
    // this server.
    home.WriteKubeconfig(Kubeconfig("https://" + host + ":6443", cert.cert_pem, token));
    return true;
  }
};

TEST(APIClientRequest, GoesToPort443WithHeadersInOrder) {
  struct Case {
    const char* name;
    std::string token;
    std::string method;
    RequestOptions options;
    std::vector<std::pair<std::string, std::string>> headers;  // after Host
    std::string body;
  };
  RequestOptions version;
  version.version = "40.0";
  RequestOptions put = version;
  put.payload = base::Json::Object({{"instancesPerCluster", base::Json::Int(4)}});
  RequestOptions contexts = version;
  contexts.tenant_context = "tenant-a";
  contexts.project_context = "project-b";
  const std::string media = "application/json;version=40.0";
  // Headers are compared as an ordered list, so a swapped, extra or missing one fails.
  // Content-Type goes with the version and not with a body, which is why the GET rows have it too.
  // Content-Length is 25 because {"instancesPerCluster":4} has 21 characters for the quoted key
  // and 4 for the braces, the colon and the digit.
  const Case cases[] = {
      {"GET with version and token",
       kToken,
       "GET",
       version,
       {{"Content-Type", media},
        {"Accept", media},
        {"Authorization", std::string("Bearer ") + kToken},
        {"Accept-Encoding", "gzip"}},
       ""},
      {"PUT with payload",
       kToken,
       "PUT",
       put,
       {{"Content-Type", media},
        {"Accept", media},
        {"Authorization", std::string("Bearer ") + kToken},
        {"Accept-Encoding", "gzip"},
        {"Content-Length", "25"}},
       R"({"instancesPerCluster":4})"},
      {"contexts",
       kToken,
       "GET",
       contexts,
       {{"Content-Type", media},
        {"Accept", media},
        {"Authorization", std::string("Bearer ") + kToken},
        {"X-ZORVIK-NIMBAR-TENANT-CONTEXT", "tenant-a"},
        {"X-ZORVIK-NIMBAR-PROJECT-CONTEXT", "project-b"},
        {"Accept-Encoding", "gzip"}},
       ""},
      {"no token, no version", "", "GET", RequestOptions{}, {{"Accept-Encoding", "gzip"}}, ""},
  };
  // Each case starts its own server on port 443, so each one gets an address of its own.
  int n = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cloud cloud;
    std::string error;
    ASSERT_TRUE(cloud.Start(
        OwnAddress(n++), [](const RawRequest&) { return RawReply("200 OK", "{\"a\":1}"); }, c.token,
        &error))
        << error;
    APIClient client = MustClient(cloud.home);
    base::Result<std::string> body = client.DoRequest(c.method, "/x/y", c.options);
    ASSERT_TRUE(body.ok()) << body.error().message();
    EXPECT_EQ(*body, "{\"a\":1}");
    std::vector<RawRequest> got = cloud.server->requests();
    // One call must make exactly one request; this also guards the indexing below.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, c.method);
    EXPECT_EQ(got[0].target, "/x/y");
    // Host carries the bare address, because 443 is the default port of https.
    std::vector<std::pair<std::string, std::string>> want = {{"Host", cloud.address}};
    want.insert(want.end(), c.headers.begin(), c.headers.end());
    EXPECT_EQ(got[0].headers, want);
    EXPECT_EQ(got[0].body, c.body);
  }
}

// A reply that ends early is reported by where it stopped. Once a Content-Length has arrived, the
// missing body bytes are counted, so a head cut after "Content-Length: 29" reports 29 remaining.
// Without one, a head that stops before its blank line is reported as cut inside the headers, even
// when its last line is whole.
TEST(APIClientRequest, Replies) {
  struct Case {
    const char* name;
    std::string method;
    testsupport::RawAnswer reply;
    bool ok;
    std::string want;  // body or error; "{url}" stands for the request's URL
  };
  // The body sent is 10 characters of the announced 50, which gives the 40 remaining bytes in the
  // expected error.
  const std::string cut_body =
      "HTTP/1.1 200 OK\r\nContent-Length: 50\r\nConnection: close\r\n\r\n{\"partial\"";
  const std::string partial =
      "Transferred a partial file: transfer closed with 40 bytes "
      "remaining to read";
  // The same bytes as cut_body, but the connection ends in a reset instead of a normal close,
  // which yields a different error.
  testsupport::RawAnswer reset_in_body(cut_body);
  reset_in_body.reset = true;
  // Any complete 2xx reply succeeds, 299 included. When a PUT got status 200 but its body was cut,
  // the message says the server accepted it, so the reader knows the change may be in place. A
  // refusal keeps its status and whatever text arrived, shortened to 2048 characters plus "...".
  // The body limit is 64 MiB, or 67108864 bytes, and the rows send one byte more; going past it
  // replaces even an error status.
  const Case cases[] = {
      {"200", "GET", RawReply("200 OK", "{\"v\":1}"), true, "{\"v\":1}"},
      {"204 with an empty body", "GET", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n",
       true, ""},
      {"299", "GET", RawReply("299 Odd", "fine"), true, "fine"},
      {"404", "GET", RawReply("404 Not Found", "not found"), false,
       "api error (status 404): not found"},
      {"500", "GET", RawReply("500 Internal Server Error", "oops"), false,
       "api error (status 500): oops"},
      {"302 without a place to go", "GET", RawReply("302 Found", "moved"), false,
       "api error (status 302): moved"},
      // What came of a cut reply is never taken for the value.
      {"body cut short", "GET", cut_body, false, "Get \"{url}\": " + partial},
      {"body of an accepted PUT cut short", "PUT", cut_body, false,
       "the server accepted the request (status 200) but its reply was cut short: Put \"{url}\": " +
           partial},
      {"body cut by a reset", "GET", reset_in_body, false,
       "Get \"{url}\": Failure when receiving data from the peer: Recv failure: Connection reset "
       "by peer"},
      {"head cut inside a header line", "GET", "HTTP/1.1 200 OK\r\nContent-Type: application/js",
       false, "Get \"{url}\": reply cut short inside its headers"},
      {"head cut after a whole header line", "PUT", "HTTP/1.1 200 OK\r\nX-Note: n\r\n", false,
       "Put \"{url}\": reply cut short inside its headers"},
      {"head cut after its length", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 29\r\n", false,
       "Get \"{url}\": Transferred a partial file: transfer closed with 29 bytes remaining to "
       "read"},
      {"nothing at all", "GET", "", false,
       "Get \"{url}\": Server returned nothing (no headers, no data): Empty reply from server"},
      // A refusal is one whatever came of its explanation.
      {"error body cut short", "GET",
       "HTTP/1.1 503 Busy\r\nContent-Length: 50\r\nConnection: close\r\n\r\nbusy", false,
       "api error (status 503): busy"},
      {"error body of a PUT cut short", "PUT",
       "HTTP/1.1 409 Conflict\r\nContent-Length: 50\r\nConnection: close\r\n\r\ntaken", false,
       "api error (status 409): taken"},
      {"a long error body is cut in the message", "GET",
       RawReply("500 Internal Server Error", std::string(5000, 'e')), false,
       "api error (status 500): " + std::string(2048, 'e') + "..."},
      {"body past the bound: an error, not what came", "GET",
       RawReply("200 OK", std::string((size_t{64} << 20) + 1, ' ')), false,
       "Get \"{url}\": reply body larger than 64 MiB"},
      {"error body past the bound", "GET",
       RawReply("500 Internal Server Error", std::string((size_t{64} << 20) + 1, 'e')), false,
       "Get \"{url}\": reply body larger than 64 MiB"},
      {"body of an accepted PUT past the bound", "PUT",
       RawReply("200 OK", std::string((size_t{64} << 20) + 1, ' ')), false,
       "Put \"{url}\": reply body larger than 64 MiB"},
  };
  // Starts clear of the addresses used by the other tests and must stay below 90, which the
  // transport test takes.
  int n = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cloud cloud;
    std::string error;
    testsupport::RawAnswer raw = c.reply;
    ASSERT_TRUE(cloud.Start(
        OwnAddress(n++), [raw](const RawRequest&) { return raw; }, kToken, &error))
        << error;
    RequestOptions options;
    options.version = "40.0";
    if (c.method == "PUT") options.payload = base::Json::Object({{"n", base::Json::Int(1)}});
    base::Result<std::string> body = MustClient(cloud.home).DoRequest(c.method, "/p", options);
    if (c.ok) {
      ASSERT_TRUE(body.ok()) << body.error().message();
      EXPECT_EQ(*body, c.want);
    } else {
      ASSERT_FALSE(body.ok());
      std::string want = c.want;
      // The address is chosen per case, so the URL is filled in here, without a port. Rows lacking
      // the placeholder are compared as they stand.
      if (size_t at = want.find("{url}"); at != std::string::npos) {
        want.replace(at, 5, "https://" + cloud.address + "/p");
      }
      EXPECT_EQ(body.error().message(), want);
    }
    // Checked for failures too: a client that tried again after a cut or empty reply would be
    // caught here, and repeating a PUT could apply a change twice.
    EXPECT_EQ(cloud.server->requests().size(), 1u);
  }
}

TEST(APIClientRequest, IPv6HostIsBracketed) {
  Cloud cloud;
  std::string error;
  // Unlike the 127.x addresses, ::1 is a single address shared by all processes and may be absent,
  // so a failed start skips the test.
  if (!cloud.Start(
          "::1", [](const RawRequest&) { return RawReply("200 OK", "six"); }, kToken, &error)) {
    GTEST_SKIP() << "no IPv6 loopback to listen on: " << error;
  }
  APIClient client = MustClient(cloud.home);
  // The host is stored bare, while the Host header and the printed URL below put the brackets
  // back.
  EXPECT_EQ(client.host(), "::1");
  base::Result<std::string> body = client.DoRequest("GET", "/v6", RequestOptions{});
  ASSERT_TRUE(body.ok()) << body.error().message();
  EXPECT_EQ(*body, "six");
  std::vector<RawRequest> got = cloud.server->requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].All("Host"), std::vector<std::string>{"[::1]"});
  EXPECT_EQ(client.CurlCommand("GET", "/v6", RequestOptions{}),
            "curl -k --request GET \"https://[::1]/v6\" \\\n"
            "      --header \"Authorization: Bearer <redacted>\"\n\n");
}

TEST(APIClientRequest, TransportErrorsComeUnchanged) {
  TempHome home;
  const std::string address = OwnAddress(90);
  // This object must live until the request is done, since it holds the port that the connection
  // is refused on.
  testsupport::RefusedPort refused(address, 443);  // held, never listening
  ASSERT_TRUE(refused.ok()) << refused.error();
  home.WriteKubeconfig(Kubeconfig("https://" + address + ":6443", "", kToken));
  base::Result<std::string> body = MustClient(home).DoRequest("GET", "/p", RequestOptions{});
  ASSERT_FALSE(body.ok());
  // libcurl's detail names the elapsed time; the fixed part is compared.
  const std::string prefix = "Get \"https://" + address +
                             "/p\": Couldn't connect to server: Failed to connect to " + address +
                             " port 443 after ";
  // A message shorter than the prefix is safe to cut with substr and simply compares unequal.
  EXPECT_EQ(body.error().message().substr(0, prefix.size()), prefix);
  EXPECT_EQ(body.error().message().find(kToken), std::string::npos);
}

TEST(APIClientRequest, PayloadThatCannotBeEncoded) {
  TempHome home;
  // No server runs at this address. Encoding has to fail before a connection is tried, or a
  // connect error would come back instead.
  home.WriteKubeconfig(Kubeconfig("https://" + OwnAddress(91), "", kToken));
  RequestOptions options;
  options.payload = base::Json::Object({{"x", base::Json::Double(INFINITY)}});
  base::Result<std::string> body = MustClient(home).DoRequest("PUT", "/p", options);
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.error().message(), "marshal payload failed: json: unsupported value: +Inf");
}

TEST(WriteReplyBodyTest, JsonIsReindentedElseKept) {
  struct Case {
    std::string body;
    std::string want;
  };
  // Valid JSON is written with sorted keys and two-space indents, and the last of two equal keys
  // wins. Numbers pass through a double: 1.50 becomes 1.5, 2e3 becomes 2000, and
  // 12345678901234567890 loses its last digits. Text that is not one whole JSON value is kept
  // unchanged, as is 1e400, which is too large for a double. A newline is added in each case, so
  // an empty body gives just that.
  const Case cases[] = {
      {R"({"b":1,"a":{"d":[1.50,2e3],"c":"<&>"}})",
       "{\n  \"a\": {\n    \"c\": \"\\u003c\\u0026\\u003e\",\n    \"d\": [\n      1.5,\n      "
       "2000\n"
       "    ]\n  },\n  \"b\": 1\n}\n"},
      {"[]", "[]\n"},
      {" 12345678901234567890 ", "12345678901234567000\n"},
      {R"({"k":1,"k":2})", "{\n  \"k\": 2\n}\n"},
      {"not json", "not json\n"},
      {"{\"a\":1} trailing", "{\"a\":1} trailing\n"},
      {"", "\n"},
      {"1e400", "1e400\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::ostringstream out;
    WriteReplyBody(out, c.body);
    EXPECT_EQ(out.str(), c.want);
  }
}

}  // namespace
}  // namespace objectstore::clients
