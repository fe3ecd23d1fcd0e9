// Text from a hostile server in the human-readable forms: names, messages
// and bodies carrying terminal control sequences (window title, screen
// clear, cursor moves, a faked line) are shown escaped, in the form of the
// program's %q quoting without the quotes; JSON output keeps them exact.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/instance_cli.h"
#include "support/emulator.h"

namespace instance_e2e {
namespace {

using testsupport::Emulator;

// Sets the window title, clears the screen, fakes a second line.
const std::string kEvilName = "evil\x1b]0;owned\x07\x1b[2J";
// The text after the line feed copies a labelled line of `instance get`, so printed raw it would
// pass for a second, healthy status.
const std::string kEvilRegion = "r\nStatus:            Ready";
// The bytes C2 9B are the UTF-8 form of U+009B, a single character that terminals may take for ESC
// [. The literal is split because a hex escape takes every hex digit that follows and would
// swallow the "31".
const std::string kEvilMessage =
    "down\r\xc2\x9b"
    "31mfine";
const std::string kShownName = "evil\\x1b]0;owned\\a\\x1b[2J";
const std::string kShownRegion = "r\\nStatus:            Ready";
const std::string kShownMessage = "down\\r\\u009b31mfine";

// The condition is Ready with status False and has a message, so the forms below show that message
// as the status. The tab in the VPC name tests the table's columns.
nlohmann::json EvilObject() {
  return {
      {"apiVersion", "kesa.zorvik.com/v1alpha1"},
      {"kind", "ObjectStore"},
      {"metadata", {{"name", kEvilName}}},
      {"spec",
       {{"regionName", kEvilRegion},
        {"vpcName", "vpc\t1"},
        {"capacity", "1Gi"},
        {"performanceClass", "Small"}}},
      {"status",
       {{"conditions", {{{"type", "Ready"}, {"status", "False"}, {"message", kEvilMessage}}}}}}};
}

// Describes one canned reply with a count of 1; the test adds a new one before each run that is to
// see hostile text.
nlohmann::json EasReply(const std::string& method, const std::string& path, int status,
                        const std::string& body) {
  return {{"server", "eas"},  {"method", method}, {"path_prefix", path},
          {"status", status}, {"body", body},     {"content_type", "application/json"},
          {"count", 1}};
}

// Returns void because ASSERT_EQ needs it. A failed assertion leaves this helper alone, and the
// calling test goes on to its next run.
void ExpectRun(const std::vector<std::string>& args, const std::string& home, int exit_code,
               const std::string& out, const std::string& err) {
  SCOPED_TRACE("objectstore " + Join(args));
  testsupport::ProcessResult got = RunCli(args, home);
  ASSERT_EQ(got.error, "");
  EXPECT_EQ(got.exit_code, exit_code);
  EXPECT_EQ(got.out, out);
  EXPECT_EQ(got.err, err);
}

TEST(ServerTextE2ETest, ControlCharactersEscapedInTextFormsExactInJson) {
  Emulator emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  nlohmann::json list = {{"apiVersion", "kesa.zorvik.com/v1alpha1"},
                         {"kind", "ObjectStoreList"},
                         {"metadata", nlohmann::json::object()},
                         {"items", {EvilObject()}}};

  // Table: every cell escaped, so a tab or line feed fakes no column or row.
  ASSERT_EQ(emu.AddFault(EasReply("GET", kObjectStores, 200, list.dump())), "");
  // A column is as wide as its longest cell plus 3 spaces, measured on the escaped text. The shown
  // name has 25 characters, so the 4-letter heading NAME is followed by 25 + 3 - 4 = 24 spaces.
  const std::string name_col = std::string(kShownName.size() + 3 - 4, ' ');
  ExpectRun({"instance", "list"}, emu.home(), 0,
            "NAME" + name_col + "REGION" + std::string(kShownRegion.size() + 3 - 6, ' ') +
                "VPC      CAPACITY   CLASS   STATUS\n" + kShownName + "   " + kShownRegion +
                "   vpc\\t1   1Gi        Small   " + kShownMessage + "\n",
            "");

  // JSON: the texts exactly as the server sent them, in JSON's escapes.
  ASSERT_EQ(emu.AddFault(EasReply("GET", kObjectStores, 200, list.dump())), "");
  testsupport::ProcessResult json = RunCli({"instance", "list", "-o", "json"}, emu.home());
  ASSERT_EQ(json.exit_code, 0) << json.err;
  EXPECT_NE(json.out.find("\"name\": \"evil\\u001b]0;owned\\u0007\\u001b[2J\""), std::string::npos)
      << json.out;
  // With exceptions off, text that is not JSON gives a discarded value, so the is_array check
  // fails and shows the output instead of throwing. The output is the bare array of items, without
  // the list object around it.
  nlohmann::json parsed = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_TRUE(parsed.is_array()) << json.out;
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0]["metadata"]["name"], kEvilName);
  EXPECT_EQ(parsed[0]["spec"]["regionName"], kEvilRegion);
  EXPECT_EQ(parsed[0]["status"]["conditions"][0]["message"], kEvilMessage);

