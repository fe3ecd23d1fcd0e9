// The transport as users meet it in the field, through the built executable
// and real TLS on loopback: a write that is never sent twice, client keys
// and server certificates handled as kubectl handles them, credential
// plugins run once per run, and no password or core file left behind.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/instance_cli.h"
#include "emulator/certs.h"
#include "support/https_server.h"
#include "support/kubeconfig_files.h"
#include "support/process.h"
#include "support/raw_tls_server.h"

namespace {

using testsupport::KubeconfigBuilder;
using testsupport::ProcessOptions;
using testsupport::ProcessResult;
using testsupport::RawRequest;
using testsupport::RawTlsServer;
using testsupport::TempDir;

using instance_e2e::kBinary;
const std::string kObjectStores = "/apis/kesa.zorvik.com/v1alpha1/objectstores";

const testsupport::TestPki& Pki() {
  std::string error;
  const testsupport::TestPki* pki = testsupport::SharedTestPki(&error);
  if (pki == nullptr) ADD_FAILURE() << error;
  return *pki;
}

std::string ServiceInfos() {
  return R"({"kind":"ServiceInfoList","apiVersion":"kesa.zorvik.com/v1alpha1","items":[)"
         R"({"kind":"ServiceInfo","metadata":{"name":"kesa-terlo"},"spec":{"version":"v9.1.1"}}]})";
}

// A reply that keeps the connection open for the next request.
std::string KeptReply(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A raw TLS server that keeps its connections open between replies; null
// (with the failure reported) when it cannot start.
std::unique_ptr<RawTlsServer> StartKept(testsupport::RawHandler handler) {
  std::string error;
  auto server = RawTlsServer::Start("127.0.0.1", 0, Pki().server_cert_pem, Pki().server_key_pem,
                                    std::move(handler), &error);
  if (server == nullptr) {
    ADD_FAILURE() << error;
    return server;
  }
  server->KeepConnectionsOpen();
  return server;
}

// A kubeconfig trusting the test CA, with a token, for `url`.
std::string KubeconfigFor(const TempDir& home, const std::string& url) {
  return home.Write("kubeconfig", KubeconfigBuilder(url).CaData(Pki().ca_pem).Token("t").Yaml());
}

// The executable with only PATH, HOME and KUBECONFIG set.
ProcessResult RunCli(const std::vector<std::string>& args, const std::string& home,
                     const std::string& kubeconfig) {
  return instance_e2e::RunCli(args, home, "", {{"KUBECONFIG", kubeconfig}});
}

// A create, an apply and a delete, each following the version check on the
// same kept connection, whose connection drops once the server has read the
// whole request. The server may have acted on it, so it must reach the
// server exactly once, and the command must fail.
TEST(WriteOnceE2ETest, WriteDroppedAfterSendingIsNotSentAgain) {
  TempDir home;
  const std::string spec = home.Write(
      "spec.json",
      R"({"name":"s1","regionName":"r","vpcName":"v","capacity":"1Gi","performanceClass":"Small"})");
  const std::string patch = home.Write("patch.json", R"({"cert":"C","key":"K"})");
  struct Case {
    std::vector<std::string> args;
    std::string method;
    std::string error;  // {url} is the server's URL
  };
  const std::string dropped =
      "the connection closed before a reply, after the request was sent; it was not sent again, "
      "as the server may have acted on it";
  const std::vector<Case> cases = {
      {{"instance", "create", "-f", spec},
       "POST",
       "Error: failed to create objectstore: failed to create objectstore \"s1\": Post "
       "\"{url}" +
           kObjectStores + "\": " + dropped},
      {{"instance", "apply", "s1", "-f", patch},
       "PATCH",
       "Error: failed to apply changes to objectstore \"s1\": failed to update objectstore \"s1\": "
       "Patch "
       "\"{url}" +
           kObjectStores + "/s1\": " + dropped},
      {{"instance", "delete", "s1", "--force"},
       "DELETE",
       "Error: failed to delete objectstore \"s1\": failed to delete objectstore \"s1\": Delete "
       "\"{url}" +
           kObjectStores + "/s1\": " + dropped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    auto server = StartKept([](const RawRequest& r) {
      return r.method == "GET" ? KeptReply(ServiceInfos()) : std::string();
    });
    ASSERT_NE(server, nullptr);
    const std::string url = "https://127.0.0.1:" + std::to_string(server->port());
    const std::string kubeconfig = KubeconfigFor(home, url);

    ProcessResult r = RunCli(c.args, home.path(), kubeconfig);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.exit_code, 1) << r.err;
    std::string want = c.error;
    want.replace(want.find("{url}"), 5, url);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), want);
    int writes = 0, checks = 0;
    for (const RawRequest& q : server->requests()) {
      writes += q.method == c.method;
      checks += q.method == "GET";
    }
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(checks, 1);  // the write went on the version check's connection
  }
}

