// The built executable run as the host runs it: the frame's built-in
// commands, help, and the errors the command tree reports, with exit
// statuses. Each run gets a clean environment (no ORN_* variables, no
// NO_COLOR) and pipes for its output, so no colour is used.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/help_texts.h"
#include "support/kubeconfig_files.h"
#include "support/process.h"
#include "support/target_arch.h"

namespace {

const std::string kBinary = std::string(OBJECTSTORE_BINARY_DIR) + "/objectstore";

testsupport::ProcessResult RunPlugin(const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& env = {}) {
  testsupport::ProcessOptions options;
  options.argv = {kBinary};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  std::map<std::string, std::string> full{{"PATH", "/usr/local/bin:/usr/bin:/bin"}};
  for (const auto& [k, v] : env) full[k] = v;
  options.env.full = full;
  options.timeout = std::chrono::seconds(30);
  return testsupport::RunProcess(options);
}

std::string Join(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) out += (out.empty() ? "" : " ") + a;
  return out;
}

using testsupport::kGlobalFlagsHelp;

/// The build's OBJECTSTORE_SHA cache entry, empty when unset.
std::string ConfiguredSha() {
  std::ifstream cache(std::string(OBJECTSTORE_BINARY_DIR) + "/CMakeCache.txt");
  const std::string key = "OBJECTSTORE_SHA:STRING=";
  for (std::string line; std::getline(cache, line);) {
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  }
  return "";
}

std::string LeafUsage(const std::string& name) { return testsupport::RootLeafUsage(name); }

struct Case {
  std::vector<std::string> args;
  int exit_code;
  std::string out;
  std::string err;
  std::map<std::string, std::string> env = {};
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(Join(c.args));
    testsupport::ProcessResult got = RunPlugin(c.args, c.env);
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.exit_code, c.exit_code);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
  }
}

TEST(FrameE2ETest, BuiltinCommands) {
  const std::string info =
      "{\"name\":\"objectstore\",\"description\":\"Objectstore instance operations\","
      "\"version\":\"v0.0.3\",\"buildSHA\":\"" +
      ConfiguredSha() +
      "\",\"releaseType\":\"ga\",\"digest\":\"\","
      "\"group\":\"Manage\",\"docURL\":\"\",\"completionType\":0,"
      "\"pluginRuntimeVersion\":\"v1.1.3\",\"binaryArch\":\"" +
      std::string(testsupport::kTargetArch) + "\"}\n";
  RunCases({
      {{"info"}, 0, info, ""},
      {{"info", "extra", "words"}, 0, info, ""},
      {{"info"},
       0,
       info,
       "",
       {{"ORN_CLI_INVOKED_GROUP", "manage"},
        {"ORN_CLI_INVOKED_COMMAND", "store"},
        {"ORN_CLI_COMMAND_MAPPED_FROM", "instance"}}},
      {{"version"}, 0, "v0.0.3\n", ""},
      {{"version", "--verbose", "42"}, 0, "v0.0.3\n", ""},
      {{"--verbose=-1", "version"}, 0, "v0.0.3\n", ""},
      {{"describe"}, 0, "Objectstore instance operations\n", ""},
      {{"post-install"}, 0, "", ""},
  });
}

// A build that is not given a SHA reports an empty one, whatever checkout
// it was built from: the whole line, byte for byte.
TEST(FrameE2ETest, InfoOfAPlainBuildIsTheFixedLine) {
  if (!ConfiguredSha().empty()) GTEST_SKIP() << "the build sets OBJECTSTORE_SHA";
  testsupport::ProcessResult got = RunPlugin({"info"});
  ASSERT_EQ(got.error, "");
  EXPECT_EQ(got.out,
            "{\"name\":\"objectstore\",\"description\":\"Objectstore instance operations\","
            "\"version\":\"v0.0.3\",\"buildSHA\":\"\",\"releaseType\":\"ga\",\"digest\":\"\","
            "\"group\":\"Manage\",\"docURL\":\"\",\"completionType\":0,"
            "\"pluginRuntimeVersion\":\"v1.1.3\",\"binaryArch\":\"" +
                std::string(testsupport::kTargetArch) + "\"}\n");
}

