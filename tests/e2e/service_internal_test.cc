// `service version`, `internal get` and `internal set` run as a user runs
// them, against the emulator's cloud API on port 443 of its own address:
// exact output and exit status, the requests the cloud API received, and
// the bearer token in none of the outputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "emulator/certs.h"
#include "support/emulator.h"
#include "support/help_texts.h"
#include "support/kubeconfig_files.h"
#include "support/process.h"
#include "support/raw_tls_server.h"
#include "support/refused_port.h"

namespace {

using json = nlohmann::json;
using testsupport::Emulator;

// OBJECTSTORE_BINARY_DIR must be defined as a string by the build. The std::string around it lets
// the file name be appended with +.
const std::string kBinary = std::string(OBJECTSTORE_BINARY_DIR) + "/objectstore";
const std::string kServicePath = "/api/extension/trevanic/kesa-terlo/service";
const std::string kConfigPath = "/api/extension/trevanic/kesa-terlo/internal-config";
// One value serves both ways: RunCases compares it with the Accept and Content-Type headers the
// cloud API received, and Curl prints it into the expected dry-run command.
const std::string kMedia = "application/json;version=40.0";

// A macro, not a helper function, because ASSERT_TRUE leaves just the function it stands in. In a
// helper, the test itself would carry on with an emulator that did not start.
#define ASSERT_STARTED(emu) ASSERT_TRUE((emu).ok()) << (emu).error()

// The usage text that follows an error, with the empty line after it.
const std::string kGlobalFlags = testsupport::kGlobalFlagsHelp + "\n";

// The tests compare error output byte for byte, so the column spacing here is part of the
// expectation. kGlobalFlags has to be defined above this: constants in one source file are
// initialized in order of definition, and a later one would still be empty when appended here.
const std::string kVersionUsage =
    std::string(
        "Usage:\n"
        "  orn objectstore service version [flags]\n"
        "\n"
        "Flags:\n"
        "      --dry-run         print curl command\n"
        "  -h, --help            help for version\n"
        "  -o, --output string   Output format: table or json (default \"table\")\n") +
    kGlobalFlags;
const std::string kGetUsage = std::string(
                                  "Usage:\n"
                                  "  orn objectstore internal get [flags]\n"
                                  "\n"
                                  "Flags:\n"
                                  "      --dry-run   print curl command\n"
                                  "  -h, --help      help for get\n") +
                              kGlobalFlags;
const std::string kSetUsage = std::string(
                                  "Usage:\n"
                                  "  orn objectstore internal set [flags]\n"
                                  "\n"
                                  "Flags:\n"
                                  "      --dry-run       print curl command\n"
                                  "  -f, --file string   Path to JSON file (-f)\n"
                                  "  -h, --help          help for set\n") +
                              kGlobalFlags;

// Puts the arguments on one line for failure traces, so {"internal", "get"} becomes "internal
// get". It does no quoting, and the result is never run as a command.
std::string Join(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) out += (out.empty() ? "" : " ") + a;
  return out;
}

// Common way to start the binary, used by RunCases and by the two tests that build their own
// environment. The environment is copied into the options, so the names added to unset below do
// not reach the caller's object.
testsupport::ProcessResult RunPlugin(const testsupport::ProcessEnv& env,
                                     const std::vector<std::string>& args) {
  testsupport::ProcessOptions options;
  options.argv = {kBinary};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.env = env;
  // Colour settings from the shell that runs the tests are kept out, so the exact text comparisons
  // do not depend on who starts them.
  options.env.unset.push_back("NO_COLOR");
  options.env.unset.push_back("ORN_CLI_NO_COLOR");
  // Puts a limit on a run that hangs, for example on a connection that never finishes, so that it
  // cannot hold up the suite for good.
  options.timeout = std::chrono::seconds(90);
  return testsupport::RunProcess(options);
}

// Requests the cloud API received since the last ClearRequests.
std::vector<json> CloudRequests(const Emulator& emu) {
  std::vector<json> out;
  for (const json& r : emu.Requests()) {
    // The emulator's log also holds requests to its other servers, such as those made for the
    // compatibility gate; these are dropped here. An entry with no "server" key reads as "" and is
    // dropped too, instead of throwing.
    if (r.value("server", "") == "cloud") out.push_back(r);
  }
  return out;
}

