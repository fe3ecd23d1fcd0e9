// Kubeconfigs that are not what they seem: a quoted scalar left open (which
// a lenient reader folds into one value running to the end of the file,
// another user's credential included), a credential written as a map or a
// list, a boolean written as text. The executable refuses each before it
// sends anything, with kubectl's words; a recording server shows that
// nothing reached it. kubectl, when installed, is asked about the same
// files.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/instance_cli.h"
#include "support/https_server.h"
#include "support/kubeconfig_files.h"
#include "support/process.h"

namespace instance_e2e {
namespace {

using testsupport::HttpsServer;
using testsupport::Reply;

constexpr char kSecret[] = "PROD-ADMIN-SECRET";

/// What kubectl says about the file: the text after `error loading config
/// file "<path>": `; "" when kubectl is not installed.
std::string KubectlReason(const std::string& home, const std::string& path, bool* installed) {
  testsupport::ProcessOptions kubectl;
  kubectl.argv = {"kubectl", "get", "--raw", "/version"};
  kubectl.env.full = {
      {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", home}, {"KUBECONFIG", path}};
  kubectl.timeout = std::chrono::seconds(30);
  testsupport::ProcessResult got = testsupport::RunProcess(kubectl);
  *installed = got.error.empty() && got.exit_code != 127;
  const std::string head = "error loading config file \"" + path + "\": ";
  const size_t at = got.err.find(head);
  if (at == std::string::npos) return got.err;
  std::string reason = got.err.substr(at + head.size());
  return reason.substr(0, reason.find('\n'));
}

class HostileKubeconfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    const testsupport::TestPki* pki = nullptr;
    server_ = HttpsServer::StartWithSharedPki(&pki, &error);
    ASSERT_NE(server_, nullptr) << error;
    server_->SetHandler([](const testsupport::RecordedRequest&) {
      return Reply{.status = 404, .body = "", .content_type = "text/plain"};
    });
    ca_ = home_.Write("ca.pem", pki->ca_pem);
  }

  /// A kubeconfig whose current user (first) has `user` as its fields and
  /// whose cluster has `cluster` (the server, and the CA unless `cluster`
  /// says otherwise); a second user holds the production secret.
  std::string Kubeconfig(const std::string& cluster, const std::string& user) const {
    return "apiVersion: v1\nkind: Config\ncurrent-context: c\n"
           "contexts:\n- name: c\n  context:\n    cluster: k\n    user: u\n"
           "clusters:\n- name: k\n  cluster:\n    server: " +
           server_->url() + "\n" + cluster + "users:\n- name: u\n  user:\n" + user +
           "- name: prod-admin\n  user:\n    token: " + kSecret + "\n";
  }

  testsupport::TempDir home_;
  std::unique_ptr<HttpsServer> server_;
  std::string ca_;
};

TEST_F(HostileKubeconfigTest, RefusedBeforeAnyRequestWithKubectlsWords) {
  const std::string ca = "    certificate-authority: " + ca_ + "\n";
  struct Case {
    std::string name;
    std::string cluster;
    std::string user;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"open double quote in the token", ca, "    token: \"tok-a\n",
       "yaml: line 21: found unexpected end of stream"},
      {"open single quote in the token", ca, "    token: 'tok-a\n",
       "yaml: line 21: found unexpected end of stream"},
      {"open quote in the password", ca, "    username: u\n    password: \"pw-a\n",
       "yaml: line 22: found unexpected end of stream"},
      {"token as a map", ca, "    token: {value: tok-a}\n",
       "json: cannot unmarshal object into Go struct field AuthInfo.users.user.token of type "
       "string"},
      {"token as a list", ca, "    token:\n    - tok-a\n",
       "json: cannot unmarshal array into Go struct field AuthInfo.users.user.token of type "
       "string"},
      {"token as a number", ca, "    token: 0x1F\n",
       "json: cannot unmarshal number into Go struct field AuthInfo.users.user.token of type "
       "string"},
      {"password as a map", ca, "    username: u\n    password: {a: b}\n",
       "json: cannot unmarshal object into Go struct field AuthInfo.users.user.password of type "
       "string"},
      {"certificate data as a map", ca,
       "    client-certificate-data: {a: b}\n    client-key-data: eA==\n",
       "json: cannot unmarshal object into Go struct field "
       "AuthInfo.users.user.client-certificate-data of type []uint8"},
      {"exec command as a list", ca,
       "    exec:\n      apiVersion: client.authentication.k8s.io/v1\n      command: [sh]\n",
       "json: cannot unmarshal array into Go struct field ExecConfig.users.user.exec.command of "
       "type string"},
      {"verification off written as text", "    insecure-skip-tls-verify: \"true\"\n",
       "    token: tok-a\n",
       "json: cannot unmarshal string into Go struct field "
       "Cluster.clusters.cluster.insecure-skip-tls-verify of type bool"},
      {"mapping value in a token", ca, "    token: tok: a\n",
       "yaml: line 17: mapping values are not allowed in this context"},
      {"a tab for indentation", ca, "\ttoken: tok-a\n",
       "yaml: line 17: found character that cannot start any token"},
  };
  bool kubectl_installed = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = home_.Write(".kube/config", Kubeconfig(c.cluster, c.user));
    const size_t before = server_->requests().size();
    testsupport::ProcessResult got = RunCli({"instance", "get", "x"}, home_.path());
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.exit_code, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err.substr(0, got.err.find('\n')),
              "Error: failed to create EAS client: error loading kubeconfig: error loading "
              "config file \"" +
                  path + "\": " + c.reason);
    EXPECT_EQ(server_->requests().size(), before) << "a request reached the server";
    const std::string oracle = KubectlReason(home_.path(), path, &kubectl_installed);
    if (kubectl_installed) {
      EXPECT_EQ(oracle, c.reason);
    }
  }
  // Said, so that a CI requiring kubectl fails instead of passing unasked.
  if (!kubectl_installed) GTEST_SKIP() << "kubectl is not installed: not compared with it";
}

// Booleans in YAML 1.1's plain forms stay booleans, and a closed quote
// holds just its own text: the request goes out with the first user's
// token, never the second's.
TEST_F(HostileKubeconfigTest, PlainBooleansAndClosedQuotesStillWork) {
  struct Case {
    std::string name;
    std::string cluster;
    std::string user;
  };
  const std::vector<Case> cases = {
      {"yes", "    insecure-skip-tls-verify: yes\n", "    token: \"tok-a\"\n"},
      {"On", "    insecure-skip-tls-verify: On\n", "    token: 'tok-a'\n"},
      {"True", "    insecure-skip-tls-verify: True\n", "    token: tok-a\n"},
      {"Y", "    insecure-skip-tls-verify: Y\n", "    token: !!str tok-a\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home_.Write(".kube/config", Kubeconfig(c.cluster, c.user));
    const size_t before = server_->requests().size();
    testsupport::ProcessResult got = RunCli({"instance", "get", "x"}, home_.path());
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.exit_code, 1) << got.err;  // the server knows no instance
    const std::vector<testsupport::RecordedRequest> requests = server_->requests();
    ASSERT_GT(requests.size(), before) << got.err;
    for (size_t i = before; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].Header("Authorization"), "Bearer tok-a") << requests[i].path;
    }
  }
}

}  // namespace
}  // namespace instance_e2e
