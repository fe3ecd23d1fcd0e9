#include "objectstore/gate/compat.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "unit/clientset/local_eas.h"

namespace objectstore::gate {
namespace {

using testsupport::MakeReply;
using testsupport::Reply;

constexpr char kServiceInfos[] = "/apis/kesa.zorvik.com/v1alpha1/serviceinfos";

std::string OneItem(const std::string& version_json) {
  return R"({"kind":"ServiceInfoList","apiVersion":"kesa.zorvik.com/v1alpha1","items":[)"
         R"({"kind":"ServiceInfo","metadata":{"name":"objectstore"},"spec":{"version":)" +
         version_json + "}}]}";
}

std::string Older(const std::string& v) {
  return "WARNING: The ORNA server version (" + v +
         ") is older than the minimum supported version (v9.1.1).\n"
         "Please upgrade your ORNA server or downgrade your orn-objectstore plugin.";
}

std::string Newer(const std::string& v) {
  return "WARNING: The ORNA server version (" + v +
         ") is newer than the maximum supported version (v9.2.0).\n"
         "Please upgrade your orn-objectstore plugin.";
}

TEST(CheckServerCompatibility, VersionTable) {
  testsupport::LocalEas eas;
  ASSERT_TRUE(eas.ok()) << eas.error();
  base::Result<clients::EASClient> client = clients::NewEASClient();
  ASSERT_TRUE(client.ok()) << client.error().message();
  const struct {
    std::string name;
    Reply reply;
    std::string want;  // "" : the command runs
  } cases[] = {
      {"minimum", MakeReply(200, OneItem(R"("v9.1.1")")), ""},
      {"maximum", MakeReply(200, OneItem(R"("v9.2.0")")), ""},
      {"just below", MakeReply(200, OneItem(R"("v9.1.0")")), Older("v9.1.0")},
      {"older without v", MakeReply(200, OneItem(R"("9.0.0")")), Older("9.0.0")},
      {"pre-release of the minimum", MakeReply(200, OneItem(R"("v9.1.1-rc.1")")),
       Older("v9.1.1-rc.1")},
      {"just above", MakeReply(200, OneItem(R"("v9.2.1")")), Newer("v9.2.1")},
      {"next major", MakeReply(200, OneItem(R"("v10.0.0")")), Newer("v10.0.0")},
      {"no leading v", MakeReply(200, OneItem(R"("9.1.5")")), ""},
      {"missing patch", MakeReply(200, OneItem(R"("v9.2")")), ""},
      {"build metadata", MakeReply(200, OneItem(R"("v9.2.0+build.7")")), ""},
      {"pre-release of the maximum", MakeReply(200, OneItem(R"("v9.2.0-rc.1")")), ""},
      {"a word", MakeReply(200, OneItem(R"("latest")")), ""},
      {"four parts", MakeReply(200, OneItem(R"("9.1.1.4")")), ""},
      {"a number", MakeReply(200, OneItem("9")), ""},
      {"empty", MakeReply(200, OneItem(R"("")")), ""},
      {"no version field",
       MakeReply(200, R"({"kind":"ServiceInfoList","items":[{"spec":{"release":"v1.0.0"}}]})"), ""},
      {"not found",
       MakeReply(404, testsupport::StatusBody(404, "NotFound", "the server could not find it")),
       ""},
      {"forbidden", MakeReply(403, "forbidden", "text/plain"), ""},
      {"no kind", MakeReply(200, R"({"items":[{"spec":{"version":"v1.0.0"}}]})"), ""},
      {"empty kind", MakeReply(200, R"({"kind":"","items":[{"spec":{"version":"v1.0.0"}}]})"), ""},
      {"empty items", MakeReply(200, R"({"kind":"ServiceInfoList","items":[]})"), ""},
      {"an item that is not an object",
       MakeReply(200, R"({"kind":"ServiceInfoList","items":[{"spec":{"version":"v1.0.0"}},7]})"),
       ""},
      {"not JSON", MakeReply(200, "<html>", "text/html"), ""},
      {"several items: first only",
       MakeReply(200, R"({"kind":"ServiceInfoList","items":[{"spec":{"version":"v9.0.0"}},)"
                      R"({"spec":{"version":"v9.2.0"}}]})"),
       Older("v9.0.0")},
      {"several items: first in range",
       MakeReply(200, R"({"kind":"ServiceInfoList","items":[{"spec":{"version":"v9.2.0"}},)"
                      R"({"spec":{"version":"v1.0.0"}}]})"),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    eas.server().Script({c.reply});
    const size_t before = eas.server().requests().size();
    base::Status st = CheckServerCompatibility(*client);
    if (c.want.empty()) {
      EXPECT_TRUE(st.ok()) << st.error().message();
    } else {
      ASSERT_FALSE(st.ok());
      EXPECT_EQ(st.error().message(), c.want);
    }
    std::vector<testsupport::RecordedRequest> got = eas.server().requests();
    ASSERT_EQ(got.size(), before + 1);
    EXPECT_EQ(got.back().method, "GET");
    EXPECT_EQ(got.back().path, kServiceInfos);
    EXPECT_EQ(got.back().query, "");
    EXPECT_EQ(got.back().Header("Authorization"), std::string("Bearer ") + testsupport::kEasToken);
  }
}

TEST(CheckServerCompatibility, UnreachableServerLetsTheCommandRun) {
  testsupport::TempDir dir;
  const std::string config =
      dir.Write("config", testsupport::KubeconfigBuilder("https://127.0.0.1:1").Token("t").Yaml());
  testsupport::ScopedEnv env("KUBECONFIG", config.c_str());
  base::Result<clients::EASClient> client = clients::NewEASClient();
  ASSERT_TRUE(client.ok()) << client.error().message();
  EXPECT_TRUE(CheckServerCompatibility(*client).ok());
}

/// An instance-like command: a run function and, optionally, --dry-run.
std::unique_ptr<cli::Command> Command(bool with_dry_run, bool runnable = true) {
  auto cmd = std::make_unique<cli::Command>("get");
  if (with_dry_run) cmd->Flags().Bool("dry-run", cli::kNoShorthand, false, "dry run");
  if (runnable) {
    cmd->run = [](cli::Command&, const std::vector<std::string>&) { return base::Ok(); };
  }
  return cmd;
}

TEST(CompatibilityPreRun, WhenTheGateAsks) {
  testsupport::LocalEas eas;
  ASSERT_TRUE(eas.ok()) << eas.error();
  const struct {
    std::string name;
    bool with_dry_run;
    std::vector<std::string> flags;
    bool runnable;
    size_t requests;
    std::string want;
  } cases[] = {
      {"dry run asks nothing", true, {"--dry-run"}, true, 0, ""},
      {"not a dry run", true, {}, true, 1, Newer("v9.3.0")},
      {"explicitly not a dry run", true, {"--dry-run=false"}, true, 1, Newer("v9.3.0")},
      {"no dry-run flag (credential)", false, {}, true, 1, Newer("v9.3.0")},
      {"no run function", true, {}, false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    eas.server().Script({MakeReply(200, OneItem(R"("v9.3.0")"))});
    const size_t before = eas.server().requests().size();
    std::unique_ptr<cli::Command> cmd = Command(c.with_dry_run, c.runnable);
    ASSERT_TRUE(cmd->Flags().Parse(c.flags).ok());
    base::Status st = CompatibilityPreRun(clients::DefaultClientFactory())(*cmd, {});
    if (c.want.empty()) {
      EXPECT_TRUE(st.ok()) << st.error().message();
    } else {
      ASSERT_FALSE(st.ok());
      EXPECT_EQ(st.error().message(), c.want);
    }
    EXPECT_EQ(eas.server().requests().size() - before, c.requests);
  }
}

TEST(CompatibilityPreRun, NoUsableKubeconfigSkipsTheGate) {
  testsupport::TempDir home;
  testsupport::ScopedEnv kubeconfig("KUBECONFIG", "");
  testsupport::ScopedEnv home_env("HOME", home.path().c_str());
  testsupport::ScopedEnv host("KUBERNETES_SERVICE_HOST", nullptr);
  std::unique_ptr<cli::Command> cmd = Command(true);
  EXPECT_TRUE(CompatibilityPreRun(clients::DefaultClientFactory())(*cmd, {}).ok());
}

}  // namespace
}  // namespace objectstore::gate