std::string WriteFile(const Emulator& emu, const std::string& name, const std::string& text) {
  std::string path = emu.dir() + "/" + name;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file. The contents are therefore written out before the path is returned and given to the
  // binary. Binary mode keeps the bytes as passed.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Builds the exact text a dry run should print for a request. The token appears as <redacted>, in
// line with the rule that no output holds it, and the text ends with an empty line.
std::string Curl(const Emulator& emu, const std::string& method, const std::string& path,
                 const std::string& payload_line = "") {
  std::string out = "curl -k --request " + method + " \"https://" + emu.host() + path + "\" \\\n" +
                    "      --header \"Content-Type: " + kMedia + "\" \\\n" +
                    "      --header \"Accept: " + kMedia + "\" \\\n" +
                    "      --header \"Authorization: Bearer <redacted>\"";
  // The Authorization line is the last one unless there is a payload, so its continuation
  // backslash is added here together with the -d line. A GET, with no payload, ends without a
  // dangling backslash.
  if (!payload_line.empty()) out += " \\\n      -d '" + payload_line + "'";
  return out + "\n\n";
}

// One run of the binary and what must come of it. The tests fill it by position, so a field added
// or moved here shifts the values in the case tables. RunCases reads entries 0, 1 and 2 of each
// row in requests, so a row needs three strings, with "" for no body. An empty requests list is
// itself a check: the cloud API must have received nothing.
struct Case {
  std::string name;
  std::vector<std::string> args;
  std::vector<json> faults;  // added before the run
  int exit_code;
  std::string out;
  std::string err;
  /// Requests the cloud API got: method, target and body.
  std::vector<std::vector<std::string>> requests;
};

// Runs the cases in order against one emulator. Faults and the request log are reset before each
// case, but settings stored by a PUT stay, and GetAndSet builds on that. A failed ASSERT returns
// from this function and skips the remaining cases, while a failed EXPECT lets the case go on, so
// several differences can show up at once.
void RunCases(const Emulator& emu, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ": " + Join(c.args));
    // Faults left from the case before would answer this one too, so they go before the new ones
    // are added. The emulator's control calls return an error text, with "" for success.
    ASSERT_EQ(emu.ClearFaults(), "");
    for (const json& f : c.faults) ASSERT_EQ(emu.AddFault(f), "");
    // Cleared right before the run, so what is read back afterwards belongs to this run alone.
    ASSERT_EQ(emu.ClearRequests(), "");
    testsupport::ProcessResult got = RunPlugin(emu.ClientEnv(), c.args);
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.exit_code, c.exit_code);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    // Checked apart from the exact comparison above, so an expected text that held the token by
    // mistake would still fail.
    EXPECT_EQ(got.out.find(emu.token()), std::string::npos);
    EXPECT_EQ(got.err.find(emu.token()), std::string::npos);
    std::vector<json> received = CloudRequests(emu);
    // The exact count catches a repeated or extra request. It has to be an ASSERT, since the loop
    // below uses the same index for both lists.
    ASSERT_EQ(received.size(), c.requests.size());
    for (size_t i = 0; i < received.size(); ++i) {
      EXPECT_EQ(received[i]["method"], c.requests[i][0]);
      EXPECT_EQ(received[i]["path"], c.requests[i][1]);
      // The body is compared as text, not as parsed JSON, so key order and spacing count:
      // {"instancesPerCluster":4} with a space after the colon would fail.
      EXPECT_EQ(received[i]["body"], c.requests[i][2]);
      // The log is not const, so looking up a header that is absent gives a JSON null. That
      // differs from the expected string and fails the check without ending the test program.
      EXPECT_EQ(received[i]["headers"]["accept"], kMedia);
      EXPECT_EQ(received[i]["headers"]["content-type"], kMedia);
      EXPECT_EQ(received[i]["headers"]["authorization"], "Bearer " + emu.token());
    }
  }
}

