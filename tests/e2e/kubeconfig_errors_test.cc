// Kubeconfig problems as the user meets them, run through the built
// executable.
//
// A cluster extension that is a "billion laughs" of YAML aliases: every
// command that reads the kubeconfig, a dry run included, refuses it at once
// and names the file, instead of expanding it until memory runs out. Runs
// under an address-space limit (except with the address sanitizer, which
// reserves far more than it uses).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/sanitizers.h"
#include "support/kubeconfig_files.h"
#include "support/process.h"

namespace {

const std::string kBinary = std::string(OBJECTSTORE_BINARY_DIR) + "/objectstore";

#if defined(OBJECTSTORE_SANITIZED)
constexpr bool kLimitMemory = false;
#else
constexpr bool kLimitMemory = true;
#endif

std::string Laughs() {
  std::string out = "        a0: &a0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  for (int i = 1; i < 10; ++i) {
    std::string prev = "*a" + std::to_string(i - 1);
    out += "        a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) out += (k ? ", " : "") + prev;
    out += "]\n";
  }
  return out;
}

TEST(KubeconfigErrorsE2ETest, AliasBombRefusedNamingTheFile) {
  testsupport::TempDir home;
  const std::string text =
      "apiVersion: v1\nkind: Config\ncurrent-context: c\n"
      "contexts:\n- name: c\n  context: {cluster: k, user: u}\n"
      "users:\n- name: u\n  user: {token: t}\n"
      "clusters:\n- name: k\n  cluster:\n    server: https://127.0.0.1:1\n"
      "    extensions:\n    - name: client.authentication.k8s.io/exec\n      extension:\n" +
      Laughs();
  const std::string path = home.Write(".kube/config", text);
  const std::string reason = "error loading kubeconfig: error loading config file \"" + path +
                             "\": yaml: aliases expand the document beyond " +
                             std::to_string(text.size() * 4 + (1 << 20)) + " bytes";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"service", "version", "--dry-run"}, reason},
      {{"internal", "set", "--dry-run", "-f", "/nonexistent"}, reason},
      {{"instance", "list"}, "failed to create EAS client: " + reason},
      {{"instance", "get", "x"}, "failed to create EAS client: " + reason},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += " " + a;
    SCOPED_TRACE(joined);
    testsupport::ProcessOptions options;
    options.argv = {"/bin/sh", "-c",
                    std::string(kLimitMemory ? "ulimit -v 1048576 && " : "") + "exec \"$0\" \"$@\"",
                    kBinary};
    options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
    options.env.full = {{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", home.path()}};
    options.timeout = std::chrono::seconds(30);
    const auto start = std::chrono::steady_clock::now();
    testsupport::ProcessResult got = testsupport::RunProcess(options);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(got.error, "");
    ASSERT_FALSE(got.timed_out);
    EXPECT_EQ(got.signal, 0);
    EXPECT_EQ(got.exit_code, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err.substr(0, got.err.find('\n') + 1), "Error: " + c.error + "\n");
    EXPECT_LT(took, std::chrono::seconds(10));
  }
}

// An exec plugin with an apiVersion that is not supported is a
// configuration error: the message carries no "getting credentials: "
// prefix (that is for failures of running the plugin), as kubectl prints
// it for the same file.
TEST(KubeconfigErrorsE2ETest, ExecApiVersionErrorHasNoCredentialsPrefix) {
  testsupport::TempDir home;
  const std::string path =
      home.Write(".kube/config",
                 "apiVersion: v1\nkind: Config\ncurrent-context: c\n"
                 "contexts:\n- name: c\n  context: {cluster: k, user: u}\n"
                 "clusters:\n- name: k\n  cluster: {server: 'https://127.0.0.1:1'}\n"
                 "users:\n- name: u\n  user:\n    exec:\n"
                 "      apiVersion: client.authentication.k8s.io/v2\n"
                 "      command: /bin/true\n      interactiveMode: Never\n");
  const std::string message = "exec plugin: invalid apiVersion \"client.authentication.k8s.io/v2\"";
  testsupport::ProcessOptions options;
  options.argv = {kBinary, "instance", "get", "x"};
  options.env.full = {{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", home.path()}};
  testsupport::ProcessResult got = testsupport::RunProcess(options);
  ASSERT_EQ(got.error, "");
  EXPECT_EQ(got.exit_code, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err.substr(0, got.err.find('\n') + 1),
            "Error: failed to create EAS client: error creating clientset: " + message + "\n");

  // The oracle, when installed, says the same.
  testsupport::ProcessOptions kubectl;
  kubectl.argv = {"kubectl", "get", "objectstores"};
  kubectl.env.full = {
      {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", home.path()}, {"KUBECONFIG", path}};
  kubectl.timeout = std::chrono::seconds(30);
  testsupport::ProcessResult oracle = testsupport::RunProcess(kubectl);
  if (!oracle.error.empty() || oracle.exit_code == 127) GTEST_SKIP() << "kubectl not installed";
  // kubectl writes "error: " or "Error: " before it, depending on the path taken.
  EXPECT_EQ(oracle.err.substr(oracle.err.find(": ") + 2), message + "\n") << oracle.err;
}

}  // namespace