// A read may still be sent again: the version check's connection is kept,
// and a get that finds it dropped is answered on a new one.
TEST(WriteOnceE2ETest, ReadOnADroppedKeptConnectionIsSentAgain) {
  TempDir home;
  std::atomic<int> gets_of_object{0};
  auto server = StartKept([&gets_of_object](const RawRequest& r) {
    if (r.target.find("serviceinfos") != std::string::npos) return KeptReply(ServiceInfos());
    if (++gets_of_object == 1) return std::string();  // dropped
    return KeptReply(R"({"metadata":{"name":"s1"},"spec":{"capacity":"1Gi"}})");
  });
  ASSERT_NE(server, nullptr);
  const std::string kubeconfig =
      KubeconfigFor(home, "https://127.0.0.1:" + std::to_string(server->port()));
  ProcessResult r = RunCli({"instance", "get", "s1", "-o", "json"}, home.path(), kubeconfig);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(gets_of_object, 2);
}

// ---- client keys and server certificates, beside kubectl ----

// The client key of the test PKI encrypted with a passphrase, as PKCS #8 or
// in the legacy form with a Proc-Type header.
std::string EncryptedKey(bool legacy) {
  BIO* in =
      BIO_new_mem_buf(Pki().client_key_pem.data(), static_cast<int>(Pki().client_key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
  BIO_free(in);
  if (key == nullptr) return "";
  BIO* out = BIO_new(BIO_s_mem());
  unsigned char pass[] = "secret";
  const int ok =
      legacy ? PEM_write_bio_PrivateKey_traditional(out, key, EVP_aes_256_cbc(), pass, 6, nullptr,
                                                    nullptr)
             : PEM_write_bio_PKCS8PrivateKey(out, key, EVP_aes_256_cbc(),
                                             reinterpret_cast<char*>(pass), 6, nullptr, nullptr);
  char* data = nullptr;
  const long len = BIO_get_mem_data(out, &data);
  std::string pem = ok == 1 ? std::string(data, static_cast<size_t>(len)) : "";
  BIO_free(out);
  EVP_PKEY_free(key);
  return pem;
}

// kubectl with the same kubeconfig, or nullopt when it is not installed.
std::optional<ProcessResult> Kubectl(const std::vector<std::string>& args, const std::string& home,
                                     const std::string& kubeconfig) {
  for (const char* dir : {"/usr/local/bin/", "/usr/bin/"}) {
    const std::string path = std::string(dir) + "kubectl";
    if (::access(path.c_str(), X_OK) != 0) continue;
    ProcessOptions options;
    options.argv = {path};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.env.full = std::map<std::string, std::string>{
        {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", home}, {"KUBECONFIG", kubeconfig}};
    options.timeout = std::chrono::seconds(60);
    return testsupport::RunProcess(options);
  }
  return std::nullopt;
}

// An encrypted client key, whether written in the kubeconfig or returned by
// a credential plugin, is refused before any connection with a one-line
// error that starts as kubectl's, for the instance and the cloud commands.
TEST(ClientKeyE2ETest, EncryptedKeyIsRefusedBeforeAnyConnection) {
  std::string error;
  auto server = testsupport::HttpsServer::Start(
      {Pki().server_cert_pem, Pki().server_key_pem, Pki().ca_pem}, &error);
  ASSERT_NE(server, nullptr) << error;
  const std::string refused(
      "tls: failed to parse private key: the client key is encrypted; use a key without a "
      "passphrase");
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "pkcs8");
    const std::string key = EncryptedKey(legacy);
    ASSERT_NE(key.find(legacy ? "Proc-Type: 4,ENCRYPTED" : "BEGIN ENCRYPTED PRIVATE KEY"),
              std::string::npos);
    TempDir home;
    const std::string plugin_reply =
        R"({"apiVersion":"client.authentication.k8s.io/v1","kind":"ExecCredential","status":{)"
        R"("clientCertificateData":)" +
        nlohmann::json(Pki().client_cert_pem).dump() + R"(,"clientKeyData":)" +
        nlohmann::json(key).dump() + "}}";
    const std::string plugin =
        home.Write("plugin.sh", "#!/bin/sh\ncat <<'EOF'\n" + plugin_reply + "\nEOF\n", 0755);
    const std::string in_file = home.Write(
        ".kube/config",
        KubeconfigBuilder(server->url())
            .CaData(Pki().ca_pem)
            .UserField("client-certificate-data", testsupport::Base64(Pki().client_cert_pem))
            .UserField("client-key-data", testsupport::Base64(key))
            .Yaml());
    const std::string from_plugin = home.Write(
        "plugin.kubeconfig",
        KubeconfigBuilder(server->url())
            .CaData(Pki().ca_pem)
            .UserField("exec", "{apiVersion: client.authentication.k8s.io/v1, command: " + plugin +
                                   ", interactiveMode: Never}")
            .Yaml());
    struct Case {
      std::vector<std::string> args;
      std::string kubeconfig;
      std::string want;
    };
    const std::vector<Case> cases = {
        {{"instance", "get", "s1"},
         in_file,
         "Error: failed to create EAS client: error creating clientset: " + refused},
        {{"instance", "get", "s1"},
         from_plugin,
         "Error: failed to create EAS client: error creating clientset: " + refused},
        {{"service", "version"}, in_file, "Error: " + refused},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(instance_e2e::Join(c.args) + " " + c.kubeconfig);
      ProcessResult r = RunCli(c.args, home.path(), c.kubeconfig);
      EXPECT_EQ(r.exit_code, 1) << r.err;
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.want);
      EXPECT_EQ(r.err.find("PRIVATE KEY"), std::string::npos);
    }
    EXPECT_TRUE(server->requests().empty());
    if (std::optional<ProcessResult> k =
            Kubectl({"get", "objectstores", "s1"}, home.path(), in_file)) {
      EXPECT_NE(k->err.find("tls: failed to parse private key"), std::string::npos) << k->err;
    }
  }
}

// A server certificate that names the host only in its Common Name is
// refused by the instance and cloud commands as kubectl refuses it.
TEST(ServerCertificateE2ETest, CommonNameOnlyIsRefusedAsKubectlRefusesIt) {
  certs::Result leaf =
      certs::IssueServerCert(certs::CertKey{Pki().ca_pem, Pki().ca_key_pem}, "127.0.0.1", {}, {});
  ASSERT_TRUE(leaf.ok()) << leaf.error;
  std::string error;
  auto server = testsupport::HttpsServer::Start({leaf->cert_pem, leaf->key_pem, ""}, &error);
  ASSERT_NE(server, nullptr) << error;
  TempDir home;
  const std::string kubeconfig = home.Write(
      "kubeconfig", KubeconfigBuilder(server->url()).CaData(Pki().ca_pem).Token("t").Yaml());
  const std::string legacy =
      "x509: certificate relies on legacy Common Name field, use SANs instead";
  ProcessResult r = RunCli({"instance", "get", "s1"}, home.path(), kubeconfig);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "Error: failed to get objectstore \"s1\": failed to get objectstore \"s1\": Get \"" +
                server->url() + kObjectStores +
                "/s1\": tls: failed to verify certificate: " + legacy);
  EXPECT_TRUE(server->requests().empty());
  if (std::optional<ProcessResult> k =
          Kubectl({"get", "objectstores", "s1"}, home.path(), kubeconfig)) {
    EXPECT_NE(k->err.find("tls: failed to verify certificate: " + legacy), std::string::npos)
        << k->err;
  }
}

