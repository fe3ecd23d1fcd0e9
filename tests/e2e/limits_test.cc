// The executable run as a user runs it against servers and plugins that do
// not stop, and on a system whose HTTPS libraries cannot be loaded: each
// ends with one clear error and exit status 1, never with an abort.
#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <yaml.h>

#include <climits>
#include <cstdlib>
#include <regex>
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
using testsupport::TempDir;

std::string Base64(const std::string& in) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                 (static_cast<unsigned char>(in[i + 1]) << 8) |
                 static_cast<unsigned char>(in[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += kChars[(v >> k) & 63];
  }
  if (i + 1 == in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += kChars[(v >> 18) & 63];
    out += kChars[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    unsigned v =
        (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out += kChars[(v >> 18) & 63];
    out += kChars[(v >> 12) & 63];
    out += kChars[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

/// A home whose kubeconfig points at `server` (trusting `ca_pem`) with the
/// given user entry (YAML flow-map body).
void WriteKubeconfig(const TempDir& home, const std::string& server, const std::string& ca_pem,
                     const std::string& user) {
  home.Write(".kube/config",
             "apiVersion: v1\nkind: Config\ncurrent-context: c\n"
             "contexts:\n- name: c\n  context: {cluster: k, user: u}\n"
             "clusters:\n- name: k\n  cluster: {server: '" +
                 server + "', certificate-authority-data: " + Base64(ca_pem) +
                 "}\n"
                 "users:\n- name: u\n  user: {" +
                 user + "}\n");
}

/// The first line of standard error.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

const testsupport::TestPki& Pki() {
  std::string error;
  const testsupport::TestPki* pki = testsupport::SharedTestPki(&error);
  EXPECT_NE(pki, nullptr) << error;
  return *pki;
}

TEST(LimitsE2ETest, ReplyBodyWithoutEndIsCutOffAtTheBound) {
  std::string error;
  auto server = HttpsServer::Start({Pki().server_cert_pem, Pki().server_key_pem, ""}, &error);
  ASSERT_NE(server, nullptr) << error;
  // One byte past the bound for every request, the version check's included.
  server->Script({Reply{.status = 200,
                        .body = std::string((size_t{64} << 20) + 1, ' '),
                        .content_type = "application/json"}});
  TempDir home;
  WriteKubeconfig(home, server->url(), Pki().ca_pem, "token: t");
  testsupport::ProcessResult got = RunCli({"instance", "get", "big"}, home.path());
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.signal, 0);
  EXPECT_EQ(got.exit_code, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(FirstLine(got.err),
            "Error: failed to get objectstore \"big\": failed to get objectstore \"big\": Get \"" +
                server->url() +
                "/apis/kesa.zorvik.com/v1alpha1/objectstores/big\": reply body larger than 64 MiB");
}

TEST(LimitsE2ETest, CredentialPluginWithoutEndIsStopped) {
  std::string error;
  auto server = HttpsServer::Start({Pki().server_cert_pem, Pki().server_key_pem, ""}, &error);
  ASSERT_NE(server, nullptr) << error;
  TempDir home;
  std::string plugin = home.Write("endless.sh", "#!/bin/sh\nexec yes\n", 0755);
  WriteKubeconfig(home, server->url(), Pki().ca_pem,
                  "exec: {apiVersion: client.authentication.k8s.io/v1, interactiveMode: Never, "
                  "command: " +
                      plugin + "}");
  testsupport::ProcessResult got = RunCli({"instance", "get", "x"}, home.path());
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.signal, 0);
  EXPECT_EQ(got.exit_code, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(FirstLine(got.err),
            "Error: failed to create EAS client: error creating clientset: getting credentials: "
            "exec: output of executable " +
                plugin + " is larger than 1 MiB");
  EXPECT_TRUE(server->requests().empty());
}

// The file a shared library was loaded from in this process.
std::string LibraryFile(const void* symbol) {
  Dl_info info{};
  if (dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) return "";
  char resolved[PATH_MAX];
  return realpath(info.dli_fname, resolved) != nullptr ? resolved : "";
}

// The libraries are hidden by mounting an empty file over them in a private
// mount namespace, so the loader meets a broken library as on a damaged
// system; where namespaces are not allowed the test is skipped.
// libyaml likewise, the first time a command reads YAML (the kubeconfig).
TEST(LimitsE2ETest, MissingLibraryIsNamedWithItsPackage) {
  if (!OBJECTSTORE_EXE_LAZY_LIBS) {
    GTEST_SKIP() << "built with OBJECTSTORE_LAZY_LIBS off: without the libraries the dynamic "
                    "loader does not start the executable";
  }
  const std::string curl = LibraryFile(reinterpret_cast<const void*>(&curl_easy_init));
  const std::string ssl = LibraryFile(reinterpret_cast<const void*>(&SSL_CTX_new));
  const std::string yaml = LibraryFile(reinterpret_cast<const void*>(&yaml_parser_initialize));
  ASSERT_NE(curl, "");
  ASSERT_NE(ssl, "");
  ASSERT_NE(yaml, "");
  if (testsupport::RunProcess({"unshare", "-rm", "true"}).exit_code != 0) {
    GTEST_SKIP() << "no private mount namespace here";
  }
  TempDir home;
  WriteKubeconfig(home, "https://127.0.0.1:1", Pki().ca_pem, "token: t");
  struct Case {
    std::string name;
    std::string hidden;
    std::string what;  // the library's kind, as the message names it
    std::string soname;
    std::string package;
  };
  const std::vector<Case> cases = {
      {"libcurl itself", curl, "HTTPS", "libcurl.so.4", "libcurl4"},
      {"the TLS library libcurl needs", ssl, "HTTPS", "libssl.so.3", "libssl3"},
      {"libyaml, for the kubeconfig", yaml, "YAML", "libyaml-0.so.2", "libyaml-0-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ProcessOptions options;
    options.argv = {
        "unshare", "-rm",    "sh",   "-c", "mount --bind /dev/null \"$1\" && shift && exec \"$@\"",
        "sh",      c.hidden, kBinary};
    std::vector<std::string> info = options.argv;
    options.argv.insert(options.argv.end(), {"service", "version"});
    options.env.full = std::map<std::string, std::string>{{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                                                          {"HOME", home.path()}};
    testsupport::ProcessResult got = testsupport::RunProcess(options);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.signal, 0);
    EXPECT_EQ(got.exit_code, 1) << got.err;
    EXPECT_EQ(got.out, "");
    // The loader's own words sit between the name and the advice.
    const std::string soname = std::regex_replace(c.soname, std::regex("\\."), "\\.");
    const std::regex want(
        "Error: .*cannot load the " + c.what + " library " + soname + ": [^\n]*" + soname +
        "[^\n]* \\(on Debian or Ubuntu install it with: apt-get install " + c.package + "\\)");
    EXPECT_TRUE(std::regex_match(FirstLine(got.err), want)) << got.err;
    EXPECT_EQ(got.err.find("emory"), std::string::npos) << got.err;

    // Commands that need no network still work.
    info.push_back("info");
    options.argv = info;
    got = testsupport::RunProcess(options);
    EXPECT_EQ(got.exit_code, 0) << got.err;
  }
}

}  // namespace
}  // namespace instance_e2e
