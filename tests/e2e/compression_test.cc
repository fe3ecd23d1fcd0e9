// Replies from the API server are asked for gzip-compressed unless the
// cluster sets `disable-compression`; either way the commands print the
// same bytes, and a compressed reply is bounded and checked as it decodes.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/instance_cli.h"
#include "emulator/compress.h"
#include "support/emulator.h"
#include "support/https_server.h"
#include "support/kubeconfig_files.h"

namespace instance_e2e {
namespace {

using testsupport::Emulator;
using testsupport::EmulatorOptions;
using testsupport::TempDir;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The Accept-Encoding of each recorded API server request since the last
// clear, "-" where there was none.
std::vector<std::string> AcceptEncodings(const Emulator& emu) {
  std::vector<std::string> out;
  for (const nlohmann::json& r : emu.Requests()) {
    if (r.value("server", "") != "eas") continue;
    const nlohmann::json& h = r["headers"];
    out.push_back(h.contains("accept-encoding") ? h["accept-encoding"].get<std::string>() : "-");
  }
  return out;
}

TEST(CompressionE2ETest, CompressedAndPlainRepliesPrintTheSame) {
  EmulatorOptions options;
  options.seed = 1000;  // a list reply of some 600 KiB: compressed when asked
  Emulator emu(options);
  ASSERT_TRUE(emu.ok()) << emu.error();

  // The emulator compresses what real servers compress: large JSON replies.
  const std::string list_path = "/apis/kesa.zorvik.com/v1alpha1/objectstores";
  testsupport::HttpReply plain = emu.Eas("GET", list_path, "", {{"Accept-Encoding", "identity"}});
  testsupport::HttpReply packed = emu.Eas("GET", list_path, "", {{"Accept-Encoding", "gzip"}});
  testsupport::HttpReply small =
      emu.Eas("GET", list_path + "/store-00001", "", {{"Accept-Encoding", "gzip"}});
  ASSERT_EQ(packed.status, 200) << packed.error;
  EXPECT_EQ(packed.headers["Content-Encoding"], "gzip");
  EXPECT_EQ(plain.headers.count("Content-Encoding"), 0u);
  ASSERT_EQ(small.status, 200) << small.error;
  EXPECT_EQ(small.headers.count("Content-Encoding"), 0u);
  EXPECT_EQ(packed.body, plain.body);
  EXPECT_GT(plain.body.size(), emulator::kCompressAbove);

  // The same kubeconfig with compression turned off for the cluster.
  TempDir plain_home;
  std::string config = ReadAll(emu.kubeconfig());
  const size_t server_line = config.find("    server: ");
  ASSERT_NE(server_line, std::string::npos) << config;
  config.insert(server_line, "    disable-compression: true\n");
  plain_home.Write(".kube/config", config);

  const std::vector<std::vector<std::string>> commands = {
      {"instance", "list", "-o", "json"},
      {"instance", "list"},
      {"instance", "get", "store-00007", "-o", "json"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(Join(args));
    ASSERT_EQ(emu.ClearRequests(), "");
    testsupport::ProcessResult gzip = RunCli(args, emu.home());
    const std::vector<std::string> gzip_asked = AcceptEncodings(emu);
    ASSERT_EQ(emu.ClearRequests(), "");
    testsupport::ProcessResult kept_plain = RunCli(args, plain_home.path());
    const std::vector<std::string> plain_asked = AcceptEncodings(emu);

    EXPECT_EQ(gzip.exit_code, 0) << gzip.err;
    EXPECT_EQ(kept_plain.exit_code, 0) << kept_plain.err;
    EXPECT_GT(gzip.out.size(), 100u);
    EXPECT_EQ(gzip.out, kept_plain.out);
    EXPECT_EQ(gzip.err, kept_plain.err);
    // The version check and the command's own request.
    EXPECT_EQ(gzip_asked, std::vector<std::string>(2, "gzip"));
    EXPECT_EQ(plain_asked, std::vector<std::string>(2, "-"));
  }
}

// A reply read whole (`instance get`) is bounded by what it decodes to: a
// small compressed body that expands past 64 MiB is cut off there, in
// bounded memory, and a body that is not gzip fails naming the URL.
TEST(CompressionE2ETest, ReplyReadWholeIsBoundedAndCheckedAsItDecodes) {
  std::string error;
  const testsupport::TestPki* pki = testsupport::SharedTestPki(&error);
  ASSERT_NE(pki, nullptr) << error;
  auto server = testsupport::HttpsServer::Start(
      {.cert_pem = pki->server_cert_pem, .key_pem = pki->server_key_pem, .client_ca_pem = ""},
      &error);
  ASSERT_NE(server, nullptr) << error;
  TempDir home;
  home.Write(".kube/config",
             "apiVersion: v1\nkind: Config\ncurrent-context: c\n"
             "contexts:\n- name: c\n  context: {cluster: k, user: u}\n"
             "clusters:\n- name: k\n  cluster: {server: '" +
                 server->url() +
                 "', certificate-authority-data: " + testsupport::Base64(pki->ca_pem) +
                 "}\n"
                 "users:\n- name: u\n  user: {token: t}\n");
  const std::string url = server->url() + "/apis/kesa.zorvik.com/v1alpha1/objectstores/big";
  const struct {
    std::string name;
    std::string body;
    std::string error;
  } cases[] = {
      {.name = "expands past the bound",
       .body = emulator::Gzip(std::string((size_t{64} << 20) + 1, ' ')),
       .error = "Get \"" + url + "\": reply body larger than 64 MiB"},
      {.name = "not gzip",
       .body = "{\"kind\":\"ObjectStore\"}",
       .error = "Get \"" + url + "\": reply body is not valid gzip: incorrect header check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every request gets it, the version check's included (whose failure
    // lets the command run).
    server->Script({testsupport::Reply{.status = 200,
                                       .body = c.body,
                                       .content_type = "application/json",
                                       .headers = {{"Content-Encoding", "gzip"}}}});
    testsupport::ProcessResult got =
        RunCliLimited({"instance", "get", "big"}, home.path(), size_t{512} << 20);
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.signal, 0);
    EXPECT_EQ(got.exit_code, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(
        got.err.substr(0, got.err.find('\n')),
        "Error: failed to get objectstore \"big\": failed to get objectstore \"big\": " + c.error);
  }
}

}  // namespace
}  // namespace instance_e2e