TEST(FrameE2ETest, HelpOfBuiltins) {
  RunCases({
      {{"help", "version"}, 0, "Version the plugin\n\n" + LeafUsage("version"), ""},
      {{"describe", "--help"}, 0, "Describes the plugin\n\n" + LeafUsage("describe"), ""},
      {{"info", "-h"}, 0, "Plugin info\n\n" + LeafUsage("info"), ""},
      {{"post-install", "-h"},
       0,
       "Run post install configuration for a plugin\n\n" + LeafUsage("post-install"),
       ""},
      {{"version", "--help"},
       0,
       "Version the plugin\n\n"
       "Usage:\n"
       "  orn store version\n"
       "\n"
       "Flags:\n"
       "  -h, --help   help for version\n" +
           kGlobalFlagsHelp,
       "",
       {{"ORN_CLI_INVOKED_COMMAND", "store"}, {"ORN_CLI_COMMAND_MAPPED_FROM", " "}}},
  });
}

TEST(FrameE2ETest, Errors) {
  RunCases({
      {{"bogus"},
       1,
       "",
       "Error: unknown command \"bogus\" for \"objectstore\"\n"
       "Run 'objectstore --help' for usage.\n"},
      {{"version", "--bogus"},
       1,
       "",
       "Error: unknown flag: --bogus\n" + LeafUsage("version") + "\n"},
      {{"describe", "-x"},
       1,
       "",
       "Error: unknown shorthand flag: 'x' in -x\n" + LeafUsage("describe") + "\n"},
      {{"version", "--verbose", "x"},
       1,
       "",
       "Error: invalid argument \"x\" for \"--verbose\" flag: strconv.ParseInt: parsing \"x\": "
       "invalid syntax\n" +
           LeafUsage("version") + "\n"},
      {{"version", "--verbose", "99999999999"},
       1,
       "",
       "Error: invalid argument \"99999999999\" for \"--verbose\" flag: strconv.ParseInt: "
       "parsing \"99999999999\": value out of range\n" +
           LeafUsage("version") + "\n"},
      {{"version", "--verbose"},
       1,
       "",
       "Error: flag needs an argument: --verbose\n" + LeafUsage("version") + "\n"},
  });
}

TEST(FrameE2ETest, NoArgumentsShowsHelpAndSucceeds) {
  testsupport::ProcessResult got = RunPlugin({});
  ASSERT_EQ(got.error, "");
  EXPECT_EQ(got.exit_code, 0);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.out, RunPlugin({"--help"}).out);
  EXPECT_EQ(got.out, RunPlugin({"help"}).out);
}

// The root lists the groups padded to 13 (generate-docs is the longest
// child name, hidden or not); the instance group lists its commands.
TEST(FrameE2ETest, RootAndGroupHelp) {
  const std::string& root_help = testsupport::kRootHelp;
  const std::string root_usage = root_help.substr(root_help.find("Usage:"));
  RunCases({
      {{}, 0, root_help, ""},
      {{"--verbose", "3"}, 0, root_help, ""},
      {{"help", "instance"}, 0, testsupport::kInstanceGroupHelp, ""},
      {{"instanc"},
       1,
       "",
       "Error: unknown command \"instanc\" for \"objectstore\"\n"
       "\n"
       "Did you mean this?\n"
       "\tinstance\n"
       "\n"
       "Run 'objectstore --help' for usage.\n"},
      {{"--bogus"}, 1, "", "Error: unknown flag: --bogus\n" + root_usage + "\n"},
  });
}

// Output to a terminal: titles are bold unless the environment forbids colour.
struct PtyResult {
  int exit_code = -1;
  std::string out;
};

