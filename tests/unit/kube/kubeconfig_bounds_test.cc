// What reading one kubeconfig may cost: the bytes of the file and of the
// credential files it names, and the nodes of its YAML tree, each refused
// past its bound with the file named; real kubeconfigs of many clusters
// stay well inside.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "base/base64.h"
#include "kube/kubeconfig.h"
#include "kube/rest_config.h"
#include "support/kubeconfig_files.h"

namespace kube {
namespace {

using testsupport::TempDir;

std::string Head(const std::string& extension) {
  return "apiVersion: v1\nkind: Config\ncurrent-context: c\n"
         "contexts:\n- name: c\n  context: {cluster: k, user: u}\n"
         "users:\n- name: u\n  user: {token: t}\n"
         "clusters:\n- name: k\n  cluster:\n    server: https://h\n"
         "    extensions:\n    - name: " +
         extension + "\n      extension:\n";
}

// A kubeconfig whose cluster extension holds `items` one-letter items, in
// flow or block form.
std::string WithItems(const std::string& extension, size_t items, bool flow) {
  std::string text = Head(extension);
  if (flow) {
    text += "        items: [";
    for (size_t i = 0; i < items; ++i) text += i ? ", a" : "a";
    text += "]\n";
  } else {
    text += "        items:\n";
    for (size_t i = 0; i < items; ++i) text += "        - a\n";
  }
  return text;
}

TEST(KubeconfigBoundsTest, NodeBoundHoldsInFlowAndBlockForm) {
  const size_t kMax = 250000;
  for (const std::string extension : {"other", "client.authentication.k8s.io/exec"}) {
    for (bool flow : {true, false}) {
      SCOPED_TRACE(extension + (flow ? ", flow items" : ", block items"));
      // Without items the list is empty (flow) or null (block): one node
      // either way, as the list is with them. The rest makes 44 nodes.
      const size_t head = 45;
      const std::string at = WithItems(extension, kMax - head, flow);
      base::Result<Config> cfg = ParseKubeconfig(at, "/d");
      ASSERT_TRUE(cfg.ok()) << cfg.error().message();
      EXPECT_EQ(cfg->clusters.at("k").server, "https://h");

      cfg = ParseKubeconfig(WithItems(extension, kMax - head + 1, flow), "/d");
      ASSERT_FALSE(cfg.ok());
      EXPECT_EQ(cfg.error().message(), "yaml: the document has more than 250000 nodes");
    }
  }
  // Through the loader the error names the file.
  TempDir dir;
  const std::string path = dir.Write("config", WithItems("other", 2000000, true));
  base::Result<Config> cfg = LoadKubeconfigFiles({path});
  ASSERT_FALSE(cfg.ok());
  EXPECT_EQ(cfg.error().message(), "error loading config file \"" + path +
                                       "\": yaml: the document has more than 250000 nodes");
}

TEST(KubeconfigBoundsTest, FileBound) {
  TempDir dir;
  // A long scalar in a member nobody reads fills the file to the byte.
  const std::string head = "current-context: c\nclusters:\n- name: k\n  cluster: {server: h}\n";
  auto filled = [&](size_t size) {
    return head + "x: " + std::string(size - head.size() - 4, 'y') + "\n";
  };
  const std::string at = dir.Write("at", filled(size_t{16} << 20));
  const std::string past = dir.Write("past", filled((size_t{16} << 20) + 1));
  base::Result<Config> cfg = LoadKubeconfigFiles({at});
  ASSERT_TRUE(cfg.ok()) << cfg.error().message();
  EXPECT_EQ(cfg->clusters.at("k").server, "h");
  for (const std::string& path : {past, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    cfg = LoadKubeconfigFiles({path});
    ASSERT_FALSE(cfg.ok());
    EXPECT_EQ(cfg.error().message(), "error loading config file \"" + path + "\": read " + path +
                                         ": file is larger than 16 MiB");
  }
}

// Every credential file a kubeconfig names, and the pod's own, is read
// within 1 MiB; /dev/zero stands for a file that never ends.
TEST(KubeconfigBoundsTest, CredentialFilesAreBounded) {
  const std::string head =
      "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k, user: u}\n";
  const std::string cluster = "clusters:\n- name: k\n  cluster: {server: 'https://h'}\n";
  struct Case {
    std::string name;
    std::string kubeconfig;  // empty: none, so the pod's files are used
    std::string error;       // "{dir}" is the scratch folder
  };
  const std::vector<Case> cases = {
      {"token file", head + cluster + "users:\n- name: u\n  user: {tokenFile: /dev/zero}\n",
       "read /dev/zero: file is larger than 1 MiB"},
      {"certificate authority",
       head + "clusters:\n- name: k\n  cluster: {server: 'https://h', certificate-authority: "
              "/dev/zero}\n",
       "invalid configuration: unable to read certificate-authority /dev/zero for k due to read "
       "/dev/zero: file is larger than 1 MiB"},
      {"client certificate",
       head + cluster +
           "users:\n- name: u\n  user: {client-certificate: /dev/zero, client-key: "
           "{dir}/key.pem}\n",
       "invalid configuration: unable to read client-cert /dev/zero for u due to read /dev/zero: "
       "file is larger than 1 MiB"},
      {"client key",
       head + cluster +
           "users:\n- name: u\n  user: {client-certificate: {dir}/key.pem, client-key: "
           "/dev/zero}\n",
       "invalid configuration: unable to read client-key /dev/zero for u due to read /dev/zero: "
       "file is larger than 1 MiB"},
      {"the pod's token", "", "read {dir}/sa/token: file is larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto expand = [&dir](std::string s) {
      for (size_t p; (p = s.find("{dir}")) != std::string::npos;) s.replace(p, 5, dir.path());
      return s;
    };
    dir.Write("key.pem", "-----BEGIN PRIVATE KEY-----\n");
    dir.Write("sa/ca.crt", "");
    ASSERT_EQ(::symlink("/dev/zero", (dir.path() + "/sa/token").c_str()), 0);
    std::map<std::string, std::string> env = {{"KUBERNETES_SERVICE_HOST", "10.0.0.1"},
                                              {"KUBERNETES_SERVICE_PORT", "443"},
                                              {"KUBECONFIG", dir.path() + "/missing"}};
    if (!c.kubeconfig.empty()) env["KUBECONFIG"] = dir.Write("config", expand(c.kubeconfig));
    LoadEnvironment where;
    where.env = [&env](const std::string& name) {
      auto it = env.find(name);
      return it == env.end() ? std::string() : it->second;
    };
    where.service_account_dir = dir.path() + "/sa";
    base::Result<RestConfig> rc = LoadDefaultRestConfig(where);
    ASSERT_FALSE(rc.ok());
    EXPECT_EQ(rc.error().message(), expand(c.error));
  }
}

// 200 clusters, users and contexts with certificate data: about 1.1 MB
// and 5,800 nodes, in the block form tools write, with a comment too.
TEST(KubeconfigBoundsTest, ManyClustersWithCertificatesLoad) {
  const std::string cert = base::EncodeBase64(
      "-----BEGIN CERTIFICATE-----\n" + std::string(1100, 'C') + "\n-----END CERTIFICATE-----\n");
  const std::string key = base::EncodeBase64(
      "-----BEGIN PRIVATE KEY-----\n" + std::string(1650, 'K') + "\n-----END PRIVATE KEY-----\n");
  const std::string text = testsupport::ManyClustersKubeconfig(200, cert, cert, key, "ctx-137");
  for (const std::string& form : {text, "# written by a tool\n" + text}) {
    SCOPED_TRACE(form == text ? "block" : "with a comment");
    base::Result<Config> cfg = ParseKubeconfig(form, "/d");
    ASSERT_TRUE(cfg.ok()) << cfg.error().message();
    EXPECT_EQ(cfg->clusters.size(), 200u);
    EXPECT_EQ(cfg->users.size(), 200u);
    EXPECT_EQ(cfg->contexts.size(), 200u);
    EXPECT_EQ(cfg->current_context, "ctx-137");
    EXPECT_EQ(cfg->clusters.at("cluster-199").server, "https://c199.example:6443");
    EXPECT_EQ(cfg->users.at("user-199").client_key_data.size(), 1650u + 55);
  }
}

}  // namespace
}  // namespace kube