// ---- credential plugins, core files, passwords ----

// A server that answers the version check and the get of any instance.
std::unique_ptr<testsupport::HttpsServer> InstanceServer() {
  std::string error;
  auto server =
      testsupport::HttpsServer::Start({Pki().server_cert_pem, Pki().server_key_pem, ""}, &error);
  if (server == nullptr) {
    ADD_FAILURE() << error;
    return server;
  }
  server->SetHandler([](const testsupport::RecordedRequest& r) {
    testsupport::Reply reply;
    reply.body = r.path.find("serviceinfos") != std::string::npos
                     ? ServiceInfos()
                     : R"({"metadata":{"name":"s1"},"spec":{"capacity":"1Gi"}})";
    return reply;
  });
  return server;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A plugin that notes each run (and the core file limit it inherited) and
// answers with a token; `before_reply` runs first in the same shell.
std::string PluginKubeconfig(const TempDir& home, const std::string& server_url,
                             const std::string& before_reply) {
  const std::string plugin = home.Write(
      "plugin.sh",
      "#!/bin/sh\necho run >> " + home.path() + "/runs\nulimit -c > " + home.path() +
          "/core-limit\n" + before_reply +
          "\necho '{\"apiVersion\":\"client.authentication.k8s.io/v1\",\"kind\":\"ExecCredential\","
          "\"status\":{\"token\":\"plugin-token\"}}'\n",
      0755);
  return home.Write("kubeconfig", KubeconfigBuilder(server_url)
                                      .CaData(Pki().ca_pem)
                                      .UserField("exec",
                                                 "{apiVersion: client.authentication.k8s.io/v1, "
                                                 "command: " +
                                                     plugin + ", interactiveMode: Never}")
                                      .Yaml());
}

// One run, one plugin run: the version check and the command share the
// credential the plugin gave.
TEST(CredentialPluginE2ETest, RunsOncePerRun) {
  auto server = InstanceServer();
  ASSERT_NE(server, nullptr);
  TempDir home;
  const std::string kubeconfig = PluginKubeconfig(home, server->url(), "");
  ProcessResult r = RunCli({"instance", "get", "s1", "-o", "json"}, home.path(), kubeconfig);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadAll(home.path() + "/runs"), "run\n");
  std::vector<testsupport::RecordedRequest> requests = server->requests();
  ASSERT_EQ(requests.size(), 2u);  // the version check, then the get
  for (const auto& q : requests) EXPECT_EQ(q.Header("Authorization"), "Bearer plugin-token");
}