TEST(ServiceVersionE2ETest, OutputsDryRunAndErrors) {
  Emulator emu;
  ASSERT_STARTED(emu);
  // This is the emulator's built-in reply. The cases without faults expect it, so the two texts
  // have to change together.
  const std::string body = R"({"name":"kesa-terlo","version":"v9.1.1","status":"available"})";
  const std::vector<std::string> get = {"GET", kServicePath, ""};
  json server_error = {{"server", "cloud"}, {"status", 500}, {"body", "oops"}};
  json not_json = {{"server", "cloud"}, {"status", 200}, {"body", "plain <text>"}};
  json numbers = {{"server", "cloud"},
                  {"status", 200},
                  {"body", R"({"z":1.50,"a":[1e2,"<&>"],"m":{}})"},
                  {"content_type", kMedia}};
  // Just the exact value "json" leads to parsing. With other formats, or when the body does not
  // parse, the reply is printed as it came plus a newline, and the exit status stays 0. A failed
  // request leaves standard output empty and puts the error and usage text on standard error.
  RunCases(emu, {
                    {"body as received", {"service", "version"}, {}, 0, body + "\n", "", {get}},
                    {"table is the body as received",
                     {"service", "version", "-o", "table"},
                     {},
                     0,
                     body + "\n",
                     "",
                     {get}},
                    {"json re-indented with sorted keys",
                     {"service", "version", "--output", "json"},
                     {},
                     0,
                     "{\n  \"name\": \"kesa-terlo\",\n  \"status\": \"available\",\n  \"version\": "
                     "\"v9.1.1\"\n}\n",
                     "",
                     {get}},
                    {"json with numbers and escapes",
                     {"service", "version", "-o", "json"},
                     {numbers},
                     0,
                     "{\n  \"a\": [\n    100,\n    \"\\u003c\\u0026\\u003e\"\n  ],\n  \"m\": {},\n "
                     " \"z\": 1.5\n}\n",
                     "",
                     {get}},
                    {"upper-case JSON is not json",
                     {"service", "version", "-o", "JSON"},
                     {},
                     0,
                     body + "\n",
                     "",
                     {get}},
                    {"json of a body that is not JSON",
                     {"service", "version", "-o", "json"},
                     {not_json},
                     0,
                     "plain <text>\n",
                     "",
                     {get}},
                    {"extra arguments are ignored",
                     {"service", "version", "extra"},
                     {},
                     0,
                     body + "\n",
                     "",
                     {get}},
                    {"dry run sends nothing",
                     {"service", "version", "--dry-run"},
                     {},
                     0,
                     Curl(emu, "GET", kServicePath),
                     "",
                     {}},
                    {"server error",
                     {"service", "version"},
                     {server_error},
                     1,
                     "",
                     "Error: Request failed: api error (status 500): oops\n" + kVersionUsage,
                     {get}},
                });
}

