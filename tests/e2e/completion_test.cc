// Shell completion as a user gets it: the scripts the executable prints,
// loaded into real bash (with the bash-completion package), zsh and fish,
// asking the executable for candidates against the emulator.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/sanitizers.h"
#include "e2e/instance_cli.h"
#include "support/emulator.h"
#include "support/https_server.h"
#include "support/kubeconfig_files.h"
#include "support/process.h"
#include "support/raw_tls_server.h"

namespace {

using instance_e2e::kObjectStores;
using testsupport::Emulator;
using testsupport::ProcessResult;

const std::string kBashCompletion = "/usr/share/bash-completion/bash_completion";

bool Executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }
bool Readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The shell runs with the executable on PATH (the scripts call it by the
// name the user typed), the emulator's HOME and a folder of files as its
// working directory.
ProcessResult RunShell(const Emulator& emu, const std::vector<std::string>& argv) {
  testsupport::ProcessOptions options;
  options.argv = argv;
  options.env.full = std::map<std::string, std::string>{
      {"PATH", std::string(OBJECTSTORE_BINARY_DIR) + ":/usr/local/bin:/usr/bin:/bin"},
      {"HOME", emu.home()},
      {"TERM", "dumb"}};
  options.cwd = emu.dir() + "/files";
  options.timeout = std::chrono::seconds(60);
  return testsupport::RunProcess(options);
}

// bash as it runs a completion: the line and cursor, the words as bash
// splits them (at blanks and at the word-break characters "=" and ":"), the
// function `complete -p` names called with the command, the current and the
// previous word. A `compopt` stand-in records what the script switches.
const char kBashDriver[] = R"SH(
source /usr/share/bash-completion/bash_completion || exit 3
source "$SCRIPT" || exit 4
compopt() { printf 'compopt %s\n' "$*"; }
COMP_LINE=$1
COMP_POINT=${#COMP_LINE}
COMP_CWORD=$2
shift 2
COMP_WORDS=("$@")
spec=$(complete -p objectstore) || exit 5
fn=${spec#*-F }
fn=${fn%% *}
"$fn" objectstore "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
for r in "${COMPREPLY[@]}"; do printf 'reply %s\n' "$r"; done
)SH";

// zsh: the script's function called as the completion system calls it
// (words and CURRENT set), with the two system functions it uses replaced
// by stand-ins that print what they were given.
const char kZshDriver[] = R"SH(
compdef() { print -r -- "compdef $*" }
_describe() {
  local c
  for c in "${(@P)2}"; do print -r -- "cand $c"; done
  shift 2
  (( $# )) && print -r -- "opts $*"
  return 0
}
_files() { print -r -- "files $*" }
compset() { print -r -- "compset $*" }
source "$SCRIPT" || exit 4
words=("$@")
CURRENT=$#
_objectstore
)SH";

// zsh as a user types into it: an interactive zsh on a pseudo-terminal with
// the completion system loaded and the script sourced, given LINE, a tab and
// Enter. The command that then runs is a function that writes its words to
// OUT; the completion still asks the real executable. The completion
// system's index (DUMP) is made by the first run and read by the others.
const char kZshTypedDriver[] = R"SH(
zmodload zsh/zpty || exit 3
rm -f "$OUT"
TERM=xterm zpty typed 'zsh -f -i' || exit 4
zpty -w typed "PROMPT=''; unsetopt zle_bracketed_paste; autoload -U compinit; compinit -u -d ${(q)DUMP}"
zpty -w typed "source ${(q)SCRIPT}"
zpty -w typed "objectstore() { if [[ \$1 == __complete ]]; then command objectstore \"\$@\"; else print -r -- \"\$*\" > ${(q)OUT}; fi }"
zpty -w typed "$1"$'\t'
# Tenths of a second to wait for the line to run: one completion request
# against the emulator takes a small part of that.
for _ in {1..150}; do [[ -s $OUT ]] && break; sleep 0.1; done
zpty -d typed
[[ -s $OUT ]] || exit 5
cat "$OUT"
)SH";

// One emulator with three instances for the whole suite; each shell loads
// the script the executable prints for it.
class ShellCompletionTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    emu_ = new Emulator();
    if (!emu_->ok()) return;
    for (const char* name : {"alpha-store", "alpha-two", "beta-store"}) {
      nlohmann::json body{{"metadata", {{"name", name}}},
                          {"spec",
                           {{"regionName", "region-1"},
                            {"vpcName", "vpc-1"},
                            {"capacity", "1Gi"},
                            {"performanceClass", "Small"}}}};
      emu_->Eas("POST", kObjectStores, body.dump());
    }
    for (const char* shell : {"bash", "zsh", "fish"}) {
      ProcessResult r = instance_e2e::RunCli({"completion", shell}, emu_->home());
      WriteFile(emu_->dir() + "/script." + shell, r.out);
    }
    // A folder with a file and a subfolder, for the flags that take a file.
    std::string files = emu_->dir() + "/files";
    ::mkdir(files.c_str(), 0755);
    ::mkdir((files + "/certs").c_str(), 0755);
    WriteFile(files + "/spec.json", "{}");
  }
  static void TearDownTestSuite() {
    delete emu_;
    emu_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(emu_->ok()) << emu_->error();
    ASSERT_EQ(emu_->ClearFaults(), "");
  }

  static std::string Script(const std::string& shell) { return emu_->dir() + "/script." + shell; }

  struct BashResult {
    std::vector<std::string> replies;
    std::vector<std::string> compopts;
    std::string trace;
  };
  static BashResult Bash(const std::vector<std::string>& words) {
    const int cword = static_cast<int>(words.size()) - 1;
    std::string line;
    for (int i = 0; i <= cword; ++i) {
      const std::string& w = words[i];
      bool joined = w == "=" || (i > 0 && words[i - 1] == "=");
      if (i > 0 && !joined) line += " ";
      line += w;
    }
    std::vector<std::string> argv = {"bash",
                                     "--norc",
                                     "--noprofile",
                                     "-c",
                                     "SCRIPT=" + Script("bash") + "\n" + kBashDriver,
                                     "bash",
                                     line,
                                     std::to_string(cword)};
    argv.insert(argv.end(), words.begin(), words.end());
    ProcessResult r = RunShell(*emu_, argv);
    BashResult out;
    for (const std::string& l : Lines(r.out)) {
      if (l.rfind("reply ", 0) == 0) out.replies.push_back(l.substr(6));
      if (l.rfind("compopt ", 0) == 0) out.compopts.push_back(l.substr(8));
    }
    out.trace = "exit " + std::to_string(r.exit_code) + "\n" + r.out + r.err;
    return out;
  }

  // What zsh's stand-ins printed, one line each.
  static std::vector<std::string> Zsh(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {"zsh", "-f", "-c",
                                     "SCRIPT=" + Script("zsh") + "\n" + kZshDriver, "zsh"};
    argv.insert(argv.end(), words.begin(), words.end());
    ProcessResult r = RunShell(*emu_, argv);
    std::vector<std::string> out;
    for (const std::string& l : Lines(r.out)) {
      if (l.rfind("compdef ", 0) != 0) out.push_back(l);
    }
    if (!r.err.empty()) out.push_back("stderr: " + r.err);
    return out;
  }

  // The words the command got after zsh completed `line` (a tab, then
  // Enter); the exit status and output on failure.
  static std::string ZshTyped(const std::string& line) {
    const std::string out_file = emu_->dir() + "/zsh-typed.out";
    ProcessResult r =
        RunShell(*emu_, {"zsh", "-f", "-c",
                         "SCRIPT=" + Script("zsh") + "\nOUT=" + out_file + "\nDUMP=" + emu_->dir() +
                             "/zcompdump\n" + kZshTypedDriver,
                         "zsh", line});
    if (r.exit_code != 0) return "exit " + std::to_string(r.exit_code) + ": " + r.out + r.err;
    return r.out;
  }

  // fish's own answer for a command line: one candidate per line, a tab
  // before its description.
  static std::vector<std::string> Fish(const std::string& line) {
    ProcessResult r = RunShell(
        *emu_,
        {"fish", "--no-config", "-c", "source " + Script("fish") + "; complete -C '" + line + "'"});
    std::vector<std::string> out = Lines(r.out);
    if (!r.err.empty()) out.push_back("stderr: " + r.err);
    return out;
  }

  // Every list request from now on is answered 200 with `body`; "" when
  // the emulator took the fault.
  static std::string ListAnswers(const std::string& body) {
    return emu_->AddFault({{"server", "eas"},
                           {"method", "GET"},
                           {"path_prefix", kObjectStores},
                           {"count", -1},
                           {"status", 200},
                           {"content_type", "application/json"},
                           {"body", body}});
  }

  static Emulator* emu_;
};

