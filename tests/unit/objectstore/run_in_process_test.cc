// The run functions of each group run in this process against an emulator,
// their clients built by a factory that reads the emulator's kubeconfig in
// place of the user's: the output and the server's state after the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "objectstore/clients/factory.h"
#include "objectstore/instance/commands.h"
#include "objectstore/instance/completion.h"
#include "objectstore/internal/commands.h"
#include "objectstore/service/commands.h"
#include "support/emulator.h"

namespace {

using objectstore::clients::ClientFactory;
using testsupport::Emulator;
using testsupport::EmulatorOptions;

// HOME is the emulator's home; nothing else (no KUBECONFIG, no proxy).
ClientFactory FactoryFor(const Emulator& emu) {
  // The lambda captures its own copy of this path, so the lookup does not depend on the emulator
  // object for its text.
  const std::string home = emu.home();
  return objectstore::clients::ClientFactoryFromEnv(
      [home](const std::string& name) { return name == "HOME" ? home : std::string(); });
}

// Options of a command that takes an instance name, the flags at their defaults.
template <typename Options>
Options Named(const std::string& name) {
  Options options;
  options.name = name;
  return options;
}

// Success maps to the empty string, so a status can be compared with an expected text directly,
// and error() is read only from a failed status.
std::string Message(const base::Status& st) { return st.ok() ? "" : st.error().message(); }

// The steps build on each other: the instances are listed and read first, then one delete is
// refused and one confirmed, and the last listing must lack just the confirmed instance.
TEST(InstanceRunInProcessTest, ListGetAndDeleteAgainstTheEmulator) {
  EmulatorOptions options;
  // Two instances, store-00001 and store-00002, are expected from this seed.
  options.seed = 2;
  Emulator emu(options);
  ASSERT_TRUE(emu.ok()) << emu.error();
  const ClientFactory factory = FactoryFor(emu);
  namespace instance = objectstore::instance;

  // Each call runs the command afresh into its own stream, so the listings before and after the
  // delete can be compared. EXPECT is used because the ASSERT macros return without a value and do
  // not compile in a lambda that returns a string.
  auto list = [&factory] {
    std::ostringstream out;
    base::Status st = instance::RunList({}, factory, out);
    EXPECT_TRUE(st.ok()) << Message(st);
    return out.str();
  };
  // Each column is as wide as its longest cell plus three blanks: store-00001 has 11 characters,
  // so REGION starts after 14.
  EXPECT_EQ(list(),
            "NAME          REGION     VPC     CAPACITY   CLASS      STATUS\n"
            "store-00001   region-1   vpc-1   100Gi      Standard   Ready\n"
            "store-00002   region-1   vpc-1   100Gi      Standard   Ready\n");

  std::ostringstream got;
  base::Status st = instance::RunGet(Named<instance::GetOptions>("store-00002"), factory, got);
  ASSERT_TRUE(st.ok()) << Message(st);
  // Host and port are those of the running emulator, so the expected endpoints are put together
  // here and not written as fixed text.
  const std::string ose = "https://" + emu.host() + ":" + std::to_string(emu.ose_port());
  EXPECT_EQ(got.str(),
            "Name:              store-00002\n"
            "Status:            Ready\n"
            "Region:            region-1\n"
            "VPC:               vpc-1\n"
            "Capacity:          100Gi\n"
            "Performance Class: Standard\n"
            "TLS Enabled:       false\n"
            "Cert Status:       Valid\n"
            "OSE Endpoint:      " +
                ose +
                "/ose/store-00002\n"
                "Services:\n"
                "  s3 -> [" +
                ose + "/s3/store-00002]\n");

  std::ostringstream missing;
  st = instance::RunGet(Named<instance::GetOptions>("nope"), factory, missing);
  // The prefix is expected twice before the not-found text, so a change to the wrapping of this
  // error shows up here.
  EXPECT_EQ(Message(st),
            "failed to get objectstore \"nope\": failed to get objectstore \"nope\": "
            "objectstores.kesa.zorvik.com \"nope\" not found");
  // A failed get leaves the output stream untouched.
  EXPECT_EQ(missing.str(), "");

  // The confirmation comes from the stream the run function is given.
  const std::string prompt =
      "Are you sure you want to delete objectstore \"store-00001\"? This cannot be undone.\n"
      "Type the instance name to confirm: ";
  // The typed name belongs to another existing instance. It must still be refused, because the
  // answer is compared with the name given to the command.
  std::istringstream wrong("store-00002\n");
  std::ostringstream refused;
  st = instance::RunDelete(Named<instance::DeleteOptions>("store-00001"), factory, wrong, refused);
  EXPECT_EQ(Message(st), "confirmation did not match — delete cancelled");
  // The prompt is written before the answer is read, so a refused run has printed the prompt and
  // nothing more.
  EXPECT_EQ(refused.str(), prompt);

  // The same command with the matching name goes through; its output is the same prompt followed
  // by the result line.
  std::istringstream right("store-00001\n");
  std::ostringstream deleted;
  st = instance::RunDelete(Named<instance::DeleteOptions>("store-00001"), factory, right, deleted);
  ASSERT_TRUE(st.ok()) << Message(st);
  EXPECT_EQ(deleted.str(), prompt + "ObjectStore \"store-00001\" deleted.\n");
  EXPECT_EQ(list(),
            "NAME          REGION     VPC     CAPACITY   CLASS      STATUS\n"
            "store-00002   region-1   vpc-1   100Gi      Standard   Ready\n");
}

// The factory's error has to come back through the command with the command's own prefix in front
// of it.
TEST(InstanceRunInProcessTest, AFactoryThatFailsIsReportedByTheCommand) {
  ClientFactory broken;
  broken.eas = []() -> base::Result<objectstore::clients::EASClient> {
    return base::Error("error loading kubeconfig: no configuration");
  };
  std::ostringstream out;
  base::Status st = objectstore::instance::RunList({}, broken, out);
  EXPECT_EQ(Message(st), "failed to create EAS client: error loading kubeconfig: no configuration");
  // A dry run needs no client at all.
  objectstore::instance::ListOptions dry_run;
  // The factory still fails if it is asked for an EAS client, so success here shows that a dry run
  // returns before asking.
  dry_run.dry_run = true;
  st = objectstore::instance::RunList(dry_run, broken, out);
  EXPECT_TRUE(st.ok()) << Message(st);
  // Both runs wrote to this stream, so finding just the dry-run line also shows that the failed
  // run printed nothing.
  EXPECT_EQ(out.str(), "dry-run: list objectstores\n");
}

// Name completion lists the instances through the factory it is given,
// with bounds of its own on the configuration: no retries, and a time-out
// within its deadline that also bounds any credential plugin.
TEST(InstanceRunInProcessTest, NameCompletionListsThroughTheFactory) {
  EmulatorOptions options;
  options.seed = 2;
  Emulator emu(options);
  ASSERT_TRUE(emu.ok()) << emu.error();
  ClientFactory factory = FactoryFor(emu);
  // Stays empty unless the completion goes through tailored_eas, which the has_value check below
  // relies on.
  std::optional<kube::RestConfig> tailored;
  // The init capture copies the original function into real before the assignment replaces it.
  // Reading factory.tailored_eas inside the lambda instead would find the wrapper itself.
  factory.tailored_eas =
      [&tailored, real = factory.tailored_eas](const objectstore::clients::ConfigTailor& tailor) {
        // The completion's tailor runs first and the configuration is copied afterwards, so the
        // copy holds the values the tailor set. Its status is passed on unchanged.
        return real([&](kube::RestConfig& config) {
          base::Status st = tailor(config);
          tailored = config;
          return st;
        });
      };
  namespace instance = objectstore::instance;
  // The wrapper must be installed before this call, because the factory is handed over here.
  const cli::CompletionFunc complete = instance::InstanceNameCompletion(factory);
  cli::Command cmd("get [instance name]");
  EXPECT_EQ(complete(cmd, {}, "store-").candidates,
            (std::vector<std::string>{"store-00001", "store-00002"}));
  ASSERT_TRUE(tailored.has_value());
  EXPECT_EQ(tailored->max_retries, 0);
  // The time-out is checked as a range, above zero and at most the bound, and not as an exact
  // value.
  EXPECT_GT(tailored->timeout.count(), 0);
  EXPECT_LE(tailored->timeout, instance::kNameCompletionBound);
  // With a name already among the arguments nothing more is offered, even though the empty prefix
  // would match both instances.
  EXPECT_TRUE(complete(cmd, {"store-00001"}, "").candidates.empty());
}

// By default the body is printed in the order name, version, status on one line. With output
// "json" the same data is indented by two blanks and its keys are sorted, so status comes before
// version.
TEST(ServiceRunInProcessTest, VersionAsReceivedAndAsJson) {
  Emulator emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  const ClientFactory factory = FactoryFor(emu);
  namespace service = objectstore::service;

  std::ostringstream table;
  base::Status st = service::RunVersion({}, factory, table);
  ASSERT_TRUE(st.ok()) << Message(st);
  EXPECT_EQ(table.str(),
            "{\"name\":\"kesa-terlo\",\"version\":\"v9.1.1\",\"status\":\"available\"}\n");

  std::ostringstream json;
  service::VersionOptions as_json;
  as_json.output = "json";
  st = service::RunVersion(as_json, factory, json);
  ASSERT_TRUE(st.ok()) << Message(st);
  EXPECT_EQ(json.str(),
            "{\n  \"name\": \"kesa-terlo\",\n  \"status\": \"available\",\n  \"version\": "
            "\"v9.1.1\"\n}\n");
}

// The order matters: the get after the dry run must still show 10, which proves that the dry run
// sent no change, and the get after the real run must show 7.
TEST(InternalRunInProcessTest, SetThenGetAndADryRunThatSendsNothing) {
  Emulator emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  const ClientFactory factory = FactoryFor(emu);
  namespace internal = objectstore::internal;

  const std::string file = emu.dir() + "/config.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before RunSet reads it. The extra key must not reach the request body.
  std::ofstream(file) << R"({"instancesPerCluster": 7, "ignored": true})";

  internal::SetOptions set_options;
  set_options.file = file;
  set_options.dry_run = true;
  std::ostringstream dry;
  base::Status st = internal::RunSet(set_options, factory, dry);
  ASSERT_TRUE(st.ok()) << Message(st);
  const std::string media = "application/json;version=40.0";
  // The printed command carries a placeholder in place of the token, and the body is compact JSON
  // with the one known key.
  EXPECT_EQ(dry.str(), "curl -k --request PUT \"https://" + emu.host() +
                           "/api/extension/trevanic/kesa-terlo/internal-config\" \\\n" +
                           "      --header \"Content-Type: " + media + "\" \\\n" +
                           "      --header \"Accept: " + media + "\" \\\n" +
                           "      --header \"Authorization: Bearer <redacted>\" \\\n" +
                           "      -d '{\"instancesPerCluster\":7}'\n\n");

  std::ostringstream before;
  st = internal::RunGet({}, factory, before);
  ASSERT_TRUE(st.ok()) << Message(st);
  EXPECT_EQ(before.str(), "{\n  \"instancesPerCluster\": 10\n}\n");

  std::ostringstream set;
  // The same options are used again with just this flag changed, so the real run sends what the
  // dry run printed.
  set_options.dry_run = false;
  st = internal::RunSet(set_options, factory, set);
  ASSERT_TRUE(st.ok()) << Message(st);
  EXPECT_EQ(set.str(), "{\n  \"instancesPerCluster\": 7\n}\n");

  std::ostringstream after;
  st = internal::RunGet({}, factory, after);
  ASSERT_TRUE(st.ok()) << Message(st);
  EXPECT_EQ(after.str(), "{\n  \"instancesPerCluster\": 7\n}\n");

  std::ostringstream missing;
  set_options.file = emu.dir() + "/absent.json";
  st = internal::RunSet(set_options, factory, missing);
  // A find from the end limited to position 0 returns 0 only if the text starts with the prefix;
  // whatever follows the path is left open.
  EXPECT_EQ(Message(st).rfind("Error reading file " + emu.dir() + "/absent.json", 0), 0u)
      << Message(st);
}

}  // namespace