TEST(InternalE2ETest, GetAndSet) {
  Emulator emu;
  ASSERT_STARTED(emu);
  // The extra key must not reach the server: the expected PUT body carries instancesPerCluster
  // alone.
  const std::string four = WriteFile(emu, "four.json", R"({"instancesPerCluster":4,"other":"x"})");
  const std::string any_case = WriteFile(emu, "case.json", R"({"INSTANCESPERCLUSTER":7})");
  const std::string empty = WriteFile(emu, "empty.json", "{}");
  const std::string zero = WriteFile(emu, "zero.json", R"({"instancesPerCluster":0})");
  const std::string null_value = WriteFile(emu, "null.json", R"({"instancesPerCluster":null})");
  // Both keys are parts of the real name, so this shows that a partial match is not taken for the
  // setting and the value falls back to 0.
  const std::string other_file = WriteFile(emu, "other.json", R"({"instances":4,"perCluster":2})");
  const std::string array = WriteFile(emu, "array.json", "[1]");
  const std::string text = WriteFile(emu, "text.json", R"({"instancesPerCluster":"4"})");
  const std::string fraction = WriteFile(emu, "fraction.json", R"({"instancesPerCluster":1.5})");
  // The object by itself is valid. The x after it makes the file an error, which shows that the
  // whole file is checked and not just its first value.
  const std::string trailing = WriteFile(emu, "trailing.json", R"({"instancesPerCluster":2} x)");
  // Only the path is made; the file is never written.
  const std::string missing = emu.dir() + "/missing.json";
  // The method limits this fault to PUT requests, so it replaces the reply to a set. plain_reply
  // does the same for GET.
  json empty_reply = {{"server", "cloud"}, {"method", "PUT"}, {"status", 200}, {"body", ""}};
  json plain_reply = {
      {"server", "cloud"}, {"method", "GET"}, {"status", 200}, {"body", "not json"}};
  json refused = {{"server", "cloud"}, {"status", 403}, {"body", R"({"error":"no"})"}};
  const std::vector<std::string> get = {"GET", kConfigPath, ""};
  // Makes the expected request row for a set, in the order RunCases reads it: method, path, body.
  auto put = [&](const std::string& body) {
    return std::vector<std::string>{"PUT", kConfigPath, body};
  };
  // The order of these cases matters, because the emulator keeps the stored setting between them.
  // The first get sees its starting value of 10, a set stores 4, and the next get must read 4
  // back. Moving or removing a set can change what a later case proves. Dry runs and unusable
  // files expect no requests, so those file errors have to be found before anything is sent to the
  // cloud API.
  RunCases(
      emu,
      {
          {"get", {"internal", "get"}, {}, 0, "{\n  \"instancesPerCluster\": 10\n}\n", "", {get}},
          {"get dry run",
           {"internal", "get", "--dry-run"},
           {},
           0,
           Curl(emu, "GET", kConfigPath),
           "",
           {}},
          {"get of a body that is not JSON",
           {"internal", "get"},
           {plain_reply},
           0,
           "not json\n",
           "",
           {get}},
          {"get refused",
           {"internal", "get"},
           {refused},
           1,
           "",
           "Error: Request failed: api error (status 403): {\"error\":\"no\"}\n" + kGetUsage,
           {get}},
          {"set sends only the setting",
           {"internal", "set", "-f", four},
           {},
           0,
           "{\n  \"instancesPerCluster\": 4\n}\n",
           "",
           {put(R"({"instancesPerCluster":4})")}},
          {"the setting was stored",
           {"internal", "get"},
           {},
           0,
           "{\n  \"instancesPerCluster\": 4\n}\n",
           "",
           {get}},
          {"key in any letter case",
           {"internal", "set", "--file", any_case},
           {},
           0,
           "{\n  \"instancesPerCluster\": 7\n}\n",
           "",
           {put(R"({"instancesPerCluster":7})")}},
          // Each of these follows a stored 7 or 4, so the 0 shows it was sent.
          {"empty object sends 0",
           {"internal", "set", "-f", empty},
           {},
           0,
           "{\n  \"instancesPerCluster\": 0\n}\n",
           "",
           {put(R"({"instancesPerCluster":0})")}},
          {"empty object, dry run: the curl command carries 0",
           {"internal", "set", "--dry-run", "-f", empty},
           {},
           0,
           Curl(emu, "PUT", kConfigPath, R"({"instancesPerCluster":0})"),
           "",
           {}},
          {"set 4 again",
           {"internal", "set", "-f", four},
           {},
           0,
           "{\n  \"instancesPerCluster\": 4\n}\n",
           "",
           {put(R"({"instancesPerCluster":4})")}},
          {"null value sends 0",
           {"internal", "set", "-f", null_value},
           {},
           0,
           "{\n  \"instancesPerCluster\": 0\n}\n",
           "",
           {put(R"({"instancesPerCluster":0})")}},
          {"set 4 once more",
           {"internal", "set", "-f", four},
           {},
           0,
           "{\n  \"instancesPerCluster\": 4\n}\n",
           "",
           {put(R"({"instancesPerCluster":4})")}},
          {"other keys only send 0",
           {"internal", "set", "-f", other_file},
           {},
           0,
           "{\n  \"instancesPerCluster\": 0\n}\n",
           "",
           {put(R"({"instancesPerCluster":0})")}},
          {"explicit 0 sends 0",
           {"internal", "set", "-f", zero},
           {},
           0,
           "{\n  \"instancesPerCluster\": 0\n}\n",
           "",
           {put(R"({"instancesPerCluster":0})")}},
          {"empty reply prints an empty line",
           {"internal", "set", "-f", four},
           {empty_reply},
           0,
           "\n",
           "",
           {put(R"({"instancesPerCluster":4})")}},
          {"set dry run",
           {"internal", "set", "--dry-run", "-f", four},
           {},
           0,
           Curl(emu, "PUT", kConfigPath, R"({"instancesPerCluster":4})"),
           "",
           {}},
          {"missing file",
           {"internal", "set", "-f", missing},
           {},
           1,
           "",
           "Error: Error reading file " + missing + ": open " + missing +
               ": no such file or directory\n" + kSetUsage,
           {}},
          {"missing file, dry run",
           {"internal", "set", "--dry-run", "-f", missing},
           {},
           1,
           "",
           "Error: Error reading file " + missing + ": open " + missing +
               ": no such file or directory\n" + kSetUsage,
           {}},
          {"array",
           {"internal", "set", "-f", array},
           {},
           1,
           "",
           "Error: Error parsing JSON: json: cannot unmarshal array into value of type "
           "SetInternalRequest\n" +
               kSetUsage,
           {}},
          {"text value",
           {"internal", "set", "-f", text},
           {},
           1,
           "",
           "Error: Error parsing JSON: json: cannot unmarshal string into field "
           "SetInternalRequest.instancesPerCluster of type int64\n" +
               kSetUsage,
           {}},
          {"fraction",
           {"internal", "set", "-f", fraction},
           {},
           1,
           "",
           "Error: Error parsing JSON: json: cannot unmarshal number 1.5 into field "
           "SetInternalRequest.instancesPerCluster of type int64\n" +
               kSetUsage,
           {}},
          {"text after the value",
           {"internal", "set", "-f", trailing},
           {},
           1,
           "",
           "Error: Error parsing JSON: invalid character 'x' after top-level value\n" + kSetUsage,
           {}},
          {"no file flag",
           {"internal", "set"},
           {},
           1,
           "",
           "Error: required flag(s) \"file\" not set\n" + kSetUsage,
           {}},
      });
}