PtyResult RunOnTerminal(const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env) {
  PtyResult result;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return result;
  if (pid == 0) {
    termios raw;  // no "\n" to "\r\n" translation
    if (tcgetattr(STDOUT_FILENO, &raw) == 0) {
      cfmakeraw(&raw);
      tcsetattr(STDOUT_FILENO, TCSANOW, &raw);
    }
    clearenv();
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(kBinary.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kBinary.c_str(), argv.data());
    _exit(127);
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      result.out.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed the terminal
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

TEST(FrameE2ETest, ColourOnlyOnATerminalThatTakesIt) {
  const std::string plain = "Version the plugin\n\n" + LeafUsage("version");
  const std::string bold =
      "Version the plugin\n"
      "\n"
      "\x1b[1mUsage:\x1b[0m\n"
      "  orn objectstore version [flags]\n"
      "\n"
      "\x1b[1mFlags:\x1b[0m\n"
      "  -h, --help   help for version\n"
      "\n"
      "\x1b[1mGlobal Flags:\x1b[0m\n"
      "      --verbose int32   Sets the log level between 0 to 9 for this command invocation.\n";
  const struct {
    std::string name;
    std::map<std::string, std::string> env;
    std::string want;
  } cases[] = {
      {"xterm", {{"TERM", "xterm"}}, bold},
      {"no TERM", {}, bold},
      {"NO_COLOR", {{"TERM", "xterm"}, {"NO_COLOR", "1"}}, plain},
      {"empty NO_COLOR counts as unset", {{"TERM", "xterm"}, {"NO_COLOR", ""}}, bold},
      {"ORN_CLI_NO_COLOR", {{"TERM", "xterm"}, {"ORN_CLI_NO_COLOR", "true"}}, plain},
      {"dumb terminal", {{"TERM", "DUMB"}}, plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyResult got = RunOnTerminal({"version", "--help"}, c.env);
    EXPECT_EQ(got.exit_code, 0);
    EXPECT_EQ(got.out, c.want);
  }
  // Piped output never carries escapes, whatever TERM says.
  EXPECT_EQ(RunPlugin({"version", "--help"}, {{"TERM", "xterm"}}).out, plain);
}

// generate-docs has the one flag --docs-dir: its help, the usage after each
// of its errors and an unknown flag read exactly so.
TEST(FrameE2ETest, GenerateDocsSurface) {
  const std::string usage =
      "Usage:\n"
      "  orn objectstore generate-docs [flags]\n"
      "\n"
      "Flags:\n"
      "  -d, --docs-dir string   destination for docs output (default \"docs/cli/commands\")\n"
      "  -h, --help              help for generate-docs\n" +
      testsupport::kGlobalFlagsHelp;
  const testsupport::TempDir scratch;
  const std::string dir = scratch.path();
  const std::string file = scratch.Write("file", "x");
  const std::string dir_message =
      "error reading docs output directory '%s', make sure directory exists or provide docs "
      "output directory as input value to '--docs-dir' flag";
  auto message_for = [&](const std::string& path) {
    std::string m = dir_message;
    m.replace(m.find("%s"), 2, path);
    return m;
  };
  RunCases({
      {{"generate-docs", "--help"},
       0,
       "Generate Markdown documentation for all subcommands\n\n" + usage,
       ""},
      {{"generate-docs", "--format", "man", "-d", dir},
       1,
       "",
       "Error: unknown flag: --format\n" + usage + "\n"},
      {{"generate-docs", "--format=markdown"},
       1,
       "",
       "Error: unknown flag: --format\n" + usage + "\n"},
      {{"generate-docs", "-x"}, 1, "", "Error: unknown shorthand flag: 'x' in -x\n" + usage + "\n"},
      {{"generate-docs", "-d", dir + "/missing"},
       1,
       "",
       "Error: " + message_for(dir + "/missing") + ": stat " + dir +
           "/missing: no such file or directory\n" + usage + "\n"},
      {{"generate-docs", "-d", file}, 1, "", "Error: " + message_for(file) + "\n" + usage + "\n"},
  });
}

// "=" right after a shorthand makes the rest the value, even when nothing
// follows: "-d=" is the empty folder (so the default one) and "-h=" the
// empty boolean, which is refused.
TEST(FrameE2ETest, ShorthandWithEqualsAndNothingAfter) {
  RunCases({
      {{"version", "-h="},
       1,
       "",
       "Error: invalid argument \"\" for \"-h, --help\" flag: strconv.ParseBool: parsing \"\": "
       "invalid syntax\n" +
           LeafUsage("version") + "\n"},
      {{"version", "-h=true"}, 0, "Version the plugin\n\n" + LeafUsage("version"), ""},
  });

  // generate-docs -d= writes into the default folder under the working
  // directory, and says so by name when it is missing.
  char tmpl[] = "/tmp/gendocs_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  testsupport::ProcessOptions options;
  options.argv = {kBinary, "generate-docs", "-d="};
  options.env.full = std::map<std::string, std::string>{{"PATH", "/usr/local/bin:/usr/bin:/bin"}};
  options.cwd = dir;
  testsupport::ProcessResult missing = testsupport::RunProcess(options);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err.substr(0, missing.err.find('\n') + 1),
            "Error: error reading docs output directory 'docs/cli/commands', make sure directory "
            "exists or provide docs output directory as input value to '--docs-dir' flag: stat "
            "docs/cli/commands: no such file or directory\n");
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "/docs/cli/commands'").c_str()), 0);
  testsupport::ProcessResult written = testsupport::RunProcess(options);
  EXPECT_EQ(written.exit_code, 0) << written.err;
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(written.err, "");
  EXPECT_EQ(::access((dir + "/docs/cli/commands/orn_objectstore.md").c_str(), F_OK), 0);
  EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

