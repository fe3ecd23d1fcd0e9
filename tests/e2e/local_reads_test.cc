// The user's local files as the executable reads them: a kubeconfig, the
// credential files it names, spec, patch, PEM and settings files and the
// typed confirmation on standard input. A file without end (/dev/zero, a
// FIFO fed by `yes`) and a kubeconfig of millions of YAML nodes are refused
// with one line naming the file, under an address-space limit that the old
// unbounded reads ran into (except with the address sanitizer, which
// reserves far more than it uses). FIFOs and `<(...)` paths still read,
// and a kubeconfig of 200 clusters with their certificates loads quickly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/sanitizers.h"
#include "e2e/instance_cli.h"
#include "support/https_server.h"
#include "support/kubeconfig_files.h"
#include "support/process.h"

namespace {

using testsupport::TempDir;

using instance_e2e::kBinary;

/// `script` run by bash under an address-space limit (KiB) with "$0" the
/// executable, only PATH and HOME (and `env`) set.
testsupport::ProcessResult RunScript(const std::string& script, const std::string& home,
                                     const std::map<std::string, std::string>& env = {},
                                     int limit_kib = 1048576) {
  testsupport::ProcessOptions options;
  // The limit is set inside the shell that runs the script, so whatever the script starts inherits
  // it, and the && keeps the script from running at all if the limit can't be set. The default of
  // 1048576 KiB is 1 GiB. With -c, bash takes the argument after the script as $0, which spares
  // the scripts from quoting the path of the executable. It has to be bash because some scripts
  // use <(...), which plain sh need not know.
  options.argv = {
      "/bin/bash", "-c",
      (instance_e2e::kLimitAddressSpace ? "ulimit -v " + std::to_string(limit_kib) + " && " : "") +
          script,
      kBinary};
  options.env.full = {{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", home}};
  // Applied after PATH and HOME, so an entry in env replaces either of them if it has the same
  // name.
  for (const auto& [k, v] : env) (*options.env.full)[k] = v;
  // Well above the 10 seconds the tests allow, so a merely slow run still ends by itself and shows
  // its output, while a read that never ends is stopped.
  options.timeout = std::chrono::seconds(60);
  return testsupport::RunProcess(options);
}

// Without a line break find gives npos and substr returns the whole text, so an empty standard
// error compares as "".
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

/// A home whose kubeconfig names a closed port, with `cluster` and `user`
/// extra fields (flow-map members, each after a comma).
void WriteKubeconfig(const TempDir& home, const std::string& cluster, const std::string& user) {
  // Both extras are spliced in just before a closing brace, which is why each starts with a comma:
  // ", tokenFile: /dev/zero" gives {token: t, tokenFile: /dev/zero}. Writing the file also
  // provides the .kube folder that the symlink case below needs.
  home.Write(".kube/config",
             "apiVersion: v1\nkind: Config\ncurrent-context: c\n"
             "contexts:\n- name: c\n  context: {cluster: k, user: u}\n"
             "clusters:\n- name: k\n  cluster: {server: 'https://127.0.0.1:1'" +
                 cluster + "}\nusers:\n- name: u\n  user: {token: t" + user + "}\n");
}

// The text holds no single quote, so scripts can wrap it in '...' for echo. It must also keep
// ending in its closing brace, which the FIFO test cuts off to add more members.
const std::string kSpec = R"({"name":"x","regionName":"r","vpcName":"v","capacity":"1024Mi",)"
                          R"("performanceClass":"Standard","enableTLS":true})";
// The capacity is printed in its largest whole unit: 1024Mi in the spec becomes 1Gi here. A change
// to kSpec has to be carried over to these lines.
const std::string kCreateDryRun =
    "dry-run: create objectstore \"x\"\n"
    "  regionName:       r\n"
    "  vpcName:          v\n"
    "  capacity:         1Gi\n"
    "  performanceClass: Standard\n"
    "  enableTLS:        true\n";

std::string Curl(const std::string& method, const std::string& path, const std::string& body) {
  std::string out = "curl -k --request " + method + " \"https://127.0.0.1" + path +
                    "\" \\\n"
                    "      --header \"Content-Type: application/json;version=40.0\" \\\n"
                    "      --header \"Accept: application/json;version=40.0\" \\\n"
                    "      --header \"Authorization: Bearer <redacted>\"";
  if (!body.empty()) out += " \\\n      -d '" + body + "'";
  return out + "\n\n";
}

// Each case points one input at a source that never ends and expects exit code 1 with an error
// naming it. A read without a bound would instead show up as a signal, a timeout, another message
// or a run of over 10 seconds.
TEST(LocalReadsE2ETest, EndlessFilesAreRefusedNamingThem) {
  struct Case {
    std::string name;
    std::string script;        // "$0" is the executable
    std::string cluster = "";  // extra kubeconfig fields
    std::string user = "";
    std::map<std::string, std::string> env = {};
    std::string error;  // the first line of standard error, "{home}" the home folder
  };
  // A kubeconfig has a bound of 16 MiB, while the files it names and those given as flags have 1
  // MiB, hence two messages. The confirmation read from standard input has its own, 4 KiB.
  const std::string zero_kubeconfig =
      "error loading kubeconfig: error loading config file \"/dev/zero\": read /dev/zero: file is "
      "larger than 16 MiB";
  const std::string too_big = "read /dev/zero: file is larger than 1 MiB";
  // Where a command takes several files, the others are valid or end at once, so that only
  // /dev/zero can reach the bound: the certificate and key cases of create first write a good
  // spec, and those of apply pair /dev/zero with /dev/null. The cases without --dry-run must fail
  // before any request is sent, since the server's port is closed and would give a different
  // error.
  const std::vector<Case> cases = {
      {"KUBECONFIG",
       "exec \"$0\" instance get x",
       "",
       "",
       {{"KUBECONFIG", "/dev/zero"}},
       "Error: failed to create EAS client: " + zero_kubeconfig},
      {"the home kubeconfig of the cloud API",
       "ln -sf /dev/zero \"$HOME/.kube/config\" && exec \"$0\" service version --dry-run",
       "",
       "",
       {},
       "Error: error loading kubeconfig: error loading config file \"{home}/.kube/config\": read "
       "{home}/.kube/config: file is larger than 16 MiB"},
      {"token file",
       "exec \"$0\" instance get x",
       "",
       ", tokenFile: /dev/zero",
       {},
       "Error: failed to create EAS client: error loading kubeconfig: " + too_big},
      {"certificate authority file",
       "exec \"$0\" instance get x",
       ", certificate-authority: /dev/zero",
       "",
       {},
       "Error: failed to create EAS client: error loading kubeconfig: invalid configuration: "
       "unable to read certificate-authority /dev/zero for k due to " +
           too_big},
      {"create spec file",
       "exec \"$0\" instance create --dry-run -f /dev/zero",
       "",
       "",
       {},
       "Error: failed to read spec file \"/dev/zero\": " + too_big},
      {"create certificate file",
       "echo '" + kSpec +
           "' > \"$HOME/spec.json\" && exec \"$0\" instance create --dry-run -f "
           "\"$HOME/spec.json\" --cert-file /dev/zero",
       "",
       "",
       {},
       "Error: failed to read cert file \"/dev/zero\": " + too_big},
      {"create key file",
       "echo '" + kSpec +
           "' > \"$HOME/spec.json\" && exec \"$0\" instance create --dry-run -f "
           "\"$HOME/spec.json\" --key-file /dev/zero",
       "",
       "",
       {},
       "Error: failed to read key file \"/dev/zero\": " + too_big},
      {"apply patch file",
       "exec \"$0\" instance apply x --dry-run -f /dev/zero",
       "",
       "",
       {},
       "Error: failed to read patch file \"/dev/zero\": " + too_big},
      {"apply certificate file",
       "exec \"$0\" instance apply x --dry-run --cert-file /dev/zero --key-file /dev/null",
       "",
       "",
       {},
       "Error: failed to read cert file \"/dev/zero\": " + too_big},
      {"apply key file",
       "exec \"$0\" instance apply x --dry-run --cert-file /dev/null --key-file /dev/zero",
       "",
       "",
       {},
       "Error: failed to read key file \"/dev/zero\": " + too_big},
      {"internal settings file",
       "exec \"$0\" internal set --dry-run -f /dev/zero",
       "",
       "",
       {},
       "Error: Error reading file /dev/zero: " + too_big},
      {"delete confirmation",
       "exec \"$0\" instance delete x < /dev/zero",
       "",
       "",
       {},
       "Type the instance name to confirm: Error: failed to read confirmation: answer is longer "
       "than 4 KiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home for each case, because some scripts leave a spec.json or a symlink in place of
    // the kubeconfig, which would change what later cases read.
    TempDir home;
    WriteKubeconfig(home, c.cluster, c.user);
    const auto start = std::chrono::steady_clock::now();
    testsupport::ProcessResult got = RunScript(c.script, home.path(), c.env);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(got.error, "");
    ASSERT_FALSE(got.timed_out);
    // The scripts start the executable with exec, so it takes the shell's place and this signal
    // and exit code are its own, not the shell's report of a child.
    EXPECT_EQ(got.signal, 0);
    EXPECT_EQ(got.exit_code, 1) << got.err;
    std::string want = c.error;
    // Replaces every occurrence, as the symlink case names the home twice. 6 is the length of
    // "{home}", and the loop ends because the path put in doesn't contain that text.
    for (size_t p; (p = want.find("{home}")) != std::string::npos;) want.replace(p, 6, home.path());
    // The prompt has no line break: the error follows it on the same line.
    const std::string prompt = "Type the instance name to confirm: ";
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the prompt. The table gives prompt and error as a terminal would show them, but they come on
    // different streams: the prompt is checked on standard output, then dropped so that the rest
    // is compared with standard error.
    if (want.rfind(prompt, 0) == 0) {
      EXPECT_EQ(
          got.out,
          "Are you sure you want to delete objectstore \"x\"? This cannot be undone.\n" + prompt);
      want = want.substr(prompt.size());
    } else {
      EXPECT_EQ(got.out, "");
    }
    EXPECT_EQ(FirstLine(got.err), want);
    EXPECT_LT(took, std::chrono::seconds(10));
  }
}

// The shape that ran out of memory: two million one-letter items in a
// cluster's extensions, 4 MB of flow YAML; and the same in block form. Both
// are refused while they are read, within 512 MiB of address space.
TEST(LocalReadsE2ETest, KubeconfigOfMillionsOfNodesIsRefused) {
  // Ends with an open extension key, so that lines indented deeper than it become its value.
  const std::string head =
      "apiVersion: v1\nkind: Config\ncurrent-context: c\n"
      "contexts:\n- name: c\n  context: {cluster: k, user: u}\n"
      "users:\n- name: u\n  user: {token: t}\n"
      "clusters:\n- name: k\n  cluster:\n    server: https://127.0.0.1:1\n"
      "    extensions:\n    - name: other\n      extension:\n";
  std::string flow = head + "        items: [a";
  // Starts at 1 because the text above already holds the first item, which makes two million in
  // all.
  for (int i = 1; i < 2000000; ++i) flow += ",a";
  flow += "]\n";
  // The key x stands at column 0, so it closes the cluster and becomes a member of the top-level
  // map. At 4 bytes an item this text is about 8 MB, still under the 16 MiB bound on the file, so
  // it is the node count that refuses it and not the size.
  std::string block = head + "x:\n";
  for (int i = 0; i < 2000000; ++i) block += "- a\n";
  for (const std::string* text : {&flow, &block}) {
    // The two commands load the kubeconfig for different clients, and only the one for the
    // instance list puts "failed to create EAS client" before the error.
    for (const std::string command : {"service version --dry-run", "instance list"}) {
      SCOPED_TRACE((text == &flow ? "flow, " : "block, ") + command);
      TempDir home;
      const std::string path = home.Write(".kube/config", *text);
      const auto start = std::chrono::steady_clock::now();
      // 512 * 1024 KiB is 512 MiB, half the default limit, so building the whole node tree before
      // counting would risk running out.
      testsupport::ProcessResult got =
          RunScript("exec \"$0\" " + command, home.path(), {}, 512 * 1024);
      const auto took = std::chrono::steady_clock::now() - start;
      ASSERT_EQ(got.error, "");
      ASSERT_FALSE(got.timed_out);
      EXPECT_EQ(got.signal, 0);
      EXPECT_EQ(got.exit_code, 1) << got.err;
      EXPECT_EQ(got.out, "");
      EXPECT_EQ(FirstLine(got.err),
                std::string("Error: ") +
                    (command == "instance list" ? "failed to create EAS client: " : "") +
                    "error loading kubeconfig: error loading config file \"" + path +
                    "\": yaml: the document has more than 250000 nodes");
      EXPECT_LT(took, std::chrono::seconds(10));
    }
  }
}

// These inputs can be read only once and have no size to ask for beforehand, so a bound that
// relied on the file's size, or a second read of the same path, would break them.
TEST(LocalReadsE2ETest, FifosAndProcessSubstitutionStillRead) {
  TempDir home;
  WriteKubeconfig(home, "", "");
  home.Write("spec.json", kSpec);
  // Drops the closing brace of kSpec and adds the certificate and key as members, as the FIFO case
  // passes no PEM files. The expected output stays kCreateDryRun, since the dry run doesn't print
  // them.
  const std::string spec_with_pem =
      home.Write("spec-pem.json", kSpec.substr(0, kSpec.size() - 1) + R"(,"cert":"C","key":"K"})");
  struct Case {
    std::string name;
    std::string script;  // "$0" is the executable
    std::string out;
  };
  // The settings are written with a space after the colon and expected without it, so the body is
  // the parsed value encoded again and not the bytes of the file.
  const std::vector<Case> cases = {
      {"create with every file from <(...)",
       "exec \"$0\" instance create --dry-run -f <(cat \"$HOME/spec.json\") --cert-file <(echo "
       "C) --key-file <(echo K)",
       kCreateDryRun},
      {"apply with both PEM files from <(...)",
       "exec \"$0\" instance apply x --dry-run --cert-file <(echo C) --key-file <(echo K)",
       "dry-run: apply objectstore \"x\"\n  cert: (provided)\n  key:  (provided)\n"},
      {"internal set from <(...)",
       "exec \"$0\" internal set --dry-run -f <(echo '{\"instancesPerCluster\": 3}')",
       Curl("PUT", "/api/extension/trevanic/kesa-terlo/internal-config",
            R"({"instancesPerCluster":3})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ProcessResult got = RunScript(c.script, home.path());
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.exit_code, 0) << got.err;
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, "");
  }

  // FIFOs written by another process: the spec file, and the kubeconfig
  // itself; a writer that never stops is cut off at the bound.
  struct FifoCase {
    std::string name;
    std::string fifo;
    std::string writer;  // shell command writing to "$1"
    std::string command;
    int exit_code;
    std::string out;
    std::string err_first_line;
  };
  const std::string fifo = home.path() + "/spec.fifo";
  const std::string kubeconfig = home.path() + "/.kube/config";
  // Uses double quotes around the URL because the whole text goes between single quotes in the
  // writer's command.
  const std::string kubeconfig_text =
      "current-context: c\ncontexts:\n- name: c\n  context: {cluster: k, user: u}\n"
      "clusters:\n- name: k\n  cluster: {server: \"https://127.0.0.1:1\"}\n"
      "users:\n- name: u\n  user: {token: t}\n";
  // In the endless case exec puts yes in the shell's place, so the process the test later stops is
  // yes itself.
  const std::vector<FifoCase> fifo_cases = {
      {"spec file", fifo, "cat '" + spec_with_pem + "' > \"$1\"",
       "instance create --dry-run -f '" + fifo + "'", 0, kCreateDryRun, ""},
      {"kubeconfig", kubeconfig, "printf '%s' '" + kubeconfig_text + "' > \"$1\"",
       "service version --dry-run", 0,
       Curl("GET", "/api/extension/trevanic/kesa-terlo/service", ""), ""},
      {"spec file without end", fifo, "exec yes > \"$1\"",
       "instance create --dry-run -f '" + fifo + "'", 1, "",
       "Error: failed to read spec file \"" + fifo + "\": read " + fifo +
           ": file is larger than 1 MiB"},
  };
  for (const FifoCase& c : fifo_cases) {
    SCOPED_TRACE(c.name);
    ::unlink(c.fifo.c_str());
    // The FIFO must exist before the writer starts, or the writer's redirection would create a
    // regular file. mkfifo fails on an existing path, so the old entry, such as the kubeconfig
    // written above, is removed first.
    ASSERT_EQ(::mkfifo(c.fifo.c_str(), 0600), 0);
    testsupport::ProcessOptions options;
    // After the command, "sh" fills $0 and the path becomes $1.
    options.argv = {"/bin/sh", "-c", c.writer, "sh", c.fifo};
    std::string error;
    // Started without waiting for it: opening a FIFO blocks until the other end is opened too, so
    // writer and reader have to run side by side.
    std::unique_ptr<testsupport::RunningProcess> writer =
        testsupport::StartProcess(options, &error);
    ASSERT_NE(writer, nullptr) << error;
    testsupport::ProcessResult got = RunScript("exec \"$0\" " + c.command, home.path());
    // Stopped only once the reader has ended, as stopping it sooner could cut the contents short.
    writer->Stop(std::chrono::seconds(5));
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.signal, 0);
    EXPECT_EQ(got.exit_code, c.exit_code) << got.err;
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(FirstLine(got.err), c.err_first_line);
    ::unlink(c.fifo.c_str());
  }
}

// 200 clusters, users and contexts with their certificates (about 1.2 MB),
// in the block form tools write, with a comment too: both load at once, and
// kubectl reads the same file alike.
TEST(LocalReadsE2ETest, KubeconfigOfManyClustersLoads) {
  std::string error;
  const testsupport::TestPki* pki = testsupport::SharedTestPki(&error);
  ASSERT_NE(pki, nullptr) << error;
  // The current context is one from the middle of the 200, so the right server is found only by
  // following names, not by taking the first or last entry.
  const std::string text = testsupport::ManyClustersKubeconfig(
      200, testsupport::Base64(pki->ca_pem), testsupport::Base64(pki->client_cert_pem),
      testsupport::Base64(pki->client_key_pem), "ctx-137");
  for (const std::string& form : {text, "# written by a tool\n" + text}) {
    SCOPED_TRACE(form == text ? "block" : "with a comment");
    TempDir home;
    const std::string path = home.Write(".kube/config", form);
    const auto start = std::chrono::steady_clock::now();
    testsupport::ProcessResult got =
        RunScript("exec \"$0\" service version --dry-run", home.path());
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.exit_code, 0) << got.err;
    // The host c137 shows that ctx-137 led to its own cluster. Its port, 6443 in the check on
    // kubectl below, is left out of the URL.
    EXPECT_EQ(FirstLine(got.out),
              "curl -k --request GET "
              "\"https://c137.example/api/extension/trevanic/kesa-terlo/service\" \\");
    EXPECT_EQ(got.err, "");
    EXPECT_LT(took, std::chrono::seconds(10));

    // The oracle, when installed, takes the same file and context.
    testsupport::ProcessOptions kubectl;
    // With --minify kubectl keeps only the current context and what it refers to, so index 0 is
    // ctx-137 and its cluster.
    kubectl.argv = {"kubectl", "config",
                    "view",    "--minify",
                    "-o",      "jsonpath={.contexts[0].name} {.clusters[0].cluster.server}"};
    kubectl.env.full = {
        {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", home.path()}, {"KUBECONFIG", path}};
    kubectl.timeout = std::chrono::seconds(60);
    testsupport::ProcessResult oracle = testsupport::RunProcess(kubectl);
    // 127 is the usual exit code for a command that wasn't found, so it counts as absent just like
    // a failure to start.
    if (!oracle.error.empty() || oracle.exit_code == 127) {
      GTEST_SKIP() << "kubectl not installed";
    }
    EXPECT_EQ(oracle.exit_code, 0) << oracle.err;
    EXPECT_EQ(oracle.out, "ctx-137 https://c137.example:6443");
  }
}

}  // namespace