// Checks which commands refuse to work with a server that is too new. The refused ones must stop
// before the cloud API gets a request; the gate's own version lookup is not counted, since
// CloudRequests keeps cloud entries alone.
TEST(ServiceInternalE2ETest, CompatibilityGate) {
  Emulator emu;
  ASSERT_STARTED(emu);
  // 10 against 9 is a deliberate pair: compared as text, "v10.0.0" sorts before "v9.2.0" and would
  // pass as older, so the gate has to compare the parts as numbers. The same version also shows up
  // in the service reply expected below.
  ASSERT_EQ(emu.SetServerVersion({{"version", "v10.0.0"}}), "");
  const std::string file = WriteFile(emu, "two.json", R"({"instancesPerCluster":2})");
  const std::string refusal =
      "Error: WARNING: The ORNA server version (v10.0.0) is newer than the maximum supported "
      "version (v9.2.0).\nPlease upgrade your orn-objectstore plugin.\n";
  const std::string service_body =
      R"({"name":"kesa-terlo","version":"v10.0.0","status":"available"})";
  RunCases(emu,
           {
               {"get refused", {"internal", "get"}, {}, 1, "", refusal + kGetUsage, {}},
               {"set refused", {"internal", "set", "-f", file}, {}, 1, "", refusal + kSetUsage, {}},
               {"a dry run asks no server",
                {"internal", "get", "--dry-run"},
                {},
                0,
                Curl(emu, "GET", kConfigPath),
                "",
                {}},
               {"service has no gate",
                {"service", "version"},
                {},
                0,
                service_body + "\n",
                "",
                {{"GET", kServicePath, ""}}},
           });
}