// The log threshold is read once at start-up, before any command runs: an
// invalid ORN_CLI_LOG_LEVEL is reported on every run, exactly once and
// before any other output (both streams are joined here, in the order
// written), whatever the command does afterwards.
TEST(FrameE2ETest, InvalidLogLevelReportedFirstOnEveryRun) {
  struct Command {
    std::vector<std::string> args;
    int exit_code;
  };
  const std::vector<Command> commands = {
      {{"info"}, 0},
      {{"--help"}, 0},
      {{"version"}, 0},
      {{"instance", "--help"}, 0},
      {{"bogus"}, 1},
      {{"version", "--bogus"}, 1},
      {{"instance", "get", "x"}, 1},  // no kubeconfig under HOME
  };
  auto run = [](const std::vector<std::string>& args, const char* level) {
    testsupport::ProcessOptions options;
    options.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", kBinary};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    std::map<std::string, std::string> env{{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                                           {"HOME", "/nonexistent"}};
    if (level != nullptr) env["ORN_CLI_LOG_LEVEL"] = level;
    options.env.full = env;
    options.timeout = std::chrono::seconds(30);
    return testsupport::RunProcess(options);
  };
  const char* invalid[] = {"abc", "-1", "+3", " 7", "1.5", "0x10", "4294967296", "7 ", "1e3"};
  const char* valid[] = {"", "0", "7", "007", "4294967295"};
  for (const Command& c : commands) {
    SCOPED_TRACE(Join(c.args));
    testsupport::ProcessResult plain = run(c.args, nullptr);
    ASSERT_EQ(plain.error, "");
    ASSERT_EQ(plain.exit_code, c.exit_code) << plain.out;
    for (const char* level : invalid) {
      SCOPED_TRACE(std::string("ORN_CLI_LOG_LEVEL=") + level);
      testsupport::ProcessResult got = run(c.args, level);
      ASSERT_EQ(got.error, "");
      EXPECT_EQ(got.exit_code, c.exit_code);
      EXPECT_EQ(got.out,
                "invalid value \"" + std::string(level) + "\" for ORN_CLI_LOG_LEVEL\n" + plain.out);
    }
    for (const char* level : valid) {
      SCOPED_TRACE(std::string("ORN_CLI_LOG_LEVEL=") + level);
      testsupport::ProcessResult got = run(c.args, level);
      EXPECT_EQ(got.exit_code, c.exit_code);
      EXPECT_EQ(got.out, plain.out);
    }
  }
}

}  // namespace