// A plugin that leaves a child holding its standard output does not hold
// the command: once the plugin has exited, what it wrote is used. (The
// child lets go of standard error, which it would share with the command
// and so with this test's reader.)
TEST(CredentialPluginE2ETest, LingeringChildOfThePluginIsNotWaitedFor) {
  auto server = InstanceServer();
  ASSERT_NE(server, nullptr);
  TempDir home;
  const std::string kubeconfig = PluginKubeconfig(home, server->url(), "sleep 30 2>/dev/null &");
  const auto start = std::chrono::steady_clock::now();
  ProcessResult r = RunCli({"instance", "get", "s1", "-o", "json"}, home.path(), kubeconfig);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(server->requests().size(), 2u);
}

// The run lowers its own soft core file limit to 0, so a crash leaves no
// token in a core file; the plugin it starts inherits that limit, which
// shows it.
TEST(CoreFileE2ETest, SoftCoreLimitIsZero) {
#if defined(OBJECTSTORE_SANITIZED) || !defined(NDEBUG)
  GTEST_SKIP() << "sanitizer and debug builds keep the core file limit";
#endif
  rlimit core{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
  if (core.rlim_max == 0) GTEST_SKIP() << "core files are off for this machine";
  auto server = InstanceServer();
  ASSERT_NE(server, nullptr);
  TempDir home;
  const std::string kubeconfig = PluginKubeconfig(home, server->url(), "");
  ProcessOptions options;
  options.argv = {"/bin/sh", "-c",       "ulimit -c $(ulimit -H -c) && exec \"$0\" \"$@\"",
                  kBinary,   "instance", "get",
                  "s1"};
  options.env.full = std::map<std::string, std::string>{
      {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", home.path()}, {"KUBECONFIG", kubeconfig}};
  options.timeout = std::chrono::seconds(60);
  ProcessResult r = testsupport::RunProcess(options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadAll(home.path() + "/core-limit"), "0\n");
}

// A password in a URL with a typo in its port is masked in every error.
TEST(UrlPasswordE2ETest, MaskedWhenTheUrlDoesNotParse) {
  auto server = InstanceServer();
  ASSERT_NE(server, nullptr);
  TempDir home;
  struct Case {
    std::string name;
    std::string kubeconfig;
    std::vector<std::string> args;
  };
  const std::string proxy_typo = home.Write(
      "proxy.kubeconfig", KubeconfigBuilder(server->url())
                              .CaData(Pki().ca_pem)
                              .ClusterField("proxy-url", "http://user:Pass1234@127.0.0.1:3128x")
                              .Token("t")
                              .Yaml());
  const std::string server_typo = home.Write(
      ".kube/config",
      KubeconfigBuilder("https://user:Pass1234@127.0.0.1:6443x").CaData(Pki().ca_pem).Yaml());
  const std::vector<Case> cases = {
      {"proxy-url, instance", proxy_typo, {"instance", "get", "s1"}},
      {"server, instance", server_typo, {"instance", "get", "s1"}},
      {"server, cloud", server_typo, {"service", "version"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessResult r = RunCli(c.args, home.path(), c.kubeconfig);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.find("Pass1234"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("user:xxxxx@127.0.0.1:"), std::string::npos) << r.err;
  }
}

}  // namespace