TEST(ServiceInternalE2ETest, MissingKubeconfig) {
  Emulator emu;
  ASSERT_STARTED(emu);
  // The directory exists but has no .kube/config in it, so the error is about the file and its
  // path can be predicted in full.
  const std::string home = emu.dir() + "/empty-home";
  std::filesystem::create_directories(home);
  testsupport::ProcessEnv env = emu.ClientEnv();
  env.set["HOME"] = home;
  const std::string cause =
      "error loading kubeconfig: stat " + home + "/.kube/config: no such file or directory\n";
  struct MissingCase {
    std::vector<std::string> args;
    std::string usage;
  };
  // The dry runs are listed because they need the kubeconfig as well, and must fail the same way
  // instead of printing a command.
  const std::vector<MissingCase> cases = {
      {{"service", "version"}, kVersionUsage},
      {{"service", "version", "--dry-run"}, kVersionUsage},
      {{"internal", "get"}, kGetUsage},
      {{"internal", "get", "--dry-run"}, kGetUsage},
      // The kubeconfig fails before the (missing) file is looked at.
      {{"internal", "set", "-f", emu.dir() + "/no-such-file.json"}, kSetUsage},
  };
  // RunCases cannot be used here, as it runs the binary with the emulator's own client environment
  // and not with the changed HOME.
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(Join(c.args));
    ASSERT_EQ(emu.ClearRequests(), "");
    testsupport::ProcessResult got = RunPlugin(env, c.args);
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.exit_code, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "Error: " + cause + c.usage);
    EXPECT_TRUE(CloudRequests(emu).empty());
  }
}

// A loopback address of this test process, so port 443 there is ours
// (apart from the emulators' addresses and the client unit tests' ones).
std::string OwnAddress(int n) {
  // The low 14 bits of the process id pick the address: six bits go to the second number, which
  // stays within 80 to 143, and eight to the third. Process 12345 with n = 1 gives 12345 >> 8 = 48
  // and 12345 & 255 = 57, so 127.128.57.1. The last number is n itself, which must stay within 0
  // to 255.
  const unsigned pid = static_cast<unsigned>(getpid());
  return "127." + std::to_string(80 + ((pid >> 8) & 63)) + "." + std::to_string(pid & 255) + "." +
         std::to_string(n);
}

