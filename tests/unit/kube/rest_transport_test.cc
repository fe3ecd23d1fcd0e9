#include "kube/rest_transport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/base64.h"
#include "kube/kubeconfig.h"
#include "kube/rest_client.h"
#include "kube/rest_config.h"
#include "support/connect_proxy.h"
#include "support/https_server.h"
#include "support/kubeconfig_files.h"
#include "support/process.h"

namespace kube {
namespace {

using testsupport::ConnectProxy;
using testsupport::HttpsServer;
using testsupport::Reply;

Config WithProxyUrl(const std::string& server, const std::string& proxy_url) {
  Config c;
  c.current_context = "ctx";
  c.contexts["ctx"] = Context{"k", "u", ""};
  Cluster k;
  k.server = server;
  k.proxy_url = proxy_url;
  c.clusters["k"] = k;
  return c;
}

TEST(ProxyUrlTest, SchemesAcceptedAndRefused) {
  struct Case {
    std::string proxy_url;
    std::string want_error;  // "" = accepted
  };
  const std::string prefix = "invalid configuration: invalid 'proxy-url' ";
  for (const Case& c : std::vector<Case>{
           {"http://proxy:3128", ""},
           {"https://proxy", ""},
           {"socks5://proxy:1080", ""},
           {"HTTP://proxy:3128", ""},
           {"ftp://p", prefix +
                           "\"ftp://p\" for cluster \"k\": unsupported scheme \"ftp\", must be "
                           "http, https, or socks5"},
           {"socks4://p", prefix +
                              "\"socks4://p\" for cluster \"k\": unsupported scheme \"socks4\", "
                              "must be http, https, or socks5"},
           {"proxy:3128", prefix +
                              "\"proxy:3128\" for cluster \"k\": unsupported scheme \"proxy\", "
                              "must be http, https, or socks5"},
           {"127.0.0.1:3128", prefix + "\"127.0.0.1:3128\" for cluster \"k\": could not parse: "
                                       "127.0.0.1:3128"},
           // The proxy's password never shows.
           {"ftp://user:s3cret-pw@p:21",
            prefix + "\"ftp://user:xxxxx@p:21\" for cluster \"k\": "
                     "unsupported scheme \"ftp\", must be http, https, or socks5"},
       }) {
    SCOPED_TRACE(c.proxy_url);
    base::Result<RestConfig> rc = RestConfigFromKubeconfig(WithProxyUrl("https://h", c.proxy_url));
    if (c.want_error.empty()) {
      ASSERT_TRUE(rc.ok()) << rc.error().message();
      EXPECT_EQ(rc->proxy_url, c.proxy_url);
    } else {
      ASSERT_FALSE(rc.ok());
      EXPECT_EQ(rc.error().message(), c.want_error);
    }
  }
}

class ProxyTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    pki_ = testsupport::SharedTestPki(&error);
    ASSERT_NE(pki_, nullptr) << error;
    server_ = HttpsServer::Start({pki_->server_cert_pem, pki_->server_key_pem, ""}, &error);
    ASSERT_NE(server_, nullptr) << error;
    server_->Script({Reply{200, "{\"kind\":\"Reached\"}", "application/json", {}, {}}});
    proxy_ = ConnectProxy::Start(&error);
    ASSERT_NE(proxy_, nullptr) << error;
  }

  base::Result<RestResponse> Get(const std::string& proxy_url) const {
    RestConfig rc;
    rc.host = server_->url();
    rc.tls.ca_pem = pki_->ca_pem;
    rc.bearer_token = "tok-123";
    rc.proxy_url = proxy_url;
    base::Result<RestClient> client = RestClient::New(rc, "/apis", {"kesa.zorvik.com", "v1alpha1"});
    if (!client.ok()) return client.error();
    RestRequest get;
    get.absolute_path = "/version";
    return client->Do(get);
  }

  const testsupport::TestPki* pki_ = nullptr;
  std::unique_ptr<HttpsServer> server_;
  std::unique_ptr<ConnectProxy> proxy_;
};