Emulator* ShellCompletionTest::emu_ = nullptr;

const std::vector<std::string> kAllNames = {"alpha-store", "alpha-two", "beta-store"};

TEST_F(ShellCompletionTest, Bash) {
  if (!Executable("/bin/bash") || !Readable(kBashCompletion)) {
    GTEST_SKIP() << "bash or the bash-completion package is not installed";
  }
  struct Case {
    std::vector<std::string> words;  // as bash splits the line; the last is completed
    std::vector<std::string> replies;
    bool files;  // whether bash falls back to file names
  };
  const Case cases[] = {
      {{"objectstore", ""}, {"help", "instance", "internal", "service"}, false},
      {{"objectstore", "instance", ""},
       {"apply", "create", "credential", "delete", "get", "list", "upgrade"},
       false},
      {{"objectstore", "instance", "get", ""}, kAllNames, false},
      {{"objectstore", "instance", "get", "al"}, {"alpha-store", "alpha-two"}, false},
      {{"objectstore", "instance", "apply", "b"}, {"beta-store"}, false},
      {{"objectstore", "instance", "delete", "--force", ""}, kAllNames, false},
      {{"objectstore", "instance", "upgrade", ""}, kAllNames, false},
      {{"objectstore", "instance", "credential", "alpha-t"}, {"alpha-two"}, false},
      {{"objectstore", "instance", "get", "alpha-store", ""}, {}, false},
      {{"objectstore", "instance", "get", "-o", ""}, {"table", "json"}, false},
      {{"objectstore", "instance", "list", "--output", "=", "j"}, {"json"}, false},
      {{"objectstore", "instance", "list", "--output", "="}, {"table", "json"}, false},
      {{"objectstore", "service", "version", "-o", "t"}, {"table"}, false},
      {{"objectstore", "instance", "create", "-f", ""}, {}, true},
      {{"objectstore", "instance", "apply", "x", "--cert-file", ""}, {}, true},
      {{"objectstore", "instance", "apply", "x", "--key-file", ""}, {}, true},
      {{"objectstore", "internal", "set", "-f", ""}, {}, true},
      {{"objectstore", "instance", "credential", "x", "--user", ""}, {}, false},
      {{"objectstore", "completion", ""}, {"bash", "fish", "powershell", "zsh"}, false},
      // A file after "=": bash's own fallback completes the text after it.
      {{"objectstore", "instance", "create", "--file", "=", ""}, {}, true},
      {{"objectstore", "instance", "apply", "x", "--cert-file", "=", "s"}, {}, true},
      // Folders after "=": the script completes the value alone.
      {{"objectstore", "generate-docs", "--docs-dir", "=", "c"}, {"certs"}, false},
      {{"objectstore", "generate-docs", "--docs-dir", ""}, {"certs"}, false},
      // Commands that take no argument offer nothing, not file names.
      {{"objectstore", "instance", "list", ""}, {}, false},
      {{"objectstore", "instance", "list", "-o", "json", "s"}, {}, false},
      {{"objectstore", "service", "version", ""}, {}, false},
      {{"objectstore", "internal", "get", ""}, {}, false},
      {{"objectstore", "instance", "create", "-f", "spec.json", ""}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(instance_e2e::Join(c.words));
    BashResult r = Bash(c.words);
    // Bash shows candidates sorted; names come in the server's order.
    EXPECT_EQ(Sorted(r.replies), Sorted(c.replies)) << r.trace;
    if (c.replies.empty()) {
      // "+o default" takes bash's fallback to file names away.
      bool no_files =
          std::find(r.compopts.begin(), r.compopts.end(), "+o default") != r.compopts.end();
      EXPECT_EQ(no_files, !c.files) << r.trace;
    }
  }
}

TEST_F(ShellCompletionTest, Zsh) {
  if (!Executable("/bin/zsh") && !Executable("/usr/bin/zsh"))
    GTEST_SKIP() << "zsh is not installed";
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> want;  // what the stand-ins printed
  };
  const Case cases[] = {
      {{"objectstore", "instance", "get", ""},
       {"cand alpha-store", "cand alpha-two", "cand beta-store"}},
      {{"objectstore", "instance", "delete", "b"}, {"cand beta-store"}},
      {{"objectstore", "instance", "get", "-o", ""},
       {"cand table:Aligned text", "cand json:Indented JSON"}},
      {{"objectstore", "instance", "list", "--output=j"}, {"cand --output=json:Indented JSON"}},
      {{"objectstore", "instance", ""},
       {"cand apply:Apply changes to an ObjectStore instance",
        "cand create:Create an ObjectStore instance",
        "cand credential:List S3 credentials for an "
        "ObjectStore instance",
        "cand delete:Delete an ObjectStore instance", "cand get:Get an ObjectStore Instance",
        "cand list:List ObjectStore Instances",
        "cand upgrade:Upgrade an ObjectStore instance to the latest version"}},
      {{"objectstore", "instance", "create", "-f", ""}, {"files "}},
      {{"objectstore", "instance", "get", "alpha-store", ""}, {}},
      {{"objectstore", "instance", "list", ""}, {}},
      {{"objectstore", "service", "version", ""}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(instance_e2e::Join(c.words));
    std::vector<std::string> got = Zsh(c.words);
    if (c.want.size() > 1 && c.want[0].rfind("cand alpha", 0) == 0) got = Sorted(got);
    EXPECT_EQ(got, c.want);
  }
}

// The line a zsh user ends up with: what the completion inserted for a
// unique match, or nothing where it must offer nothing.
TEST_F(ShellCompletionTest, ZshAsTyped) {
  if (!Executable("/bin/zsh") && !Executable("/usr/bin/zsh"))
    GTEST_SKIP() << "zsh is not installed";
  struct Case {
    std::string typed;  // before the tab
    std::string ran;    // the words the command got
  };
  const Case cases[] = {
      {"objectstore instance get b", "instance get beta-store"},
      {"objectstore instance create -f sp", "instance create -f spec.json"},
      // A file after "=": the value is completed, the flag kept.
      {"objectstore instance create --file=sp", "instance create --file=spec.json"},
      {"objectstore instance apply x --key-file=sp", "instance apply x --key-file=spec.json"},
      // (Enter takes back the "/" zsh puts after a folder.)
      {"objectstore generate-docs --docs-dir=ce", "generate-docs --docs-dir=certs"},
      // Commands that take no argument leave the word alone.
      {"objectstore instance list sp", "instance list sp"},
      {"objectstore service version sp", "service version sp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(ZshTyped(c.typed), c.ran + "\n");
  }
}

TEST_F(ShellCompletionTest, Fish) {
  if (!Executable("/usr/bin/fish")) GTEST_SKIP() << "fish is not installed";
  struct Case {
    std::string line;
    std::vector<std::string> want;  // sorted
  };
  const Case cases[] = {
      {"objectstore instance get ", kAllNames},
      {"objectstore instance upgrade alpha", {"alpha-store", "alpha-two"}},
      {"objectstore instance get -o ", {"json\tIndented JSON", "table\tAligned text"}},
      {"objectstore instance get --output=t", {"--output=table\tAligned text"}},
      {"objectstore service version -o j", {"json\tIndented JSON"}},
      {"objectstore instance create -f ", {"certs/", "spec.json"}},
      {"objectstore instance apply x --key-file s", {"spec.json"}},
      {"objectstore instance get beta-store ", {}},
      {"objectstore instance credential x --tenant ", {}},
      // File names after "=", with the flag in front as fish replaces the
      // whole word.
      {"objectstore instance create --file=", {"--file=certs/", "--file=spec.json"}},
      {"objectstore instance apply x --key-file=s", {"--key-file=spec.json"}},
      {"objectstore internal set -f=c", {"-f=certs/"}},
      {"objectstore generate-docs --docs-dir=", {"--docs-dir=certs/\tDirectory"}},
      // Commands that take no argument offer nothing, not file names.
      {"objectstore instance list ", {}},
      {"objectstore instance list -o json s", {}},
      {"objectstore service version ", {}},
      {"objectstore internal get ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Sorted(Fish(c.line)), c.want);
  }
}

// The request itself, as every script sends it: names from one list request
// and nothing else; on any failure no candidates, no file names and nothing
// on standard error, within the bound.
TEST_F(ShellCompletionTest, NameRequestFailsQuietlyAndQuickly) {
  std::vector<std::string> ask = {"__complete", "instance", "get", ""};
  ASSERT_EQ(emu_->ClearRequests(), "");
  ProcessResult ok = instance_e2e::RunCli(ask, emu_->home());
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_EQ(Sorted(Lines(ok.out)), Sorted({"alpha-store", "alpha-two", "beta-store", ":4"}));
  EXPECT_EQ(ok.err, "");
  // One list request; no compatibility check.
  EXPECT_EQ(instance_e2e::RequestLines(emu_->Requests()),
            std::vector<std::string>{"eas GET " + kObjectStores});
  // A reply with two "items" members: the last one holds the names.
  ASSERT_EQ(ListAnswers(R"({"items":[{"metadata":{"name":"first-store"}}],)"
                        R"("items":[{"metadata":{"name":"last-store"}}]})"),
            "");
  ProcessResult two = instance_e2e::RunCli(ask, emu_->home());
  EXPECT_EQ(two.exit_code, 0);
  EXPECT_EQ(Sorted(Lines(two.out)), Sorted({"last-store", ":4"}));
  EXPECT_EQ(two.err, "");
  ASSERT_EQ(emu_->ClearFaults(), "");

  struct Case {
    std::string what;
    nlohmann::json fault;  // on the list request; null: none
    std::string home;      // empty: the emulator's
  };
  const std::string empty_home = emu_->dir() + "/empty-home";
  ::mkdir(empty_home.c_str(), 0755);
  const Case cases[] = {
      {"the server refuses",
       {{"status", 403}, {"body", "{}"}, {"content_type", "application/json"}},
       ""},
      {"the server fails", {{"status", 500}, {"body", "oops"}}, ""},
      {"the reply is not a list",
       {{"status", 200}, {"body", "[1,2"}, {"content_type", "application/json"}},
       ""},
      {"the server answers too late",
       {{"delay_ms", 9000}, {"status", 200}, {"body", "{\"items\":[]}"}},
       ""},
      {"no kubeconfig", nullptr, empty_home},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(emu_->ClearFaults(), "");
    if (!c.fault.is_null()) {
      nlohmann::json fault = c.fault;
      fault["server"] = "eas";
      fault["method"] = "GET";
      fault["path_prefix"] = kObjectStores;
      fault["count"] = -1;
      ASSERT_EQ(emu_->AddFault(fault), "");
    }
    auto start = std::chrono::steady_clock::now();
    ProcessResult r = instance_e2e::RunCli(ask, c.home.empty() ? emu_->home() : c.home);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, ":4\n");
    EXPECT_EQ(r.err, "");
    EXPECT_LT(took, std::chrono::milliseconds(8500));
  }
  ASSERT_EQ(emu_->ClearFaults(), "");
}

// Names no server could hold, from a server that lies: only the valid ones
// are offered, so a name such as "--force" is never put on the line, where
// it would read as the flag that skips delete's confirmation.
TEST_F(ShellCompletionTest, OnlyObjectNamesAreOffered) {
  const bool bash = Executable("/bin/bash") && Readable(kBashCompletion);
  struct Case {
    std::vector<std::string> listed;
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      {{"--force", "-h", "Upper", "ok-store", "a_b", "store.", "-", "x y"}, {"ok-store"}},
      {{"--force"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(instance_e2e::Join(c.listed));
    nlohmann::json items = nlohmann::json::array();
    for (const std::string& name : c.listed) items.push_back({{"metadata", {{"name", name}}}});
    ASSERT_EQ(emu_->ClearFaults(), "");
    ASSERT_EQ(ListAnswers(nlohmann::json{{"items", items}}.dump()), "");
    ProcessResult r = instance_e2e::RunCli({"__complete", "instance", "delete", ""}, emu_->home());
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> want = c.offered;
    want.push_back(":4");
    EXPECT_EQ(Lines(r.out), want);
    EXPECT_EQ(r.err, "");
    if (bash) {
      BashResult line = Bash({"objectstore", "instance", "delete", ""});
      EXPECT_EQ(line.replies, c.offered) << line.trace;
    }
  }
  ASSERT_EQ(emu_->ClearFaults(), "");
  // What the line in bash gets was not seen: said, so that CI, which
  // requires the shells, fails here instead of passing.
  if (!bash) GTEST_SKIP() << "bash or the bash-completion package is not installed";
}

// The promise of name completion: one request, never repeated, and the
// whole (credential plugin included) within one 5 s bound, whatever the
// server asks for. Replies here would each be retried by other commands.
TEST(NameCompletionBoundTest, OneRequestWithinTheBound) {
  // How long completion may take: the program's 5 s, plus the start and
  // end of a process (several times longer under a sanitizer, whose exit
  // also looks for leaks).
  constexpr auto kBound = std::chrono::milliseconds(5000);
#if defined(OBJECTSTORE_SANITIZED)
  constexpr auto kProcessMargin = std::chrono::milliseconds(2500);
#else
  constexpr auto kProcessMargin = std::chrono::milliseconds(750);
#endif
  std::string error;
  const testsupport::TestPki* pki = testsupport::SharedTestPki(&error);
  ASSERT_NE(pki, nullptr) << error;
  const std::string late_list =
      testsupport::RawReply("200 OK", R"({"items":[{"metadata":{"name":"late-store"}}]})");
  // Prints a credential after three of the five seconds.
  const std::string slow_plugin =
      "#!/bin/sh\nsleep 3\nprintf '%s\\n' "
      "'{\"apiVersion\":\"client.authentication.k8s.io/v1\",\"status\":{\"token\":\"t\"}}'\n";
  struct Case {
    std::string name;
    testsupport::RawAnswer reply;
    std::chrono::milliseconds server_delay;
    bool slow_plugin;
    std::chrono::milliseconds within;  // how long the whole may take
  };
  const std::vector<Case> cases = {
      {"429 with Retry-After",
       testsupport::RawReply("429 Too Many Requests", "{}", {"Retry-After: 2"}),
       std::chrono::milliseconds(0), false, kBound},
      {"503 with Retry-After",
       testsupport::RawReply("503 Service Unavailable", "busy", {"Retry-After: 2"}),
       std::chrono::milliseconds(0), false, kBound},
      {"connection reset", testsupport::RawAnswer::Reset(), std::chrono::milliseconds(0), false,
       kBound},
      {"connection closed without a reply", "", std::chrono::milliseconds(0), false, kBound},
      // The request gets only what the plugin left of the bound: the two
      // together would take seven seconds.
      {"plugin and server both slow", late_list, std::chrono::milliseconds(4000), true,
       kBound + kProcessMargin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::RawAnswer reply = c.reply;
    std::chrono::milliseconds delay = c.server_delay;
    auto server = testsupport::RawTlsServer::Start(
        "127.0.0.1", 0, pki->server_cert_pem, pki->server_key_pem,
        [reply, delay](const testsupport::RawRequest&) {
          std::this_thread::sleep_for(delay);
          return reply;
        },
        &error);
    ASSERT_NE(server, nullptr) << error;
    testsupport::TempDir home;
    testsupport::KubeconfigBuilder config("https://127.0.0.1:" + std::to_string(server->port()));
    config.CaData(pki->ca_pem);
    if (c.slow_plugin) {
      home.Write("plugin.sh", slow_plugin, 0755);
      config.UserField("exec", "{apiVersion: client.authentication.k8s.io/v1, command: " +
                                   home.path() + "/plugin.sh, interactiveMode: Never}");
    } else {
      config.Token("t");
    }
    home.Write(".kube/config", config.Yaml());
    auto start = std::chrono::steady_clock::now();
    ProcessResult r = instance_e2e::RunCli({"__complete", "instance", "get", ""}, home.path());
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, ":4\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(server->requests().size(), 1u);
    EXPECT_LT(took, c.within);
  }
}

// The same bound over the local files completion reads: a kubeconfig, or a
// file it names, that is a FIFO nobody writes ends the completion quietly
// in time, without a request; one written in time is read. The cases run
// side by side, as each waits out the whole bound.
TEST(NameCompletionBoundTest, FifosNobodyWritesEndInTime) {
#if defined(OBJECTSTORE_SANITIZED)
  constexpr auto kWithin = std::chrono::milliseconds(5000 + 2500);
#else
  constexpr auto kWithin = std::chrono::milliseconds(5000 + 750);
#endif
  std::string error;
  const testsupport::TestPki* pki = testsupport::SharedTestPki(&error);
  ASSERT_NE(pki, nullptr) << error;
  auto server = testsupport::RawTlsServer::Start(
      "127.0.0.1", 0, pki->server_cert_pem, pki->server_key_pem,
      [](const testsupport::RawRequest&) {
        return testsupport::RawReply("200 OK", R"({"items":[{"metadata":{"name":"fifo-store"}}]})");
      },
      &error);
  ASSERT_NE(server, nullptr) << error;
  const std::string url = "https://127.0.0.1:" + std::to_string(server->port());

  // The kubeconfig of a case, given the FIFO's path; null: the FIFO is it.
  using KubeconfigFor = std::function<std::string(const std::string& fifo)>;
  struct Case {
    std::string name;
    std::string fifo;  // relative to the case's home
    KubeconfigFor kubeconfig;
    bool kubeconfig_variable;  // KUBECONFIG names the FIFO
    std::string writer;        // shell command writing to "$1"; empty: nobody writes
    std::string out;
  };
  const auto trusting = [&] { return testsupport::KubeconfigBuilder(url).CaData(pki->ca_pem); };
  const KubeconfigFor token_file = [&](const std::string& fifo) {
    return trusting().UserField("tokenFile", fifo).Yaml();
  };
  const std::string kFailed = ":4\n";
  const std::vector<Case> cases = {
      {"KUBECONFIG", "config.fifo", nullptr, true, "", kFailed},
      {"~/.kube/config", ".kube/config", nullptr, false, "", kFailed},
      {"tokenFile", "token.fifo", token_file, false, "", kFailed},
      {"client-certificate", "cert.fifo",
       [&](const std::string& fifo) {
         return trusting()
             .UserField("client-certificate", fifo)
             .UserField("client-key", "client.key")
             .Yaml();
       },
       false, "", kFailed},
      {"client-key", "key.fifo",
       [&](const std::string& fifo) {
         return trusting()
             .UserField("client-certificate", "client.crt")
             .UserField("client-key", fifo)
             .Yaml();
       },
       false, "", kFailed},
      {"certificate-authority", "ca.fifo",
       [&](const std::string& fifo) {
         return testsupport::KubeconfigBuilder(url)
             .ClusterField("certificate-authority", fifo)
             .Token("t")
             .Yaml();
       },
       false, "", kFailed},
      {"tokenFile written after a second", "token.fifo", token_file, false,
       "sleep 1; printf t > \"$1\"", "fifo-store\n:4\n"},
  };

  struct Run {
    std::unique_ptr<testsupport::TempDir> home;
    std::unique_ptr<testsupport::RunningProcess> writer;
    std::unique_ptr<testsupport::RunningProcess> completion;
    std::chrono::steady_clock::duration took{};
  };
  std::vector<Run> runs(cases.size());
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    Run& run = runs[i];
    run.home = std::make_unique<testsupport::TempDir>();
    const std::string fifo = run.home->path() + "/" + c.fifo;
    // Relative names in a kubeconfig are read beside it, in .kube.
    run.home->Write(".kube/client.crt", pki->client_cert_pem);
    run.home->Write(".kube/client.key", pki->client_key_pem);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    if (c.kubeconfig) run.home->Write(".kube/config", c.kubeconfig(fifo));
    if (!c.writer.empty()) {
      testsupport::ProcessOptions writer;
      writer.argv = {"/bin/sh", "-c", c.writer, "sh", fifo};
      run.writer = testsupport::StartProcess(writer, &error);
      ASSERT_NE(run.writer, nullptr) << error;
    }
    testsupport::ProcessOptions options;
    options.argv = {instance_e2e::kBinary, "__complete", "instance", "get", ""};
    options.env.full = std::map<std::string, std::string>{{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                                                          {"HOME", run.home->path()}};
    if (c.kubeconfig_variable) (*options.env.full)["KUBECONFIG"] = fifo;
    run.completion = testsupport::StartProcess(options, &error);
    ASSERT_NE(run.completion, nullptr) << error;
  }
  // Today's hang would keep a child running: it is stopped well past the bound.
  for (bool waiting = true; waiting && std::chrono::steady_clock::now() - start < 3 * kWithin;) {
    waiting = false;
    for (Run& run : runs) {
      if (run.took != std::chrono::steady_clock::duration{}) continue;
      if (run.completion->Exited()) {
        run.took = std::chrono::steady_clock::now() - start;
      } else {
        waiting = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ProcessResult r = runs[i].completion->Stop(std::chrono::seconds(1));
    if (runs[i].writer) runs[i].writer->Stop(std::chrono::seconds(1));
    EXPECT_NE(runs[i].took, std::chrono::steady_clock::duration{}) << "still running";
    EXPECT_LT(runs[i].took, kWithin);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, cases[i].out);
    EXPECT_EQ(r.err, "");
  }
  // Only the FIFO that was written let a request go out.
  EXPECT_EQ(server->requests().size(), 1u);
}

}  // namespace