  // Labelled lines.
  ASSERT_EQ(emu.AddFault(EasReply("GET", kObjectStores + "/x", 200, EvilObject().dump())), "");
  // The name shown is the one in the reply, not the argument x. The object has no enableTLS field,
  // which prints as false.
  ExpectRun({"instance", "get", "x"}, emu.home(), 0,
            "Name:              " + kShownName +
                "\n"
                "Status:            " +
                kShownMessage +
                "\n"
                "Region:            " +
                kShownRegion +
                "\n"
                "VPC:               vpc\\t1\n"
                "Capacity:          1Gi\n"
                "Performance Class: Small\n"
                "TLS Enabled:       false\n",
            "");

  // A server message inside an error: line feeds kept, the rest escaped.
  nlohmann::json status = {{"kind", "Status"},
                           {"apiVersion", "v1"},
                           {"metadata", nlohmann::json::object()},
                           {"status", "Failure"},
                           {"message", "no\x1b[2J\nsecond\x1b]0;t\x07"},
                           {"reason", "Forbidden"},
                           {"code", 403}};
  ASSERT_EQ(emu.AddFault(EasReply("GET", kObjectStores + "/y", 403, status.dump())), "");
  // The line feed inside the message stays a real line break, unlike in the table and the labelled
  // lines, while ESC and BEL are escaped.
  ExpectRun({"instance", "get", "y"}, emu.home(), 1, "",
            ErrorText("failed to get objectstore \"y\": failed to get objectstore \"y\": "
                      "no\\x1b[2J\nsecond\\x1b]0;t\\a",
                      Usage("get [instance name]", "",
                            "      --dry-run         Print the request without executing\n"
                            "  -h, --help            help for get\n"
                            "  -o, --output string   Output format: table or json (default "
                            "\"table\")\n")));

  // A reply body shown as received: layout kept, controls escaped.
  ASSERT_EQ(emu.AddFault({{"server", "cloud"},
                          {"status", 200},
                          {"body", "version\tv1\r\n\x1b[1A\x1b[2Kok"},
                          {"content_type", "text/plain"}}),
            "");
  // Tab and line feed pass through as layout, but the carriage return before the line feed is
  // shown as \r, since raw it would let later text overwrite the line. The final line feed is
  // added by the program.
  ExpectRun({"service", "version"}, emu.home(), 0, "version\tv1\\r\n\\x1b[1A\\x1b[2Kok\n", "");
}

TEST(ServerTextE2ETest, AdapterTextEscaped) {
  Emulator emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  nlohmann::json body{{"metadata", {{"name", "cr-evil"}}},
                      {"spec",
                       {{"regionName", "region-1"},
                        {"vpcName", "vpc-1"},
                        {"capacity", "1Gi"},
                        {"performanceClass", "Small"}}}};
  // The instance has to exist before the credential command can get as far as its tenants.
  testsupport::HttpReply created = emu.Eas("POST", kObjectStores, body.dump());
  ASSERT_EQ(created.status, 201) << created.error << created.body;
  // Two tenants and no choice between them on the command line make the command stop and list
  // both, which is the text under test.
  ASSERT_EQ(emu.SetOseData({{"instance", "cr-evil"},
                            {"tenants",
                             {{{"id", "t\x1b[2J"}, {"name", "A\x1b]0;x\x07"}},
                              {{"id", "t-b"}, {"name", "B\nfake"}}}}}),
            "");
  // Each tenant takes one line, so a line feed in a name is escaped here too: "B\nfake" must not
  // start a line of its own. The list goes to standard output and the error to standard error.
  ExpectRun({"instance", "credential", "cr-evil", "--user", "bob"}, emu.home(), 1,
            "Multiple tenants found on objectstore \"cr-evil\":\n"
            "  t\\x1b[2J (A\\x1b]0;x\\a)\n"
            "  t-b (B\\nfake)\n",
            ErrorText("multiple tenants found", kCredentialUsage));
}

}  // namespace
}  // namespace instance_e2e