// The server is on loopback: environment proxies never apply there, a
// configured one does.
TEST_F(ProxyTransportTest, RequestsGoThroughTheConfiguredProxy) {
  const std::string with_credentials =
      "http://proxy-user:proxy-pw@127.0.0.1:" + std::to_string(proxy_->port());
  base::Result<RestResponse> resp = Get(with_credentials);
  ASSERT_TRUE(resp.ok()) << resp.error().message();
  EXPECT_EQ(resp->body, "{\"kind\":\"Reached\"}");
  std::vector<ConnectProxy::Tunnel> tunnels = proxy_->tunnels();
  ASSERT_EQ(tunnels.size(), 1u);
  EXPECT_EQ(tunnels[0].target, "127.0.0.1:" + std::to_string(server_->port()));
  EXPECT_EQ(tunnels[0].proxy_authorization, "Basic " + base::EncodeBase64("proxy-user:proxy-pw"));
  // The server's credentials travel inside the tunnel only.
  EXPECT_EQ(server_->requests().back().Header("Authorization"), "Bearer tok-123");
  EXPECT_FALSE(server_->requests().back().HasHeader("Proxy-Authorization"));

  // Without a proxy-url the connection is direct.
  ASSERT_TRUE(Get("").ok());
  EXPECT_EQ(proxy_->tunnels().size(), 1u);
}

TEST_F(ProxyTransportTest, DeadProxyFailsWithoutShowingItsPassword) {
  int dead_port = 0;
  {
    std::string error;
    auto gone = ConnectProxy::Start(&error);
    ASSERT_NE(gone, nullptr) << error;
    dead_port = gone->port();
  }
  size_t before = server_->requests().size();
  base::Result<RestResponse> resp =
      Get("http://proxy-user:Pr0xy-Secret@127.0.0.1:" + std::to_string(dead_port));
  ASSERT_FALSE(resp.ok());
  EXPECT_NE(resp.error().message().find("port " + std::to_string(dead_port)), std::string::npos)
      << resp.error().message();
  EXPECT_EQ(resp.error().message().find("Pr0xy-Secret"), std::string::npos)
      << resp.error().message();
  EXPECT_EQ(server_->requests().size(), before);
}

// kubectl, when installed, takes the same route for the same kubeconfig.
TEST_F(ProxyTransportTest, KubectlUsesTheSameProxy) {
  if (testsupport::RunProcess({"sh", "-c", "command -v kubectl"}).exit_code != 0) {
    GTEST_SKIP() << "kubectl is not installed";
  }
  testsupport::TempDir dir;
  std::string kubeconfig =
      dir.Write("config",
                "apiVersion: v1\nkind: Config\ncurrent-context: c\n"
                "contexts:\n- name: c\n  context: {cluster: k, user: u}\n"
                "clusters:\n- name: k\n  cluster:\n    server: " +
                    server_->url() + "\n    proxy-url: " + proxy_->url() +
                    "\n    certificate-authority-data: " + base::EncodeBase64(pki_->ca_pem) +
                    "\nusers:\n- name: u\n  user: {token: tok-123}\n");
  testsupport::ProcessResult kubectl =
      testsupport::RunProcess({"kubectl", "--kubeconfig", kubeconfig, "get", "--raw", "/version"},
                              {std::nullopt,
                               {{"HOME", dir.path()}},
                               {"HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy"}});
  ASSERT_EQ(kubectl.exit_code, 0) << kubectl.err;
  EXPECT_EQ(kubectl.out, "{\"kind\":\"Reached\"}");
  const size_t by_kubectl = proxy_->tunnels().size();
  ASSERT_GE(by_kubectl, 1u);  // kubectl may open more than one connection

  ASSERT_TRUE(Get(proxy_->url()).ok());
  std::vector<ConnectProxy::Tunnel> tunnels = proxy_->tunnels();
  ASSERT_EQ(tunnels.size(), by_kubectl + 1);
  for (const ConnectProxy::Tunnel& t : tunnels) EXPECT_EQ(t.target, tunnels[0].target);
}

}  // namespace
}  // namespace kube