// A reply that breaks off is an error naming the URL, never a value printed
// as the setting; a change the server accepted says so. The cloud API is a
// byte-exact server on port 443 of an address of its own; the EAS port of
// the kubeconfig refuses, so the compatibility gate gives way at once.
TEST(ServiceInternalE2ETest, CutRepliesAreErrors) {
  // Hides the outer Case inside this test. These cases always expect exit status 1, empty standard
  // output and a single request, so they name just the reply, the request and the error text.
  struct Case {
    std::string name;
    std::vector<std::string> args;
    testsupport::RawAnswer reply;
    std::string method;
    std::string path;
    std::string err;  // "{url}" stands for the request's URL
  };
  // The header promises 29 bytes but 25 follow, which leaves the 4 named in four_missing. The cut
  // falls right after the digits 12, where the value looks whole although more digits could have
  // followed; that is why it must not be printed.
  const std::string cut_setting =
      "HTTP/1.1 200 OK\r\nContent-Length: 29\r\nConnection: close\r\n\r\n"
      "{\"instancesPerCluster\":12";
  const std::string four_missing =
      "Transferred a partial file: transfer closed with 4 bytes remaining to read\n";
  // Sends the same bytes but ends the connection with a reset, so the expected error speaks of the
  // reset and not of missing bytes.
  testsupport::RawAnswer reset_setting(cut_setting);
  reset_setting.reset = true;
  testsupport::TempDir dir;
  const std::string file = dir.Write("twelve.json", R"({"instancesPerCluster":12})");
  // What is reported depends on how far the reply got. With a complete head, a cut PUT reply with
  // status 200 says the change was accepted, and a 409 is reported as the refusal with the part of
  // the body that came. With the head cut, no acceptance is claimed, even though the status line
  // arrived. For the service reply, 20 of 60 bytes are sent, hence 40 remaining.
  const std::vector<Case> cases = {
      {"get, body cut short",
       {"internal", "get"},
       cut_setting,
       "GET",
       kConfigPath,
       "Error: Request failed: Get \"{url}\": " + four_missing + kGetUsage},
      {"get, body cut by a reset",
       {"internal", "get"},
       reset_setting,
       "GET",
       kConfigPath,
       "Error: Request failed: Get \"{url}\": Failure when receiving data from the peer: Recv "
       "failure: Connection reset by peer\n" +
           kGetUsage},
      {"get, head cut inside a line",
       {"internal", "get"},
       "HTTP/1.1 200 OK\r\nContent-Le",
       "GET",
       kConfigPath,
       "Error: Request failed: Get \"{url}\": reply cut short inside its headers\n" + kGetUsage},
      {"set accepted, reply cut short",
       {"internal", "set", "-f", file},
       cut_setting,
       "PUT",
       kConfigPath,
       "Error: Request failed: the server accepted the request (status 200) but its reply was cut "
       "short: Put \"{url}\": " +
           four_missing + kSetUsage},
      {"set, head cut inside a line",
       {"internal", "set", "-f", file},
       "HTTP/1.1 200 OK\r\nContent-Le",
       "PUT",
       kConfigPath,
       "Error: Request failed: Put \"{url}\": reply cut short inside its headers\n" + kSetUsage},
      {"service version, body cut short",
       {"service", "version"},
       "HTTP/1.1 200 OK\r\nContent-Length: 60\r\n\r\n{\"name\":\"kesa-terlo\"",
       "GET",
       kServicePath,
       "Error: Request failed: Get \"{url}\": Transferred a partial file: transfer closed with 40 "
       "bytes remaining to read\n" +
           kVersionUsage},
      {"a refusal cut short is still the refusal",
       {"internal", "set", "-f", file},
       "HTTP/1.1 409 Conflict\r\nContent-Length: 50\r\n\r\nin use",
       "PUT",
       kConfigPath,
       "Error: Request failed: api error (status 409): in use\n" + kSetUsage},
  };
  int n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new address for each case, so its server does not have to take over port 443 from the one
    // before.
    const std::string address = OwnAddress(n++);
    // Has to stay alive until the binary has finished, because the kubeconfig written below points
    // at its port.
    testsupport::RefusedPort eas(address);
    ASSERT_TRUE(eas.ok()) << eas.error();
    // The certificate names this address and is also given to the kubeconfig as its CA. The TLS
    // handshake therefore succeeds, and the failure under test comes from the reply.
    certs::Result cert = certs::SelfSignedServerCert("cloud", {address}, {});
    ASSERT_TRUE(cert.ok()) << cert.error;
    std::string error;
    // The handler captures its own copy, which lives as long as the server keeps the handler. It
    // gives the same answer to any request; method and path are checked at the end.
    testsupport::RawAnswer reply = c.reply;
    auto cloud = testsupport::RawTlsServer::Start(
        address, 443, cert->cert_pem, cert->key_pem,
        [reply](const testsupport::RawRequest&) { return reply; }, &error);
    ASSERT_NE(cloud, nullptr) << error;
    // Written anew for each case, since address, port and certificate change. The server entry
    // carries the refusing EAS port, while the cloud API listens on 443 of the same host, so the
    // binary has to take the host from here and leave the port.
    dir.Write("home/.kube/config", testsupport::KubeconfigBuilder("https://" + address + ":" +
                                                                  std::to_string(eas.port()))
                                       .CaData(cert->cert_pem)
                                       .Token("cloud-token")
                                       .Yaml());
    testsupport::ProcessEnv env;
    env.set["HOME"] = dir.path() + "/home";
    // KUBECONFIG could point away from the file under HOME, and a proxy setting could send the
    // request somewhere other than this local server.
    env.unset = {"KUBECONFIG", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"};
    testsupport::ProcessResult got = RunPlugin(env, c.args);
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.exit_code, 1);
    EXPECT_EQ(got.out, "");
    std::string want = c.err;
    // The refusal case has no placeholder, because its error names no URL, so its text is used as
    // it is. Elsewhere the 5 characters of "{url}" are replaced by the address and path, with no
    // port because 443 is the default for https.
    if (size_t at = want.find("{url}"); at != std::string::npos) {
      want.replace(at, 5, "https://" + address + c.path);
    }
    EXPECT_EQ(got.err, want);
    std::vector<testsupport::RawRequest> received = cloud->requests();
    // Exactly one request means a broken reply is not followed by a retry. For a set this matters
    // most, since the server may already have made the change.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, c.method);
    EXPECT_EQ(received[0].target, c.path);
  }
}

}  // namespace
