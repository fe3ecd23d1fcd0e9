/*
 * Checks how kubeconfig files become a RestConfig or a parsed Config, and pins the exact error
 * text of each refusal. Most tests are tables: a row holds file text plus the expected result, and
 * a loop writes or parses that text and compares. Environment variables and the service account
 * folder are handed in through LoadEnvironment, so the loading scenarios do not depend on the
 * machine they run on. Further tests give the same files to an installed kubectl and require the
 * same merge and the same refusals; without kubectl that comparison ends in a skip.
 */
#include "kube/kubeconfig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>

#include "base/json.h"
#include "kube/rest_config.h"
#include "kube/rest_transport.h"
#include "support/kubeconfig_files.h"

namespace kube {
namespace {

using testsupport::TempDir;

// Replaces every "{dir}" with the scratch folder.
std::string Expand(std::string s, const std::string& dir) {
  // Each pass searches again from the start of the string, so the loop ends only because the
  // replacement does not itself contain "{dir}". The 5 is the length of that marker and must
  // change with it.
  for (size_t p; (p = s.find("{dir}")) != std::string::npos;) s.replace(p, 5, dir);
  return s;
}

struct Want {
  std::string host{};
  // From a token file the surrounding white space is gone: "  file-token\n" in the file is
  // expected here as "file-token". A file with nothing but white space is an error, not an empty
  // token.
  std::string token{};
  // PEM text, whether it came decoded from the -data field or read from a file. Loading does not
  // demand a real certificate: "CA-FILE" passes through unchanged.
  std::string ca_pem{};
  bool insecure = false;
  std::string server_name{};
  std::string proxy_url{};
  std::string username{};
  std::string password{};
  std::string cert_pem{};
  std::string key_pem{};
  // May contain "{dir}", unlike the other fields here, because a relative plugin path is resolved
  // against the kubeconfig's folder. "./bin/plug" is expected as "{dir}/./bin/plug": joined, not
  // normalized.
  std::string exec_command{};
};

// One row of the loading table: the files to create, the environment to pretend, and either an
// error or a result. When `error` is set, `want` is not looked at, so failing rows leave it out.
struct Scenario {
  std::string name{};
  std::map<std::string, std::string> files;  // relative path -> content ({dir} expanded)
  std::map<std::string, std::string> env;    // {dir} expanded
  std::string error{};                       // "" = success with `want`
  Want want{};
};

// Valid base64, but deliberately without an END line in the decoded text, which is enough for the
// loader because it only decodes the data. Rows that use it expect those decoded bytes, not a
// usable certificate.
const char* kCa =
    "LS0tLS1CRUdJTiBDRVJUSUZJQ0FURS0tLS0tCkNBCg==";  // "-----BEGIN CERTIFICATE-----\nCA\n"

std::vector<Scenario> Scenarios() {
  // A complete file with one context, cluster and user, shared by several rows. The rows that load
  // it expect the same values wherever it was found, while the row that sets KUBECONFIG to a
  // missing file expects it to be ignored under HOME.
  const std::string single =
      "apiVersion: v1\nkind: Config\ncurrent-context: c1\n"
      "contexts:\n- name: c1\n  context: {cluster: k1, user: u1}\n"
      "clusters:\n- name: k1\n  cluster:\n    server: https://eas.example:6443/prefix\n"
      "    certificate-authority-data: " +
      std::string(kCa) +
      "\n    tls-server-name: eas.internal\n"
      "    proxy-url: http://proxy:3128\n"
      "users:\n- name: u1\n  user: {token: tok-1}\n";
  return {
      {"single file",
       {{"a.yaml", single}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "",
       {"https://eas.example:6443/prefix", "tok-1", "-----BEGIN CERTIFICATE-----\nCA\n", false,
        "eas.internal", "http://proxy:3128"}},
      {"HOME default file",
       {{"home/.kube/config", single}},
       {{"HOME", "{dir}/home"}},
       "",
       {"https://eas.example:6443/prefix", "tok-1", "-----BEGIN CERTIFICATE-----\nCA\n", false,
        "eas.internal", "http://proxy:3128"}},
      {"KUBECONFIG set replaces HOME",
       {{"home/.kube/config", single}},
       {{"HOME", "{dir}/home"}, {"KUBECONFIG", "{dir}/missing.yaml"}},
       "invalid configuration: no configuration has been provided, try setting KUBERNETES_MASTER "
       "environment variable"},
      {"merge: context first, cluster second",
       {{"a.yaml",
         "current-context: c1\ncontexts:\n- name: c1\n  context: {cluster: k1, user: u1}\n"
         "users:\n- name: u1\n  user: {token: from-a}\n"},
        {"b.yaml",
         "current-context: other\nclusters:\n- name: k1\n  cluster: {server: 'https://b:1', "
         "insecure-skip-tls-verify: true}\nusers:\n- name: u1\n  user: {token: from-b}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml::{dir}/missing.yaml:{dir}/b.yaml:{dir}/a.yaml"}},
       "",
       {"https://b:1", "from-a", "", true}},
      {"first file's entry wins whole",
       {{"a.yaml", "clusters:\n- name: k1\n  cluster: {server: 'https://a:1'}\n"},
        {"b.yaml",
         "current-context: c1\ncontexts:\n- name: c1\n  context: {cluster: k1}\n"
         "clusters:\n- name: k1\n  cluster: {server: 'https://b:1', tls-server-name: b}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml:{dir}/b.yaml"}},
       "",
       {"https://a:1"}},
      {"relative paths against the file's folder",
       {{"sub/config",
         "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k, user: u}\n"
         "clusters:\n- name: k\n  cluster: {server: 'https://h', certificate-authority: "
         "certs/ca.pem}\n"
         "users:\n- name: u\n  user: {tokenFile: tok, client-certificate: certs/c.pem, client-key: "
         "certs/k.pem}\n"},
        {"sub/certs/ca.pem", "CA-FILE"},
        {"sub/certs/c.pem", "CERT"},
        {"sub/certs/k.pem", "KEY"},
        {"sub/tok", "  file-token\n"}},
       {{"KUBECONFIG", "{dir}/sub/config"}},
       "",
       {"https://h", "file-token", "CA-FILE", false, "", "", "", "", "CERT", "KEY"}},
      {"token file wins over token",
       {{"a.yaml",
         "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k, user: u}\n"
         "clusters:\n- name: k\n  cluster: {server: 'https://h'}\n"
         "users:\n- name: u\n  user: {token: inline, tokenFile: tok}\n"},
        {"tok", "from-file\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "",
       {"https://h", "from-file"}},
      {"empty token file",
       {{"a.yaml",
         "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k, user: u}\n"
         "clusters:\n- name: k\n  cluster: {server: 'https://h'}\n"
         "users:\n- name: u\n  user: {tokenFile: tok}\n"},
        {"tok", " \n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "read empty token from file \"{dir}/tok\""},
      {"missing token file",
       {{"a.yaml",
         "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k, user: u}\n"
         "clusters:\n- name: k\n  cluster: {server: 'https://h'}\n"
         "users:\n- name: u\n  user: {tokenFile: nope}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "open {dir}/nope: no such file or directory"},
      {"http server sends no credentials",
       {{"a.yaml",
         "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k, user: u}\n"
         "clusters:\n- name: k\n  cluster: {server: 'http://h:8080', insecure-skip-tls-verify: "
         "true}\n"
         "users:\n- name: u\n  user: {token: t}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "",
       {"http://h:8080"}},
      {"basic auth",
       {{"a.yaml",
         "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k, user: u}\n"
         "clusters:\n- name: k\n  cluster: {server: 'https://h'}\n"
         "users:\n- name: u\n  user: {username: ann, password: pw}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "",
       {"https://h", "", "", false, "", "", "ann", "pw"}},
      {"missing user means anonymous",
       {{"a.yaml",
         "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k, user: ghost}\n"
         "clusters:\n- name: k\n  cluster: {server: 'https://h'}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "",
       {"https://h"}},
      {"exec plugin recorded, path relative to the file",
       {{"a.yaml",
         "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k, user: u}\n"
         "clusters:\n- name: k\n  cluster: {server: 'https://h'}\n"
         "users:\n- name: u\n  user:\n    exec: {apiVersion: client.authentication.k8s.io/v1beta1, "
         "command: ./bin/plug}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "",
       {"https://h", "", "", false, "", "", "", "", "", "", "{dir}/./bin/plug"}},
      {"duplicate name in one file",
       {{"a.yaml",
         "clusters:\n- name: k1\n  cluster: {server: 'https://a'}\n- name: k1\n  cluster: {server: "
         "'https://b'}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "error loading config file \"{dir}/a.yaml\": duplicate name \"k1\" in list clusters"},
      {"bad YAML",
       {{"a.yaml", "a: [\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "error loading config file \"{dir}/a.yaml\": yaml: line 1: did not find expected node "
       "content"},
      {"bad base64",
       {{"a.yaml", "clusters:\n- name: k\n  cluster: {certificate-authority-data: 'a*b'}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "error loading config file \"{dir}/a.yaml\": illegal base64 data at input byte 1"},
      {"a folder is not a file",
       {{"d/x", ""}},
       {{"KUBECONFIG", "{dir}/d"}},
       "error loading config file \"{dir}/d\": read {dir}/d: is a directory"},
      {"current context missing",
       {{"a.yaml", "current-context: nope\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "invalid configuration: context was not found for specified context: nope"},
      {"context's cluster missing",
       {{"a.yaml", "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "invalid configuration: no configuration has been provided, try setting KUBERNETES_MASTER "
       "environment variable"},
      {"cluster without server",
       {{"a.yaml",
         "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k}\n"
         "clusters:\n- name: k\n  cluster: {insecure-skip-tls-verify: true}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "invalid configuration: no server found for cluster \"k\""},
      // Without a current context the entries written without a name serve.
      {"nameless cluster and user, no current context",
       {{"a.yaml",
         "clusters:\n- cluster: {server: 'https://eas.example'}\n"
         "users:\n- user: {token: tok-n}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "",
       {"https://eas.example", "tok-n"}},
      {"nameless context naming its cluster and user",
       {{"a.yaml",
         "contexts:\n- context: {cluster: k, user: u}\n"
         "clusters:\n- name: k\n  cluster: {server: 'https://eas.example'}\n"
         "users:\n- name: u\n  user: {token: tok-u}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "",
       {"https://eas.example", "tok-u"}},
      {"context without a cluster takes the nameless one",
       {{"a.yaml",
         "current-context: c\ncontexts:\n- name: c\n  context: {user: u}\n"
         "clusters:\n- cluster: {server: 'https://eas.example'}\n"
         "users:\n- name: u\n  user: {token: tok-u}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "",
       {"https://eas.example", "tok-u"}},
      {"several cluster problems",
       {{"a.yaml",
         "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k}\n"
         "clusters:\n- name: k\n  cluster: {server: 'https://h', proxy-url: 'ftp://p', "
         "certificate-authority: /nonexistent/ca, certificate-authority-data: " +
             std::string(kCa) + "}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "invalid configuration: [invalid 'proxy-url' \"ftp://p\" for cluster \"k\": unsupported "
       "scheme "
       "\"ftp\", must be http, https, or socks5, certificate-authority-data and "
       "certificate-authority "
       "are both specified for k. certificate-authority-data will override., unable to read "
       "certificate-authority /nonexistent/ca for k due to open /nonexistent/ca: no such file or "
       "directory]"},
      {"certificate without key",
       {{"a.yaml",
         "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k, user: u}\n"
         "clusters:\n- name: k\n  cluster: {server: 'https://h'}\n"
         "users:\n- name: u\n  user: {client-certificate-data: " +
             std::string(kCa) + "}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "invalid configuration: client-key-data or client-key must be specified for u to use the "
       "clientCert authentication method."},
      {"token and basic auth",
       {{"a.yaml",
         "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k, user: u}\n"
         "clusters:\n- name: k\n  cluster: {server: 'https://h'}\n"
         "users:\n- name: u\n  user: {token: t, username: a, password: b}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "invalid configuration: more than one authentication method found for u; found [token "
       "basicAuth], only one is allowed"},
      {"exec v1 without interactiveMode",
       {{"a.yaml",
         "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k, user: u}\n"
         "clusters:\n- name: k\n  cluster: {server: 'https://h'}\n"
         "users:\n- name: u\n  user:\n    exec: {apiVersion: client.authentication.k8s.io/v1, "
         "command: plug}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "invalid configuration: interactiveMode must be specified for u to use exec authentication "
       "plugin"},
      {"auth provider refused",
       {{"a.yaml",
         "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k, user: u}\n"
         "clusters:\n- name: k\n  cluster: {server: 'https://h'}\n"
         "users:\n- name: u\n  user:\n    auth-provider: {name: oidc, config: {}}\n"}},
       {{"KUBECONFIG", "{dir}/a.yaml"}},
       "no Auth Provider found for name \"oidc\""},
      {"in-cluster fallback",
       {{"sa/token", "pod-token"}, {"sa/ca.crt", "not a certificate"}},
       {{"KUBECONFIG", "{dir}/missing"},
        {"KUBERNETES_SERVICE_HOST", "10.0.0.1"},
        {"KUBERNETES_SERVICE_PORT", "443"}},
       "",
       {"https://10.0.0.1:443", "pod-token"}},
      {"in-cluster IPv6",
       {{"sa/token", "pod-token"}},
       {{"KUBECONFIG", "{dir}/missing"},
        {"KUBERNETES_SERVICE_HOST", "fd00::1"},
        {"KUBERNETES_SERVICE_PORT", "6443"}},
       "",
       {"https://[fd00::1]:6443", "pod-token"}},
      {"in-cluster needs the token file",
       {},
       {{"KUBECONFIG", "{dir}/missing"},
        {"KUBERNETES_SERVICE_HOST", "10.0.0.1"},
        {"KUBERNETES_SERVICE_PORT", "443"}},
       "invalid configuration: no configuration has been provided, try setting KUBERNETES_MASTER "
       "environment variable"},
      {"kubeconfig wins over in-cluster",
       {{"a.yaml", single}, {"sa/token", "pod-token"}},
       {{"KUBECONFIG", "{dir}/a.yaml"},
        {"KUBERNETES_SERVICE_HOST", "10.0.0.1"},
        {"KUBERNETES_SERVICE_PORT", "443"}},
       "",
       {"https://eas.example:6443/prefix", "tok-1", "-----BEGIN CERTIFICATE-----\nCA\n", false,
        "eas.internal", "http://proxy:3128"}},
  };
}

// Runs each scenario from files on disk to the finished RestConfig, with "{dir}" filled in only
// now because the scratch folder is not known when the table is built. The first failed ASSERT
// ends the test, so later scenarios are then not run; a failed EXPECT lets the loop go on.
TEST(KubeconfigTest, DefaultLoadingScenarios) {
  for (const Scenario& s : Scenarios()) {
    // Puts the scenario's name into any failure below, which otherwise would show only the shared
    // line number.
    SCOPED_TRACE(s.name);
    // A fresh folder for each scenario keeps files such as sa/token from one row out of the next,
    // where they would turn an expected failure into a success.
    TempDir dir;
    // File content is expanded as well as the environment, so a row may write absolute scratch
    // paths inside its YAML.
    for (const auto& [rel, content] : s.files) dir.Write(rel, Expand(content, dir.path()));
    std::map<std::string, std::string> env;
    for (const auto& [k, v] : s.env) env[k] = Expand(v, dir.path());
    // Takes the place of the process environment and of the pod's service account folder. The
    // lambda holds `env` by reference, so the map must live as long as `where` is used, which it
    // does within one pass of the loop.
    LoadEnvironment where;
    where.env = [&env](const std::string& name) {
      // An unset variable reads as an empty string, so through this interface the loader cannot
      // tell unset from empty.
      auto it = env.find(name);
      return it == env.end() ? std::string() : it->second;
    };
    where.service_account_dir = dir.path() + "/sa";
    base::Result<RestConfig> rc = LoadDefaultRestConfig(where);
    // An empty `error` marks a row that must load. For the others the whole message is compared,
    // after expansion since many messages quote a scratch path, and the field checks below are
    // skipped.
    if (!s.error.empty()) {
      ASSERT_FALSE(rc.ok());
      EXPECT_EQ(rc.error().message(), Expand(s.error, dir.path()));
      continue;
    }
    // Must be an ASSERT: the lines below reach into the result, which holds no RestConfig after a
    // failure.
    ASSERT_TRUE(rc.ok()) << rc.error().message();
    EXPECT_EQ(rc->host, s.want.host);
    EXPECT_EQ(rc->bearer_token, s.want.token);
    EXPECT_EQ(rc->tls.ca_pem, s.want.ca_pem);
    EXPECT_EQ(rc->tls.insecure, s.want.insecure);
    EXPECT_EQ(rc->tls.server_name, s.want.server_name);
    EXPECT_EQ(rc->proxy_url, s.want.proxy_url);
    EXPECT_EQ(rc->username, s.want.username);
    EXPECT_EQ(rc->password, s.want.password);
    EXPECT_EQ(rc->tls.cert_pem, s.want.cert_pem);
    EXPECT_EQ(rc->tls.key_pem, s.want.key_pem);
    // A config without an exec plugin compares as an empty command, so rows that name no plugin
    // also check that none was recorded.
    EXPECT_EQ(rc->exec ? rc->exec->config.command : "", Expand(s.want.exec_command, dir.path()));
  }
}

// Checks the list of candidate paths alone, without touching the disk. It fixes the order, which
// decides who wins in a merge, as well as the dropping of empty segments and duplicates.
TEST(KubeconfigTest, DefaultPaths) {
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> want;
  };
  // "/a::/b:/a:/c" becomes /a, /b, /c: the empty segment goes and /a keeps its first place. With
  // neither variable set the path is relative to the working directory. A KUBECONFIG of ":" is set
  // but names no file, and yields an empty list instead of falling back to HOME.
  for (const Case& c : std::vector<Case>{
           {{{"HOME", "/h"}}, {"/h/.kube/config"}},
           {{}, {".kube/config"}},
           {{{"HOME", "/h"}, {"KUBECONFIG", "/a::/b:/a:/c"}}, {"/a", "/b", "/c"}},
           {{{"HOME", "/h"}, {"KUBECONFIG", ":"}}, {}},
       }) {
    // at() throws for a missing key, hence the count() test before it.
    SCOPED_TRACE(c.env.count("KUBECONFIG") ? c.env.at("KUBECONFIG") : "(unset)");
    EXPECT_EQ(DefaultKubeconfigPaths([&](const std::string& n) {
                auto it = c.env.find(n);
                return it == c.env.end() ? std::string() : it->second;
              }),
              c.want);
  }
}

// A path given explicitly is treated more strictly than one in KUBECONFIG: a missing file in that
// list is passed over, here it is an error.
TEST(KubeconfigTest, ExplicitFileMustExist) {
  TempDir dir;
  // The folder is still empty at this point. Writing the file before this call would remove the
  // failure being tested.
  base::Result<RestConfig> rc = LoadRestConfigFromFile(dir.path() + "/config");
  ASSERT_FALSE(rc.ok());
  EXPECT_EQ(rc.error().message(), "stat " + dir.path() + "/config: no such file or directory");
  // Same path as in the failed attempt, so the second load differs only in that the file now
  // exists. The context names no user, which does not prevent loading.
  std::string path = dir.Write("config",
                               "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k}\n"
                               "clusters:\n- name: k\n  cluster: {server: 'https://h:1'}\n");
  rc = LoadRestConfigFromFile(path);
  ASSERT_TRUE(rc.ok()) << rc.error().message();
  EXPECT_EQ(rc->host, "https://h:1");
}

// Bad TLS settings must be refused when the Transport is built, before any request is made. This
// covers what the loader lets through, since it hands on CA bytes without parsing them.
TEST(KubeconfigTest, TransportChecksTlsSettings) {
  struct Case {
    std::string name;
    TlsConfig tls;
    std::string error;
  };
  // The first row's CA is only a BEGIN line, yet the expected message is about the insecure flag,
  // so that conflict is reported ahead of any trouble with the PEM text. The second row has the
  // flag off and reaches the PEM check.
  for (const Case& c : std::vector<Case>{
           {"CA with insecure",
            {"-----BEGIN CERTIFICATE-----\n", "", "", true, ""},
            "specifying a root certificates file with the insecure flag is not allowed"},
           {"CA not PEM",
            {"garbage", "", "", false, ""},
            "unable to load root certificates: unable to parse bytes as PEM block"},
       }) {
    SCOPED_TRACE(c.name);
    RestConfig rc;
    rc.host = "https://h";
    rc.tls = c.tls;
    base::Result<Transport> t = Transport::New(rc);
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error().message(), c.error);
  }
}

// Ten levels of ten aliases each: 10^10 values from about 600 bytes.
std::string Laughs(const std::string& indent) {
  // The caller chooses the indent so that the block nests under its parent key; every line must
  // get the same one, or the YAML would fail to parse before the alias bound is reached.
  std::string out = indent + "a0: &a0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  // Each level refers only to the one before: a1 stands for 10 times 10 = 100 scalars, a2 for
  // 1000, and a9 for 10^10.
  for (int i = 1; i < 10; ++i) {
    std::string prev = "*a" + std::to_string(i - 1);
    out += indent + "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) out += (k ? ", " : "") + prev;
    out += "]\n";
  }
  return out;
}

// Aliases that multiply the document are refused with a bounded amount of
// work; modest alias use still reads. Without a bound each case below
// would take hours or all memory.
TEST(KubeconfigTest, AliasExpansionIsBounded) {
  // Names cluster k and user u. Parsing does not resolve the context, so cases may leave out
  // either one and still be judged by their alias use alone.
  const std::string head =
      "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k, user: u}\n";
  // Opens an extension whose value is kept as JSON in exec_extension_json, so aliases under it
  // really have to be written out. It ends after "extension:" at six spaces; what follows must be
  // indented deeper, and the cases use eight.
  const std::string exec_ext =
      "    extensions:\n    - name: client.authentication.k8s.io/exec\n"
      "      extension:\n";
  // 1 MiB, the same size as the fixed part of the expansion limit. The cases built on it exceed
  // the limit through the length of a single scalar, not through a large number of values.
  const std::string big(1 << 20, 'x');
  std::string many_args =
      "users:\n- name: u\n  user:\n    exec:\n      command: c\n"
      "      apiVersion: client.authentication.k8s.io/v1\n"
      "      args: [&big '" +
      big + "'";
  // One anchored copy and 100 aliases stand for about 101 MiB. The text itself is little more than
  // 1 MiB, which puts its limit near 5 MiB.
  for (int i = 0; i < 100; ++i) many_args += ", *big";
  many_args += "]\n";
  // Anchors the whole user mapping, not the token, so the 99 aliases below repeat it through
  // separate entries of the users list. A bound kept per user would miss this; the sum over the
  // document has to be limited.
  std::string many_users = "users:\n- name: u0\n  user: &u {token: '" + big + "'}\n";
  for (int i = 1; i < 100; ++i) many_users += "- {name: u" + std::to_string(i) + ", user: *u}\n";
  // A chain of aliases, each a list holding the one before, kept outside
  // what is read; the exec extension holds its last link, `levels` deep.
  auto chain = [&](int levels) {
    // The text itself stays flat, with one list per line; the depth arises only when aliases are
    // followed. chain(3) writes l1: [x], l2: [*l1], l3: [*l2] and ends in deep: *l3, three lists
    // inside each other. The chain must precede the clusters, because an alias can refer only to
    // an anchor that came earlier.
    std::string out = head + "chain:\n  l1: &l1 [x]\n";
    for (int i = 2; i <= levels; ++i) {
      out += "  l" + std::to_string(i) + ": &l" + std::to_string(i) + " [*l" +
             std::to_string(i - 1) + "]\n";
    }
    return out + "clusters:\n- name: k\n  cluster:\n    server: https://h\n" + exec_ext +
           "        deep: *l" + std::to_string(levels) + "\n";
  };
  // What becomes of a case: read, or refused with its own text.
  enum Outcome { kReads, kExpands, kNests, kContainsItself };
  // A document and what must become of it. The refusal text is worked out in the loop from
  // `outcome`, because the expansion limit depends on the size of `text`.
  struct Case {
    std::string name;
    std::string text;
    Outcome outcome;
  };
  // The first and last entries are used again below: cases[0] must be one refused for expansion,
  // and the last must be the modest one with clusters k and k2. Add new cases between them. 1001
  // nested lists pass the limit of 1000 by themselves, while 900 leave room for the mappings
  // around them.
  const std::vector<Case> cases = {
      {"laughs in the exec extension",
       head + "clusters:\n- name: k\n  cluster:\n    server: https://h\n" + exec_ext +
           Laughs("        "),
       kExpands},
      {"laughs in the extension of every cluster",
       head + "clusters:\n- name: k\n  cluster: &k\n    server: https://h\n" + exec_ext +
           "        x: &x [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]\n"
           "        y: &y [*x, *x, *x, *x, *x, *x, *x, *x, *x, *x, *x, *x, *x, *x, *x, *x]\n"
           "        z: [*y, *y, *y, *y, *y, *y, *y, *y, *y, *y, *y, *y, *y, *y, *y, *y]\n" +
           [] {
             std::string more;
             // Cluster k holds 16 * 16 * 16 = 4096 numbers under z alone. With these 2000 aliases
             // 2001 clusters carry them, over 8 million values, though each one is small. The
             // limit must therefore count across clusters and not start anew for each.
             for (int i = 0; i < 2000; ++i)
               more += "- {name: k" + std::to_string(i) + ", cluster: *k}\n";
             return more;
           }(),
       kExpands},
      {"a long scalar repeated as exec arguments", head + many_args, kExpands},
      {"a long token shared by many users", head + many_users, kExpands},
      // Under a key nothing decodes, as kubectl refuses it too.
      {"laughs outside what is read",
       head + "clusters:\n- name: k\n  cluster: {server: https://h}\nignored:\n" + Laughs("  "),
       kExpands},
      {"laughs under preferences",
       head + "preferences:\n  extensions:\n  - name: p\n    extension:\n" + Laughs("      "),
       kExpands},
      {"an alias inside its own anchor",
       head + "clusters:\n- name: k\n  cluster:\n    server: https://h\n" + exec_ext +
           "        loop: &l [*l, *l]\n",
       kContainsItself},
      {"aliases nesting values deeper than any extension", chain(1001), kNests},
      {"aliases nesting values 900 deep", chain(900), kReads},
      {"modest aliases",
       head + "clusters:\n- name: k\n  cluster: &k\n    server: https://h\n" + exec_ext +
           "        shared: &s {a: [1, 2], b: c}\n        again: *s\n"
           "- {name: k2, cluster: *k}\nusers:\n- name: u\n  user: {token: &t tok}\n- name: v\n  "
           "user: {token: *t}\n",
       kReads},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsing from memory is enough here, as the bound applies to the text; the path through a
    // file is tried once at the end.
    base::Result<Config> cfg = ParseKubeconfig(c.text, "/d");
    if (c.outcome == kReads) {
      ASSERT_TRUE(cfg.ok()) << cfg.error().message();
      continue;
    }
    ASSERT_FALSE(cfg.ok());
    // The limit is four times the text's size plus 1 MiB: a text of 1000 bytes would get 4000 +
    // 1048576 = 1052576 bytes. Small files thus have ample room for aliases and large ones grow in
    // proportion. The same formula is repeated in the loader check below; both must follow any
    // change in the parser.
    const std::string want = c.outcome == kNests ? "yaml: values nest deeper than 1000 levels"
                             : c.outcome == kContainsItself
                                 ? "yaml: anchor 'l' value contains itself"
                                 : "yaml: aliases expand the document beyond " +
                                       std::to_string(c.text.size() * 4 + (1 << 20)) + " bytes";
    EXPECT_EQ(cfg.error().message(), want);
  }

  // The modest case converts in full.
  base::Result<Config> cfg = ParseKubeconfig(cases.back().text, "/d");
  ASSERT_TRUE(cfg.ok());
  // k2 is only an alias of k, so finding the extension here shows that the outer alias and the
  // inner *s were both followed. Keys come out sorted, "again" before "shared", although the text
  // has them the other way round.
  EXPECT_EQ(cfg->clusters.at("k2").exec_extension_json,
            "{\"again\":{\"a\":[1,2],\"b\":\"c\"},\"shared\":{\"a\":[1,2],\"b\":\"c\"}}");
  // An alias of a plain scalar, anchored inside another user, carries its value over.
  EXPECT_EQ(cfg->users.at("v").token, "tok");

  // Through the loader the error names the file.
  TempDir dir;
  // Uses the first case, whose refusal is already established above, so only the added prefix with
  // the path is new. The limit in the message is still computed from the text's size, not from the
  // path.
  std::string path = dir.Write("config", cases[0].text);
  base::Result<RestConfig> rc = LoadRestConfigFromFile(path);
  ASSERT_FALSE(rc.ok());
  EXPECT_EQ(rc.error().message(), "error loading config file \"" + path +
                                      "\": yaml: aliases expand the document beyond " +
                                      std::to_string(cases[0].text.size() * 4 + (1 << 20)) +
                                      " bytes");
}

// kubectl, given the same files, must merge them into the same context.
TEST(KubeconfigTest, MergedResultMatchesKubectl) {
  // A shell that cannot find kubectl returns a nonzero status, as does a kubectl that fails to
  // run; either way the test is skipped. Output is discarded because only the status matters.
  if (std::system("kubectl version --client >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "kubectl not installed";
  TempDir dir;
  // Both files define k1 and u1 with different values, so the result shows whose entry was used.
  // As a.yaml comes first, c1, k1 and u1 are all expected from it.
  dir.Write("a.yaml",
            "current-context: c1\ncontexts:\n- name: c1\n  context: {cluster: k1, user: u1}\n"
            "users:\n- name: u1\n  user: {tokenFile: tok}\n"
            "clusters:\n- name: k1\n  cluster: {server: 'https://a:1/p', certificate-authority: "
            "ca.pem}\n");
  // Lies in a subfolder so that resolving a path against the wrong file's folder would give a
  // different result from the one expected below.
  dir.Write("b/b.yaml",
            "current-context: c2\ncontexts:\n- name: c2\n  context: {cluster: k2}\n"
            "clusters:\n- name: k1\n  cluster: {server: 'https://b:2'}\n"
            "users:\n- name: u1\n  user: {token: from-b}\n");
  dir.Write("tok", "tk\n");
  dir.Write("ca.pem", "x");
  const std::string kubeconfig = dir.path() + "/a.yaml:" + dir.path() + "/b/b.yaml";
  // --minify keeps only what the current context uses, and --raw shows credentials instead of
  // masking them. Standard error joins the output so that a failure message carries kubectl's own
  // words. The variable is set for this one command only, and the quotes keep the path list
  // together as one shell word.
  std::string cmd =
      "KUBECONFIG='" + kubeconfig + "' kubectl config view --minify --raw -o json 2>&1";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // Called only after the read loop has met the end of the output, since closing earlier could cut
  // kubectl off while it is still writing. The status is 0 only if the command succeeded.
  ASSERT_EQ(::pclose(p), 0) << out;
  base::Result<base::Json> view = base::ParseJson(out);
  ASSERT_TRUE(view.ok()) << out;

  // Given in the same order as in KUBECONFIG above; the reverse order would let b.yaml win and the
  // comparison would be meaningless.
  base::Result<Config> ours =
      LoadKubeconfigFiles({dir.path() + "/a.yaml", dir.path() + "/b/b.yaml"});
  ASSERT_TRUE(ours.ok()) << ours.error().message();
  // The names are followed from current context to context to cluster and user, as a client would.
  // at() throws if a link is missing, which also fails the test. The references point into `ours`
  // and are valid only while it is unchanged.
  const Context& ctx = ours->contexts.at(ours->current_context);
  const Cluster& cluster = ours->clusters.at(ctx.cluster);
  const AuthInfo& user = ours->users.at(ctx.user);

  EXPECT_EQ(view->Find("current-context")->text(), ours->current_context);
  // After --minify a single cluster is left, the one the context names, so index 0 is the right
  // one; the name check confirms it.
  const base::Json& kc = view->Find("clusters")->items().at(0);
  EXPECT_EQ(kc.Find("name")->text(), ctx.cluster);
  EXPECT_EQ(kc.Find("cluster")->Find("server")->text(), cluster.server);
  // kubectl shows paths as written; ours are resolved against the folder of
  // the file that supplied the entry.
  EXPECT_EQ(dir.path() + "/" + kc.Find("cluster")->Find("certificate-authority")->text(),
            cluster.certificate_authority);
  const base::Json& ku = view->Find("users")->items().at(0);
  EXPECT_EQ(ku.Find("name")->text(), ctx.user);
  EXPECT_EQ(dir.path() + "/" + ku.Find("user")->Find("tokenFile")->text(), user.token_file);
  // b.yaml has a token for the same user name. Its absence shows that kubectl also takes an entry
  // whole from the first file and does not fill gaps from later ones.
  EXPECT_EQ(ku.Find("user")->Find("token"), nullptr);
}

}  // namespace
}  // namespace kube

namespace kube {
namespace {

/// Whether kubectl runs here, asked once.
bool KubectlInstalled() {
  // A local static is initialized on the first call only, so the long tables below do not start an
  // extra process per row just to learn the same answer.
  static const bool installed = std::system("kubectl version --client >/dev/null 2>&1") == 0;
  return installed;
}

/// kubectl's reason for refusing the file (after `error loading config file
/// "<path>": `), "" when it loads it; nullopt when kubectl is not installed.
std::optional<std::string> KubectlLoadReason(const std::string& path) {
  if (!KubectlInstalled()) return std::nullopt;
  // The order of the redirections matters: standard error is first sent to the pipe, then standard
  // output alone is discarded. Swapped, both would go to /dev/null and each file would seem to
  // load.
  std::string cmd = "kubectl --kubeconfig '" + path + "' config view 2>&1 >/dev/null";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  // A pipe that cannot be opened is reported like a missing kubectl, so the row is then judged by
  // its own expected text only.
  if (p == nullptr) return std::nullopt;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  // Must match kubectl's wording and the path exactly as passed on the command line. Cutting it
  // off leaves the bare reason, the form in which ParseKubeconfig reports errors.
  const std::string head = "error loading config file \"" + path + "\": ";
  const size_t at = out.find(head);
  // Without the prefix the first line of the output is returned as it is: empty if kubectl printed
  // nothing, otherwise some other complaint that will show up as a mismatch. When there is no
  // newline, find gives npos and substr takes the entire text.
  if (at == std::string::npos) return out.substr(0, out.find('\n'));
  out = out.substr(at + head.size());
  return out.substr(0, out.find('\n'));
}

// One file text and its expected refusal, held without the "error loading config file" prefix
// because neither side of the comparison includes it.
struct LoadCase {
  std::string text;
  std::string error;  // "" when the file loads
};

/// The refusal of a file whose apiVersion and kind (after their defaults,
/// v1 and Config) name another kind.
std::string NotRegistered(const std::string& kind, const std::string& version) {
  // The scheme part is fixed text naming a source position in client-go. It has to equal what
  // kubectl prints, so it depends on the client-go that kubectl was built with.
  return "no kind \"" + kind + "\" is registered for version \"" + version +
         "\" in scheme \"k8s.io/client-go/tools/clientcmd/api/latest/latest.go:50\"";
}

/// Each file, parsed: its error ("" when it loads) must be the row's, and
/// kubectl's when kubectl is installed; when it is not, the test ends
/// skipped after its own rows, so that a CI requiring kubectl fails.
void ExpectLoadsAsKubectl(const std::vector<LoadCase>& cases) {
  TempDir dir;
  for (const LoadCase& c : cases) {
    // The rows have no names, so the file text itself identifies the failing one.
    SCOPED_TRACE(c.text);
    base::Result<Config> cfg = ParseKubeconfig(c.text, "/d");
    EXPECT_EQ(cfg.ok() ? "" : cfg.error().message(), c.error);
    // Each row overwrites the same file. That is sound because kubectl has finished with it before
    // the function returns. The file is written even without kubectl, since the argument is
    // evaluated first.
    std::optional<std::string> oracle = KubectlLoadReason(dir.Write("config", c.text));
    if (oracle) {
      EXPECT_EQ(*oracle, c.error);
    }
  }
  // GTEST_SKIP returns from this function, not from the test that called it, so the call has to
  // stay the last statement of a test. It comes after the loop to let the parser's own checks run
  // on a machine without kubectl.
  if (!KubectlInstalled()) GTEST_SKIP() << "kubectl is not installed: not compared with it";
}

// Each field of the file has one kind. A value of another kind refuses the
// file with the JSON decoder's text; null leaves the field unset; the first
// fault in key order is the one reported; apiVersion and kind must name the
// kubeconfig kind. kubectl, when installed, must agree on every row.
TEST(KubeconfigTest, ValuesOfTheWrongKindAreRefusedAsKubectlDoes) {
  // This prefix and the next two end in four spaces, so a row can append its field directly. A row
  // with a second field must write those four spaces again, as the one with token and password
  // does.
  const std::string cluster = "clusters:\n- name: k\n  cluster:\n    ";
  const std::string user = "users:\n- name: u\n  user:\n    ";
  const std::string context = "contexts:\n- name: c\n  context:\n    ";
  // The common start of the decoder's type errors. What follows names the kind found, the Go
  // struct with the path of keys leading to the field, and the Go type wanted; these words are
  // part of the expected text and cannot be shortened.
  const std::string cu = "json: cannot unmarshal ";
  // Key order means sorted, not written: with token: [1] before password: {}, password is
  // reported. Data fields also take a list of bytes, so [104, 105, null] loads while 300 exceeds
  // the 255 a uint8 can hold. Plain scalars get their kind by YAML rules first: yes is a bool and
  // 0123 a number, both refused as strings, whereas tRuE is no boolean spelling and loads as text.
  // For a repeated key the last value counts, so Config followed by Pod is refused as Pod.
  const std::vector<LoadCase> cases = {
      {"current-context: [a]\n",
       cu + "array into Go struct field Config.current-context of type string"},
      {"clusters: {a: 1}\n", cu + "object into Go struct field Config.clusters of type "
                                  "[]v1.NamedCluster"},
      {"clusters: [5]\n", cu + "number into Go struct field Config.clusters of type "
                               "v1.NamedCluster"},
      {"clusters:\n- name: 1\n", cu + "number into Go struct field NamedCluster.clusters.name of "
                                      "type string"},
      {"clusters:\n- name: k\n  cluster: [1]\n",
       cu + "array into Go struct field NamedCluster.clusters.cluster of type v1.Cluster"},
      {cluster + "server: [1]\n",
       cu + "array into Go struct field Cluster.clusters.cluster.server of type string"},
      {cluster + "insecure-skip-tls-verify: \"true\"\n",
       cu + "string into Go struct field Cluster.clusters.cluster.insecure-skip-tls-verify of "
            "type bool"},
      {cluster + "insecure-skip-tls-verify: 1\n",
       cu + "number into Go struct field Cluster.clusters.cluster.insecure-skip-tls-verify of "
            "type bool"},
      {cluster + "insecure-skip-tls-verify: null\n", ""},
      {cluster + "disable-compression: {}\n",
       cu + "object into Go struct field Cluster.clusters.cluster.disable-compression of type "
            "bool"},
      {cluster + "certificate-authority-data: 5\n",
       cu + "number into Go struct field Cluster.clusters.cluster.certificate-authority-data of "
            "type []uint8"},
      {cluster + "proxy-url: yes\n",
       cu + "bool into Go struct field Cluster.clusters.cluster.proxy-url of type string"},
      {cluster + "extensions: [{name: 1}]\n",
       cu + "number into Go struct field NamedExtension.clusters.cluster.extensions.name of type "
            "string"},
      {user + "token: {a: 1}\n",
       cu + "object into Go struct field AuthInfo.users.user.token of type string"},
      {user + "token: 0123\n",
       cu + "number into Go struct field AuthInfo.users.user.token of type string"},
      {user + "token: tRuE\n", ""},
      {user + "token: 1e400\n", ""},
      {user + "token: ~\n", ""},
      {user + "token: !!str 5\n", ""},
      {user + "token: [1]\n    password: {}\n",
       cu + "object into Go struct field AuthInfo.users.user.password of type string"},
      {user + "tokenFile: [a]\n",
       cu + "array into Go struct field AuthInfo.users.user.tokenFile of type string"},
      {user + "client-key-data: []\n", ""},
      {user + "client-key-data: [104, 105, null]\n", ""},
      {user + "client-key-data: [300]\n",
       cu + "number 300 into Go struct field AuthInfo.users.user.client-key-data of type uint8"},
      {user + "client-key-data: [1.5]\n",
       cu + "number 1.5 into Go struct field AuthInfo.users.user.client-key-data of type uint8"},
      {user + "client-key-data: [a]\n",
       cu + "string into Go struct field AuthInfo.users.user.client-key-data of type uint8"},
      {user + "as-groups: a\n",
       cu + "string into Go struct field AuthInfo.users.user.as-groups of type []string"},
      {user + "as-user-extra: {a: [[x]]}\n",
       cu + "array into Go struct field AuthInfo.users.user.as-user-extra of type string"},
      {user + "auth-provider: {config: {a: 1}}\n",
       cu + "number into Go struct field AuthProviderConfig.users.user.auth-provider.config of "
            "type string"},
      {user + "exec: 5\n",
       cu + "number into Go struct field AuthInfo.users.user.exec of type v1.ExecConfig"},
      {user + "exec: {command: [x]}\n",
       cu + "array into Go struct field ExecConfig.users.user.exec.command of type string"},
      {user + "exec: {args: x}\n",
       cu + "string into Go struct field ExecConfig.users.user.exec.args of type []string"},
      {user + "exec: {args: [[x]]}\n",
       cu + "array into Go struct field ExecConfig.users.user.exec.args of type string"},
      {user + "exec: {env: [{name: 1}]}\n",
       cu + "number into Go struct field ExecEnvVar.users.user.exec.env.name of type string"},
      {user + "exec: {interactiveMode: 5}\n",
       cu + "number into Go struct field ExecConfig.users.user.exec.interactiveMode of type "
            "v1.ExecInteractiveMode"},
      {user + "exec: {provideClusterInfo: \"no\"}\n",
       cu + "string into Go struct field ExecConfig.users.user.exec.provideClusterInfo of type "
            "bool"},
      {context + "namespace: [a]\n",
       cu + "array into Go struct field Context.contexts.context.namespace of type string"},
      {"contexts:\n- name: c\n  context: x\n",
       cu + "string into Go struct field NamedContext.contexts.context of type v1.Context"},
      {"preferences: {colors: \"x\"}\n",
       cu + "string into Go struct field Preferences.preferences.colors of type bool"},
      {"extensions: [{name: 1}]\n",
       cu + "number into Go struct field NamedExtension.extensions.name of type string"},
      {"kind: 5\n",
       "couldn't get version/kind; json parse error: json: cannot unmarshal number "
       "into Go struct field .kind of type string"},
      {"- a\n",
       "couldn't get version/kind; json parse error: json: cannot unmarshal array into "
       "Go value of type struct { APIVersion string \"json:\\\"apiVersion,omitempty\\\"\"; "
       "Kind string \"json:\\\"kind,omitempty\\\"\" }"},
      {"apiVersion: v2\n", NotRegistered("Config", "v2")},
      {"kind: Pod\n", NotRegistered("Pod", "v1")},
      {"apiVersion: foo/v1\nkind: Config\n", NotRegistered("Config", "foo/v1")},
      {"apiVersion: v1\nkind: config\n", NotRegistered("config", "v1")},
      {"apiVersion: v1\nkind: Config\nkind: Pod\n", NotRegistered("Pod", "v1")},
      {"apiVersion: null\nkind: ''\n", ""},
      {"apiVersion: v1\nkind: Config\n", ""},
      {"x: .inf\n", "json: unsupported value: +Inf"},
      // An explicit tag must fit the value; a broken document is reported
      // first, a tag before an infinite number.
      {"x: !!int x\n", "yaml: cannot decode !!str `x` as a !!int"},
      {"x: !!bool 1\n", "yaml: cannot decode !!int `1` as a !!bool"},
      {"x: !!null x\n", "yaml: cannot decode !!str `x` as a !!null"},
      {"x: !!int 1.5\n", "yaml: cannot decode !!float `1.5` as a !!int"},
      {"x: !!int ~\n", "yaml: cannot decode !!null `~` as a !!int"},
      {"x: !!int <<\n", "yaml: cannot decode !!str `<<` as a !!int"},
      {"x: !!binary a\n", "yaml: !!binary value contains invalid base64 data"},
      {"x: !!int a\ny: .inf\n", "yaml: cannot decode !!str `a` as a !!int"},
      {"x: !!int a\ny: [\n", "yaml: line 2: did not find expected node content"},
      {"x: !!float 3\ny: !!int \"7\"\nz: !!bool \"yes\"\nw: !!null \"\"\n", ""},
      {"ignored:\n  ? [a, 1]\n  : 1\n", "yaml: invalid map key: []interface {}{\"a\", 1}"},
      {user + "<<: 5\n", "yaml: map merge requires map or sequence of maps as the value"},
      {"ignored: [1, {a: b}]\n", ""},
  };
  ExpectLoadsAsKubectl(cases);
}

// Broken YAML, each kind of it, anywhere in the file: refused with the
// problem and the line as kubectl prints them. kubectl, when installed,
// must agree on every row.
TEST(KubeconfigTest, BrokenYamlIsRefusedAsKubectlDoes) {
  const std::string head = "apiVersion: v1\nusers:\n- name: a\n  user:\n";
  const std::vector<LoadCase> cases = {
      {head + "    token: \"tok-a\n- name: b\n  user:\n    token: X\n",
       "yaml: line 9: found unexpected end of stream"},
      {head + "    token: 'tok-a\n- name: b\n", "yaml: line 7: found unexpected end of stream"},
      {"current-context: 'a", "yaml: found unexpected end of stream"},
      {"a: b: c\n", "yaml: mapping values are not allowed in this context"},
      {head + "    token: a: b\n", "yaml: line 5: mapping values are not allowed in this context"},
      {"a:\n  b: 1\n c: 2\n", "yaml: line 2: did not find expected key"},
      {"a:\n\tb: 1\n", "yaml: line 2: found character that cannot start any token"},
      {"a: [1, 2\n", "yaml: line 1: did not find expected ',' or ']'"},
      {"a: {x: 1\n", "yaml: line 1: did not find expected ',' or '}'"},
      {"a: [\n", "yaml: line 1: did not find expected node content"},
      {"a: *x\n", "yaml: unknown anchor 'x' referenced"},
      {"foo: &a [*a]\n", "yaml: anchor 'a' value contains itself"},
      {"a: &x 1\nb: &x 2\nc: *x\n", ""},
      {"current-context: \xff\n", "yaml: invalid leading UTF-8 octet"},
      {"current-context: \"a\x01\"\n", "yaml: control characters are not allowed"},
      {"current-context: a\n---\n[\n", ""},
      {"\xef\xbb\xbf"
       "current-context: a\n",
       ""},
      {"# only a comment\n", ""},
      {"foo: [1\n", "yaml: line 1: did not find expected ',' or ']'"},
      // A NUL anywhere is a control character, even in a comment or last.
      {std::string("\0!", 2), "yaml: control characters are not allowed"},
      {std::string("~\0", 2), "yaml: control characters are not allowed"},
      {std::string("#\0"
                   "1",
                   3),
       "yaml: control characters are not allowed"},
      {std::string("current-context: a\n\0garbage: [\n", 31),
       "yaml: control characters are not allowed"},
      {",7", "yaml: did not find expected node content"},
      {"%", "yaml: could not find expected directive name"},
      {"q:\nS", "yaml: line 3: could not find expected ':'"},
      {"{6},", ""},
  };
  ExpectLoadsAsKubectl(cases);
}

// Plain booleans in every YAML 1.1 form; a value written twice keeps the
// last; a merge key brings in an anchored mapping.
TEST(KubeconfigTest, PlainScalarsResolveAsKubectlReadsThem) {
  // Several spellings for each value, in different letter cases. False is also what an unset field
  // gives, so for those rows the main point is that the word is accepted as a boolean, since a
  // string in this field refuses the file.
  const std::pair<std::string, bool> words[] = {
      {"y", true},    {"Y", true},    {"yes", true},    {"Yes", true},
      {"YES", true},  {"on", true},   {"On", true},     {"ON", true},
      {"true", true}, {"True", true}, {"TRUE", true},   {"n", false},
      {"No", false},  {"OFF", false}, {"false", false}, {"False", false}};
  for (const auto& [word, want] : words) {
    SCOPED_TRACE(word);
    // The word stands without quotes on purpose: quoted, it would be a string and be refused, as
    // the test of wrong kinds expects for "true".
    base::Result<Config> cfg = ParseKubeconfig(
        "clusters:\n- name: k\n  cluster: {insecure-skip-tls-verify: " + word + "}\n", "/d");
    ASSERT_TRUE(cfg.ok()) << cfg.error().message();
    EXPECT_EQ(cfg->clusters.at("k").insecure_skip_tls_verify, want);
  }
  // The top-level key `base` exists only to carry the anchor; being no field of a kubeconfig, it
  // is read past without an error. In user v the merge key stands between two ordinary keys, so
  // that its effect on what comes before and after can be seen.
  base::Result<Config> cfg = ParseKubeconfig(
      "base: &b {token: from-merge, username: m}\n"
      "users:\n- name: u\n  user:\n    token: first\n    token: second\n"
      "- name: v\n  user:\n    username: own\n    <<: *b\n    password: p\n",
      "/d");
  ASSERT_TRUE(cfg.ok()) << cfg.error().message();
  // A key repeated within one mapping is not an error, unlike a name repeated in the clusters
  // list, which refuses the file.
  EXPECT_EQ(cfg->users.at("u").token, "second");
  EXPECT_EQ(cfg->users.at("v").token, "from-merge");
  // The merged username replaces "own", which was written before the merge key, so position
  // matters here.
  EXPECT_EQ(cfg->users.at("v").username, "m");
  EXPECT_EQ(cfg->users.at("v").password, "p");
}

}  // namespace
}  // namespace kube
