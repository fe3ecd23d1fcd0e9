// The instance commands run as a user runs them, against the emulator over
// TLS: exact standard output, standard error and exit status, and exactly
// which requests (with which headers and bodies) reached the server. Dry
// runs use a home folder without any kubeconfig, so they prove that nothing
// is read or sent.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/instance_cli.h"
#include "support/emulator.h"
#include "support/kubeconfig_files.h"

namespace instance_e2e {
namespace {

using testsupport::Emulator;
using testsupport::EmulatorOptions;
using testsupport::TempDir;

// ---- Usage texts, as the frame renders them for each command ----

const std::string kCreateUsage =
    Usage("create",
          "  orn objectstore instance create -f spec.json\n"
          "  orn objectstore instance create -f spec.json --cert-file tls.crt --key-file tls.key\n"
          "  orn objectstore instance create -f spec.json --dry-run",
          "      --cert-file string   Path to PEM certificate file (overrides cert in spec)\n"
          "      --dry-run            Print the request without executing\n"
          "  -f, --file string        Path to JSON spec file (required)\n"
          "  -h, --help               help for create\n"
          "      --key-file string    Path to PEM private key file (overrides key in spec)\n");

const std::string kApplyUsage =
    Usage("apply [instance name]",
          "  orn objectstore instance apply my-store -f patch.json\n"
          "  orn objectstore instance apply my-store --cert-file new.crt --key-file new.key\n"
          "  orn objectstore instance apply my-store -f patch.json --dry-run",
          "      --cert-file string   Path to PEM certificate file (overrides cert in patch)\n"
          "      --dry-run            Print the request without executing\n"
          "  -f, --file string        Path to JSON patch file (required)\n"
          "  -h, --help               help for apply\n"
          "      --key-file string    Path to PEM private key file (overrides key in patch)\n");

std::string OutputFlagsUsage(const std::string& use_line, const std::string& name) {
  return Usage(use_line, "",
               "      --dry-run         Print the request without executing\n"
               "  -h, --help            help for " +
                   name +
                   "\n"
                   "  -o, --output string   Output format: table or json (default \"table\")\n");
}

const std::string kGetUsage = OutputFlagsUsage("get [instance name]", "get");
const std::string kListUsage = OutputFlagsUsage("list", "list");

const std::string kDeleteUsage = Usage("delete [instance name]",
                                       "  orn objectstore instance delete my-store\n"
                                       "  orn objectstore instance delete my-store --dry-run",
                                       "      --dry-run   Print the request without executing\n"
                                       "      --force     Skip confirmation prompt\n"
                                       "  -h, --help      help for delete\n");

const std::string kUpgradeUsage = Usage("upgrade [instance name]", "",
                                        "      --dry-run   Print the request without executing\n"
                                        "  -h, --help      help for upgrade\n");

std::string Path(const std::string& name) { return kObjectStores + "/" + name; }

// ---- A shared emulator; each test starts from no faults, v9.1.1 and no
// recorded requests, and uses instance names of its own ----

class InstanceE2ETest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { emu_ = new Emulator(); }
  static void TearDownTestSuite() {
    delete emu_;
    emu_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(emu_->ok()) << emu_->error();
    ASSERT_EQ(emu_->ClearFaults(), "");
    ASSERT_EQ(emu_->SetServerVersion({{"version", "v9.1.1"}}), "");
    ASSERT_EQ(emu_->ClearRequests(), "");
  }

  struct Case {
    std::string what;
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err;
    std::vector<std::string> requests;
    std::string stdin_text = "";
    bool without_kubeconfig = false;  // HOME is an empty folder
  };

  void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + ": objectstore " + Join(c.args));
      ASSERT_EQ(emu_->ClearRequests(), "");
      testsupport::ProcessResult got =
          RunCli(c.args, c.without_kubeconfig ? empty_home_.path() : emu_->home(), c.stdin_text);
      ASSERT_EQ(got.error, "");
      EXPECT_EQ(got.exit_code, c.exit_code);
      EXPECT_EQ(got.out, c.out);
      EXPECT_EQ(got.err, c.err);
      EXPECT_EQ(RequestLines(emu_->Requests()), c.requests);
    }
  }

  /// Creates an instance straight through the server (not through the CLI).
  void CreateDirect(const std::string& name, const std::string& extra_spec = "") {
    std::string body =
        "{\"apiVersion\":\"kesa.zorvik.com/v1alpha1\",\"kind\":\"ObjectStore\","
        "\"metadata\":{\"name\":\"" +
        name +
        "\"},\"spec\":{\"regionName\":"
        "\"region-1\",\"vpcName\":\"vpc-1\",\"capacity\":\"100Gi\","
        "\"performanceClass\":\"Standard\"" +
        extra_spec + "}}";
    testsupport::HttpReply r = emu_->Eas("POST", kObjectStores, body);
    ASSERT_EQ(r.status, 201) << r.error << r.body;
  }

  /// The object as the server stores it now.
  nlohmann::json Raw(const std::string& name) {
    testsupport::HttpReply r = emu_->Eas("GET", Path(name));
    EXPECT_EQ(r.status, 200) << r.error << r.body;
    return nlohmann::json::parse(r.body, nullptr, false);
  }

  std::string OseBase() const {
    return "https://" + emu_->host() + ":" + std::to_string(emu_->ose_port());
  }

  static Emulator* emu_;
  TempDir files_;
  TempDir empty_home_;
};

Emulator* InstanceE2ETest::emu_ = nullptr;

// ---- Help: every setting of the group and its seven commands ----

TEST_F(InstanceE2ETest, HelpOfTheGroupAndEachCommand) {
  const std::string& group_help = testsupport::kInstanceGroupHelp;
  RunCases({
      {"group", {"instance", "--help"}, 0, group_help, "", {}},
      {"create",
       {"instance", "create", "--help"},
       0,
       "Create an ObjectStore instance via the Kesa Extension API Server.\n"
       "\n"
       "The spec file must be a JSON file with the required fields: name, regionName,\n"
       "vpcName, capacity, performanceClass. Optionally, the TLS\n"
       "certificate and private key can be provided as separate PEM files via\n"
       "--cert-file and --key-file, which override the cert/key fields in the spec.\n"
       "\n" +
           kCreateUsage,
       "",
       {}},
      {"apply",
       {"instance", "apply", "-h"},
       0,
       "Apply declarative changes to an existing ObjectStore instance.\n"
       "\n"
       "Supported updates: TLS certificate/key rotation and domain name change.\n"
       "Provide the changes as a JSON patch file via --file. Cert and key must\n"
       "always be provided together.\n"
       "\n" +
           kApplyUsage,
       "",
       {}},
      {"get",
       {"instance", "get", "--help"},
       0,
       "Get an ObjectStore Instance\n\n" + kGetUsage,
       "",
       {}},
      {"list",
       {"instance", "list", "--help"},
       0,
       "List all ObjectStore instances from the Kesa Extension API Server.\n"
       "\n"
       "The server filters results by the caller's org identity automatically,\n"
       "derived from the authentication token in the active kubeconfig context.\n"
       "\n" +
           kListUsage,
       "",
       {}},
      {"delete",
       {"instance", "delete", "--help"},
       0,
       "Delete an ObjectStore instance by name.\n"
       "\n"
       "This permanently removes the instance and all associated resources including\n"
       "the Ceph RGW account and all stored objects. This operation cannot be undone.\n"
       "\n" +
           kDeleteUsage,
       "",
       {}},
      {"upgrade",
       {"instance", "upgrade", "--help"},
       0,
       "Upgrade an ObjectStore instance to the latest available version.\n"
       "\n"
       "NOTE: This command is not yet implemented. The EAS does not currently expose\n"
       "an upgrade endpoint. Implement once the kesa-eas provider supports upgrade.\n"
       "\n" +
           kUpgradeUsage,
       "",
       {}},
      {"credential",
       {"instance", "credential", "--help"},
       0,
       "List S3 credentials for an ObjectStore instance via the OSE adapter.\n"
       "\n"
       "The command resolves the OSE adapter endpoint automatically by querying\n"
       "the EAS for the named ObjectStore's status.oseEndpoint.\n"
       "\n"
       "If --user is omitted, the command auto-discovers the current user context.\n"
       "\n" +
           kCredentialUsage,
       "",
       {}},
  });
}

// ---- create ----

TEST_F(InstanceE2ETest, CreateSendsTheObjectAndReports) {
  std::string spec =
      files_.Write("spec.json",
                   "{\"name\":\"c-basic\",\"regionName\":\"region-1\",\"vpcName\":\"vpc-1\","
                   "\"capacity\":\"100Gi\",\"performanceClass\":\"Standard\"}");
  RunCases({{"create",
             {"instance", "create", "-f", spec, "ignored", "words"},
             0,
             "ObjectStore \"c-basic\" creation request submitted.\n"
             "The EAS will provision the instance asynchronously.\n"
             "Check status with: orn objectstore instance get c-basic\n",
             "",
             {kServiceInfos, "eas POST " + kObjectStores}}});
  nlohmann::json requests = emu_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["body"],
            "{\"kind\":\"ObjectStore\",\"apiVersion\":\"kesa.zorvik.com/v1alpha1\","
            "\"metadata\":{\"name\":\"c-basic\"},\"spec\":{\"regionName\":\"region-1\","
            "\"vpcName\":\"vpc-1\",\"capacity\":\"100Gi\",\"enableTLS\":false,"
            "\"performanceClass\":\"Standard\"},\"status\":{}}\n");
  EXPECT_EQ(Header(requests[1], "content-type"), "application/json");
  EXPECT_EQ(Header(requests[1], "authorization"), "Bearer " + emu_->token());
  EXPECT_EQ(Header(requests[0], "authorization"), "Bearer " + emu_->token());
}

TEST_F(InstanceE2ETest, CreateTakesCertificateAndKeyFromFiles) {
  // Spec keys in other letter cases, a capacity to canonicalise, a region ID,
  // and a cert in the spec that the file replaces. Markup characters in the
  // PEM texts are escaped in the body.
  std::string spec = files_.Write(
      "spec-files.json",
      "{\"name\":\"c-files\",\"RegionName\":\"region-2\",\"regionID\":\"r2\",\"VPCNAME\":\"vpc-2\","
      "\"capacity\":\"1024Mi\",\"performanceClass\":\"Large\",\"cert\":\"old cert\"}");
  std::string cert = files_.Write("tls.crt",
                                  "-----BEGIN CERTIFICATE-----\nA<B>&C\n"
                                  "-----END CERTIFICATE-----\n");
  std::string key = files_.Write("tls.key",
                                 "-----BEGIN PRIVATE KEY-----\nK\n"
                                 "-----END PRIVATE KEY-----\n");
  RunCases({{"create with PEM files",
             {"instance", "create", "--file", spec, "--cert-file", cert, "--key-file=" + key},
             0,
             "ObjectStore \"c-files\" creation request submitted.\n"
             "The EAS will provision the instance asynchronously.\n"
             "Check status with: orn objectstore instance get c-files\n",
             "",
             {kServiceInfos, "eas POST " + kObjectStores}}});
  nlohmann::json requests = emu_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["body"],
            "{\"kind\":\"ObjectStore\",\"apiVersion\":\"kesa.zorvik.com/v1alpha1\","
            "\"metadata\":{\"name\":\"c-files\"},\"spec\":{\"regionName\":\"region-2\","
            "\"regionID\":\"r2\",\"vpcName\":\"vpc-2\",\"capacity\":\"1Gi\",\"enableTLS\":false,"
            "\"cert\":\"-----BEGIN CERTIFICATE-----\\nA\\u003cB\\u003e\\u0026C\\n-----END "
            "CERTIFICATE-----\\n\",\"key\":\"-----BEGIN PRIVATE KEY-----\\nK\\n-----END PRIVATE "
            "KEY-----\\n\",\"performanceClass\":\"Large\"},\"status\":{}}\n");
}

TEST_F(InstanceE2ETest, CreateDryRunAndErrors) {
  std::string valid =
      files_.Write("valid.json",
                   "{\"name\":\"c-dry\",\"regionName\":\"region-1\",\"vpcName\":\"vpc-1\","
                   "\"capacity\":\"1024Mi\",\"performanceClass\":\"Small\",\"enableTLS\":true,"
                   "\"cert\":\"C\",\"key\":\"K\"}");
  std::string not_json = files_.Write("not.json", "name: x\n");
  std::string bad_quantity =
      files_.Write("quantity.json", "{\"name\":\"x\",\"capacity\":\"lots\"}");
  std::string empty_object = files_.Write("empty.json", "{}");
  std::string tls_without_key =
      files_.Write("tls.json",
                   "{\"name\":\"x\",\"regionName\":\"r\",\"vpcName\":\"v\",\"capacity\":\"1Gi\","
                   "\"performanceClass\":\"Standard\",\"enableTLS\":true,\"cert\":\"C\"}");
  std::string lower_class =
      files_.Write("class.json",
                   "{\"name\":\"x\",\"regionName\":\"r\",\"vpcName\":\"v\",\"capacity\":\"1Gi\","
                   "\"performanceClass\":\"small\"}");
  std::string existing = files_.Write(
      "existing.json",
      "{\"name\":\"c-exists\",\"regionName\":\"r\",\"vpcName\":\"v\",\"capacity\":\"1Gi\","
      "\"performanceClass\":\"Standard\"}");
  std::string missing = files_.path() + "/missing.json";
  CreateDirect("c-exists");
  const std::string dry_run_out =
      "dry-run: create objectstore \"c-dry\"\n"
      "  regionName:       region-1\n"
      "  vpcName:          vpc-1\n"
      "  capacity:         1Gi\n"
      "  performanceClass: Small\n"
      "  enableTLS:        true\n";
  RunCases({
      {"dry run: summary, no kubeconfig needed, no request",
       {"instance", "create", "-f", valid, "--dry-run"},
       0,
       dry_run_out,
       "",
       {},
       "",
       true},
      {"dry run with a kubeconfig still sends nothing, not even the version check",
       {"instance", "create", "--dry-run", "-f=" + valid},
       0,
       dry_run_out,
       "",
       {}},
      {"no --file: refused after the version check",
       {"instance", "create"},
       1,
       "",
       ErrorText("required flag(s) \"file\" not set", kCreateUsage),
       {kServiceInfos}},
      {"no --file on a dry run: refused without any request",
       {"instance", "create", "--dry-run"},
       1,
       "",
       ErrorText("required flag(s) \"file\" not set", kCreateUsage),
       {},
       "",
       true},
      {"unreadable spec file",
       {"instance", "create", "-f", missing, "--dry-run"},
       1,
       "",
       ErrorText("failed to read spec file \"" + missing + "\": open " + missing +
                     ": no such file or directory",
                 kCreateUsage),
       {},
       "",
       true},
      {"spec file that is not JSON",
       {"instance", "create", "-f", not_json, "--dry-run"},
       1,
       "",
       ErrorText("failed to parse spec file: invalid character 'a' in literal null (expecting "
                 "'u')",
                 kCreateUsage),
       {},
       "",
       true},
      {"capacity that is not a quantity",
       {"instance", "create", "-f", bad_quantity, "--dry-run"},
       1,
       "",
       ErrorText("failed to parse spec file: quantities must match the regular expression "
                 "'^([+-]?[0-9.]+)([eEinumkKMGTP]*[-+]?[0-9]*)$'",
                 kCreateUsage),
       {},
       "",
       true},
      {"empty object: the first missing field",
       {"instance", "create", "-f", empty_object, "--dry-run"},
       1,
       "",
       ErrorText("validation failed: missing required field: name", kCreateUsage),
       {},
       "",
       true},
      {"TLS without a key",
       {"instance", "create", "-f", tls_without_key, "--dry-run"},
       1,
       "",
       ErrorText("validation failed: cert and key are required when enableTLS is true",
                 kCreateUsage),
       {},
       "",
       true},
      {"a key file completes the TLS pair",
       {"instance", "create", "-f", tls_without_key, "--dry-run", "--key-file", not_json},
       0,
       "dry-run: create objectstore \"x\"\n"
       "  regionName:       r\n"
       "  vpcName:          v\n"
       "  capacity:         1Gi\n"
       "  performanceClass: Standard\n"
       "  enableTLS:        true\n",
       "",
       {},
       "",
       true},
      {"unreadable cert file",
       {"instance", "create", "-f", valid, "--dry-run", "--cert-file", missing},
       1,
       "",
       ErrorText("failed to read cert file \"" + missing + "\": open " + missing +
                     ": no such file or directory",
                 kCreateUsage),
       {},
       "",
       true},
      {"a folder as key file",
       {"instance", "create", "-f", valid, "--dry-run", "--key-file", files_.path()},
       1,
       "",
       ErrorText("failed to read key file \"" + files_.path() + "\": read " + files_.path() +
                     ": is a directory",
                 kCreateUsage),
       {},
       "",
       true},
      {"performance class in lower case",
       {"instance", "create", "-f", lower_class},
       1,
       "",
       ErrorText("validation failed: performanceClass must be Small, Standard, or Large (got "
                 "\"small\")",
                 kCreateUsage),
       {kServiceInfos}},
      {"no kubeconfig: the check is skipped and the command reports it",
       {"instance", "create", "-f", valid},
       1,
       "",
       ErrorText(kNoKubeconfig, kCreateUsage),
       {},
       "",
       true},
      {"the server refuses an existing name: the prefix appears twice",
       {"instance", "create", "-f", existing},
       1,
       "",
       ErrorText("failed to create objectstore: failed to create objectstore \"c-exists\": "
                 "objectstores.kesa.zorvik.com \"c-exists\" already exists",
                 kCreateUsage),
       {kServiceInfos, "eas POST " + kObjectStores}},
  });
}

// ---- apply ----

TEST_F(InstanceE2ETest, ApplySendsAMergePatchOfCertAndKey) {
  CreateDirect("a-one");
  // The patch file has key before cert and a member the patch ignores; the
  // PEM file replaces the patch file's certificate.
  std::string patch = files_.Write(
      "patch.json", "{\"key\":\"KEY<1>\",\"domain\":\"example.com\",\"cert\":\"old\"}");
  std::string cert = files_.Write("new.crt", "NEW\nCERT\n");
  RunCases({{"apply",
             {"instance", "apply", "a-one", "-f", patch, "--cert-file", cert},
             0,
             "ObjectStore \"a-one\" updated successfully.\n",
             "",
             {kServiceInfos, "eas PATCH " + Path("a-one")}}});
  nlohmann::json requests = emu_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["body"],
            "{\"spec\":{\"cert\":\"NEW\\nCERT\\n\",\"key\":\"KEY\\u003c1\\u003e\"}}");
  EXPECT_EQ(Header(requests[1], "content-type"), "application/merge-patch+json");
  EXPECT_EQ(Header(requests[1], "authorization"), "Bearer " + emu_->token());
  nlohmann::json spec = Raw("a-one")["spec"];
  EXPECT_EQ(spec["cert"], "NEW\nCERT\n");
  EXPECT_EQ(spec["key"], "KEY<1>");
  EXPECT_EQ(spec["capacity"], "100Gi");
}

TEST_F(InstanceE2ETest, ApplyDryRunAndErrors) {
  std::string cert = files_.Write("c.pem", "C");
  std::string key = files_.Write("k.pem", "K");
  std::string only_cert = files_.Write("only-cert.json", "{\"cert\":\"C\"}");
  std::string only_domain = files_.Write("domain.json", "{\"domain\":\"example.com\"}");
  std::string array = files_.Write("array.json", "[]");
  std::string missing = files_.path() + "/nope.json";
  const std::string dry_run_out =
      "dry-run: apply objectstore \"a-dry\"\n"
      "  cert: (provided)\n"
      "  key:  (provided)\n";
  RunCases({
      {"dry run from the two PEM files, no kubeconfig, no request",
       {"instance", "apply", "a-dry", "--cert-file", cert, "--key-file", key, "--dry-run"},
       0,
       dry_run_out,
       "",
       {},
       "",
       true},
      {"dry run: cert from the patch file, key from its file",
       {"instance", "apply", "--dry-run", "a-dry", "-f", only_cert, "--key-file", key},
       0,
       dry_run_out,
       "",
       {},
       "",
       true},
      {"no argument: refused before the version check",
       {"instance", "apply", "-f", only_cert},
       1,
       "",
       ErrorText("accepts 1 arg(s), received 0", kApplyUsage),
       {}},
      {"two arguments: refused before the version check",
       {"instance", "apply", "a", "b", "--cert-file", cert, "--key-file", key},
       1,
       "",
       ErrorText("accepts 1 arg(s), received 2", kApplyUsage),
       {}},
      {"only a certificate",
       {"instance", "apply", "a-dry", "--cert-file", cert, "--dry-run"},
       1,
       "",
       ErrorText("validation failed: cert and key must be provided together", kApplyUsage),
       {},
       "",
       true},
      {"nothing at all",
       {"instance", "apply", "a-dry", "--dry-run"},
       1,
       "",
       ErrorText("validation failed: at least one of cert or key must be provided", kApplyUsage),
       {},
       "",
       true},
      {"a patch file with only other members is empty",
       {"instance", "apply", "a-dry", "-f", only_domain, "--dry-run"},
       1,
       "",
       ErrorText("validation failed: at least one of cert or key must be provided", kApplyUsage),
       {},
       "",
       true},
      {"a patch file holding an array",
       {"instance", "apply", "a-dry", "-f", array, "--dry-run"},
       1,
       "",
       ErrorText("failed to parse patch file: json: cannot unmarshal array into value of type "
                 "UpdateObjectStoreRequest",
                 kApplyUsage),
       {},
       "",
       true},
      {"unreadable patch file",
       {"instance", "apply", "a-dry", "-f", missing},
       1,
       "",
       ErrorText("failed to read patch file \"" + missing + "\": open " + missing +
                     ": no such file or directory",
                 kApplyUsage),
       {kServiceInfos}},
      {"no kubeconfig",
       {"instance", "apply", "a-dry", "--cert-file", cert, "--key-file", key},
       1,
       "",
       ErrorText(kNoKubeconfig, kApplyUsage),
       {},
       "",
       true},
      {"an instance that does not exist",
       {"instance", "apply", "a-none", "--cert-file", cert, "--key-file", key},
       1,
       "",
       ErrorText("failed to apply changes to objectstore \"a-none\": failed to update "
                 "objectstore \"a-none\": objectstores.kesa.zorvik.com \"a-none\" not found",
                 kApplyUsage),
       {kServiceInfos, "eas PATCH " + Path("a-none")}},
  });
}

// ---- get ----

TEST_F(InstanceE2ETest, GetShowsLabelledLinesOrJson) {
  CreateDirect("g-one", ",\"enableTLS\":true,\"key\":\"K\"");
  const std::string base = OseBase();
  const std::string text =
      "Name:              g-one\n"
      "Status:            Ready\n"
      "Region:            region-1\n"
      "VPC:               vpc-1\n"
      "Capacity:          100Gi\n"
      "Performance Class: Standard\n"
      "TLS Enabled:       true\n"
      "Cert Status:       Valid\n"
      "OSE Endpoint:      " +
      base +
      "/ose/g-one\n"
      "Services:\n"
      "  s3 -> [" +
      base + "/s3/g-one]\n";
  RunCases({
      {"text",
       {"instance", "get", "g-one"},
       0,
       text,
       "",
       {kServiceInfos, "eas GET " + Path("g-one")}},
      {"a second name is ignored",
       {"instance", "get", "g-one", "other"},
       0,
       text,
       "",
       {kServiceInfos, "eas GET " + Path("g-one")}},
      {"only the exact value json selects JSON",
       {"instance", "get", "g-one", "-o", "JSON"},
       0,
       text,
       "",
       {kServiceInfos, "eas GET " + Path("g-one")}},
      {"yaml is text too",
       {"instance", "get", "g-one", "--output=yaml"},
       0,
       text,
       "",
       {kServiceInfos, "eas GET " + Path("g-one")}},
  });

  nlohmann::json raw = Raw("g-one");
  const nlohmann::json& meta = raw["metadata"];
  const std::string json =
      "{\n"
      "  \"metadata\": {\n"
      "    \"name\": \"g-one\",\n"
      "    \"uid\": \"" +
      meta["uid"].get<std::string>() +
      "\",\n"
      "    \"resourceVersion\": \"" +
      meta["resourceVersion"].get<std::string>() +
      "\",\n"
      "    \"generation\": 1,\n"
      "    \"creationTimestamp\": \"" +
      meta["creationTimestamp"].get<std::string>() +
      "\"\n"
      "  },\n"
      "  \"spec\": {\n"
      "    \"regionName\": \"region-1\",\n"
      "    \"vpcName\": \"vpc-1\",\n"
      "    \"capacity\": \"100Gi\",\n"
      "    \"enableTLS\": true,\n"
      "    \"cert\": " +
      nlohmann::json(emu_->ose_cert_pem()).dump() +
      ",\n"
      "    \"key\": \"(redacted)\",\n"  // the private key is never shown
      "    \"performanceClass\": \"Standard\"\n"
      "  },\n"
      "  \"status\": {\n"
      "    \"conditions\": [\n"
      "      {\n"
      "        \"type\": \"Ready\",\n"
      "        \"status\": \"True\",\n"
      "        \"reason\": \"Provisioned\",\n"
      "        \"message\": \"instance is ready\"\n"
      "      }\n"
      "    ],\n"
      "    \"certStatus\": \"Valid\",\n"
      "    \"services\": {\n"
      "      \"s3\": [\n"
      "        \"" +
      base +
      "/s3/g-one\"\n"
      "      ]\n"
      "    },\n"
      "    \"oseEndpoint\": \"" +
      base +
      "/ose/g-one\"\n"
      "  }\n"
      "}\n";
  RunCases({{"json: no kind or apiVersion",
             {"instance", "get", "-o", "json", "g-one"},
             0,
             json,
             "",
             {kServiceInfos, "eas GET " + Path("g-one")}}});
}

TEST_F(InstanceE2ETest, GetDryRunAndErrors) {
  RunCases({
      {"dry run for a name that does not exist, without kubeconfig",
       {"instance", "get", "g-none", "--dry-run"},
       0,
       "dry-run: get objectstore \"g-none\"\n",
       "",
       {},
       "",
       true},
      {"no name: reported by the command after the version check",
       {"instance", "get"},
       1,
       "",
       ErrorText("instance name is required", kGetUsage),
       {kServiceInfos}},
      {"no name on a dry run",
       {"instance", "get", "--dry-run"},
       1,
       "",
       ErrorText("instance name is required", kGetUsage),
       {},
       "",
       true},
      {"no kubeconfig",
       {"instance", "get", "g-none"},
       1,
       "",
       ErrorText(kNoKubeconfig, kGetUsage),
       {},
       "",
       true},
      {"not found: the prefix appears twice",
       {"instance", "get", "g-none"},
       1,
       "",
       ErrorText("failed to get objectstore \"g-none\": failed to get objectstore \"g-none\": "
                 "objectstores.kesa.zorvik.com \"g-none\" not found",
                 kGetUsage),
       {kServiceInfos, "eas GET " + Path("g-none")}},
  });
}

// ---- list: emulators of their own, so the instance set is known ----

std::string SeededItem(const nlohmann::json& raw, const std::string& ose_base) {
  const nlohmann::json& meta = raw["metadata"];
  const std::string name = meta["name"].get<std::string>();
  return "  {\n"
         "    \"kind\": \"ObjectStore\",\n"
         "    \"apiVersion\": \"kesa.zorvik.com/v1alpha1\",\n"
         "    \"metadata\": {\n"
         "      \"name\": \"" +
         name +
         "\",\n"
         "      \"uid\": \"" +
         meta["uid"].get<std::string>() +
         "\",\n"
         "      \"resourceVersion\": \"" +
         meta["resourceVersion"].get<std::string>() +
         "\",\n"
         "      \"generation\": 1,\n"
         "      \"creationTimestamp\": \"" +
         meta["creationTimestamp"].get<std::string>() +
         "\"\n"
         "    },\n"
         "    \"spec\": {\n"
         "      \"regionName\": \"region-1\",\n"
         "      \"vpcName\": \"vpc-1\",\n"
         "      \"capacity\": \"100Gi\",\n"
         "      \"enableTLS\": false,\n"
         "      \"performanceClass\": \"Standard\"\n"
         "    },\n"
         "    \"status\": {\n"
         "      \"conditions\": [\n"
         "        {\n"
         "          \"type\": \"Ready\",\n"
         "          \"status\": \"True\",\n"
         "          \"reason\": \"Provisioned\",\n"
         "          \"message\": \"instance is ready\"\n"
         "        }\n"
         "      ],\n"
         "      \"certStatus\": \"Valid\",\n"
         "      \"services\": {\n"
         "        \"s3\": [\n"
         "          \"" +
         ose_base + "/s3/" + name +
         "\"\n"
         "        ]\n"
         "      },\n"
         "      \"oseEndpoint\": \"" +
         ose_base + "/ose/" + name +
         "\"\n"
         "    }\n"
         "  }";
}

struct ListCase {
  std::string what;
  std::vector<std::string> args;
  int exit_code;
  std::string out;
  std::string err;
  std::vector<std::string> requests;
};

void RunListCases(Emulator& emu, const std::vector<ListCase>& cases) {
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what + ": objectstore " + Join(c.args));
    ASSERT_EQ(emu.ClearRequests(), "");
    testsupport::ProcessResult got = RunCli(c.args, emu.home());
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.exit_code, c.exit_code);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(RequestLines(emu.Requests()), c.requests);
  }
}

TEST(InstanceListE2ETest, TableAndJsonInTheServersOrder) {
  EmulatorOptions options;
  options.seed = 2;
  Emulator emu(options);
  ASSERT_TRUE(emu.ok()) << emu.error();
  // A third instance with its own region, capacity and class, and a name
  // longer than every other cell of its column.
  std::string body =
      "{\"metadata\":{\"name\":\"zz-a-much-longer-instance-name\"},\"spec\":{\"regionName\":"
      "\"eu-west\",\"vpcName\":\"v\",\"capacity\":\"1536Mi\",\"performanceClass\":\"Large\","
      "\"cert\":\"C\"}}";
  ASSERT_EQ(emu.Eas("POST", kObjectStores, body).status, 201);
  const std::string list_requests = "eas GET " + kObjectStores;
  RunListCases(emu, {{"table",
                      {"instance", "list", "extra", "words"},
                      0,
                      "NAME                             REGION     VPC     CAPACITY   CLASS      "
                      "STATUS\n"
                      "store-00001                      region-1   vpc-1   100Gi      Standard   "
                      "Ready\n"
                      "store-00002                      region-1   vpc-1   100Gi      Standard   "
                      "Ready\n"
                      "zz-a-much-longer-instance-name   eu-west    v       1536Mi     Large      "
                      "Ready\n",
                      "",
                      {kServiceInfos, list_requests}}});

  testsupport::HttpReply raw_list = emu.Eas("GET", kObjectStores);
  nlohmann::json items = nlohmann::json::parse(raw_list.body)["items"];
  ASSERT_EQ(items.size(), 3u);
  const std::string ose_base = "https://" + emu.host() + ":" + std::to_string(emu.ose_port());
  const nlohmann::json& third = items[2]["metadata"];
  const std::string json = "[\n" + SeededItem(items[0], ose_base) + ",\n" +
                           SeededItem(items[1], ose_base) +
                           ",\n"
                           "  {\n"
                           "    \"kind\": \"ObjectStore\",\n"
                           "    \"apiVersion\": \"kesa.zorvik.com/v1alpha1\",\n"
                           "    \"metadata\": {\n"
                           "      \"name\": \"zz-a-much-longer-instance-name\",\n"
                           "      \"uid\": \"" +
                           third["uid"].get<std::string>() +
                           "\",\n"
                           "      \"resourceVersion\": \"" +
                           third["resourceVersion"].get<std::string>() +
                           "\",\n"
                           "      \"generation\": 1,\n"
                           "      \"creationTimestamp\": \"" +
                           third["creationTimestamp"].get<std::string>() +
                           "\"\n"
                           "    },\n"
                           "    \"spec\": {\n"
                           "      \"regionName\": \"eu-west\",\n"
                           "      \"vpcName\": \"v\",\n"
                           "      \"capacity\": \"1536Mi\",\n"
                           "      \"enableTLS\": false,\n"
                           "      \"cert\": \"C\",\n"
                           "      \"performanceClass\": \"Large\"\n"
                           "    },\n"
                           "    \"status\": {\n"
                           "      \"conditions\": [\n"
                           "        {\n"
                           "          \"type\": \"Ready\",\n"
                           "          \"status\": \"True\",\n"
                           "          \"reason\": \"Provisioned\",\n"
                           "          \"message\": \"instance is ready\"\n"
                           "        }\n"
                           "      ],\n"
                           "      \"certStatus\": \"Valid\",\n"
                           "      \"services\": {\n"
                           "        \"s3\": [\n"
                           "          \"" +
                           ose_base +
                           "/s3/zz-a-much-longer-instance-name\"\n"
                           "        ]\n"
                           "      },\n"
                           "      \"oseEndpoint\": \"" +
                           ose_base +
                           "/ose/zz-a-much-longer-instance-name\"\n"
                           "    }\n"
                           "  }\n"
                           "]\n";
  RunListCases(emu, {{"json: the items, each with its kind and apiVersion",
                      {"instance", "list", "-o", "json"},
                      0,
                      json,
                      "",
                      {kServiceInfos, list_requests}}});
}

TEST(InstanceListE2ETest, EmptyListsNullItemsDryRunAndErrors) {
  Emulator emu;
  ASSERT_TRUE(emu.ok()) << emu.error();
  const std::string list_requests = "eas GET " + kObjectStores;
  RunListCases(emu, {
                        {"no instances: text",
                         {"instance", "list"},
                         0,
                         "No objectstore instances found.\n",
                         "",
                         {kServiceInfos, list_requests}},
                        {"no instances: json",
                         {"instance", "list", "-o", "json"},
                         0,
                         "[]\n",
                         "",
                         {kServiceInfos, list_requests}},
                        {"dry run",
                         {"instance", "list", "--dry-run", "-o", "json"},
                         0,
                         "dry-run: list objectstores\n",
                         "",
                         {}},
                    });

  // A reply without an items array.
  ASSERT_EQ(emu.AddFault({{"server", "eas"},
                          {"method", "GET"},
                          {"path_prefix", kObjectStores},
                          {"status", 200},
                          {"count", 2},
                          {"content_type", "application/json"},
                          {"body",
                           "{\"kind\":\"ObjectStoreList\",\"apiVersion\":"
                           "\"kesa.zorvik.com/v1alpha1\",\"metadata\":{}}"}}),
            "");
  RunListCases(emu, {
                        {"no items array: json null",
                         {"instance", "list", "-o", "json"},
                         0,
                         "null\n",
                         "",
                         {kServiceInfos, list_requests}},
                        {"no items array: text",
                         {"instance", "list"},
                         0,
                         "No objectstore instances found.\n",
                         "",
                         {kServiceInfos, list_requests}},
                    });

  ASSERT_EQ(emu.AddFault({{"server", "eas"},
                          {"method", "GET"},
                          {"path_prefix", kObjectStores},
                          {"status", 403},
                          {"content_type", "application/json"},
                          {"body",
                           "{\"kind\":\"Status\",\"apiVersion\":\"v1\",\"metadata\":{},"
                           "\"status\":\"Failure\",\"message\":\"objectstores is "
                           "forbidden\",\"reason\":\"Forbidden\",\"code\":403}"}}),
            "");
  RunListCases(emu, {{"server refusal: the prefix appears twice",
                      {"instance", "list"},
                      1,
                      "",
                      ErrorText("failed to list objectstores: failed to list objectstores: "
                                "objectstores is forbidden",
                                kListUsage),
                      {kServiceInfos, list_requests}}});

  TempDir empty_home;
  testsupport::ProcessResult no_config = RunCli({"instance", "list"}, empty_home.path());
  EXPECT_EQ(no_config.exit_code, 1);
  EXPECT_EQ(no_config.out, "");
  EXPECT_EQ(no_config.err, ErrorText(kNoKubeconfig, kListUsage));
}

// ---- delete ----

TEST_F(InstanceE2ETest, DeleteConfirmsAndDeletes) {
  const std::string prompt_d1 =
      "Are you sure you want to delete objectstore \"d-one\"? This cannot be undone.\n"
      "Type the instance name to confirm: ";
  CreateDirect("d-one");
  CreateDirect("d-two");
  RunCases({
      {"wrong case: cancelled",
       {"instance", "delete", "d-one"},
       1,
       prompt_d1,
       ErrorText("confirmation did not match — delete cancelled", kDeleteUsage),
       {kServiceInfos},
       "D-ONE\n"},
      {"typo: cancelled",
       {"instance", "delete", "d-one"},
       1,
       prompt_d1,
       ErrorText("confirmation did not match — delete cancelled", kDeleteUsage),
       {kServiceInfos},
       "d-on\n"},
      {"empty line",
       {"instance", "delete", "d-one"},
       1,
       prompt_d1,
       ErrorText("failed to read confirmation: unexpected newline", kDeleteUsage),
       {kServiceInfos},
       "\n"},
      {"closed input",
       {"instance", "delete", "d-one"},
       1,
       prompt_d1,
       ErrorText("failed to read confirmation: EOF", kDeleteUsage),
       {kServiceInfos},
       ""},
      {"two words",
       {"instance", "delete", "d-one"},
       1,
       prompt_d1,
       ErrorText("failed to read confirmation: expected newline", kDeleteUsage),
       {kServiceInfos},
       "d-one please\n"},
      {"name with blanks around it: deleted",
       {"instance", "delete", "d-one"},
       0,
       prompt_d1 + "ObjectStore \"d-one\" deleted.\n",
       "",
       {kServiceInfos, "eas DELETE " + Path("d-one")},
       "  d-one \t\n"},
      {"force: no prompt",
       {"instance", "delete", "--force", "d-two"},
       0,
       "ObjectStore \"d-two\" deleted.\n",
       "",
       {kServiceInfos, "eas DELETE " + Path("d-two")}},
      {"gone: the prefix appears twice",
       {"instance", "delete", "d-two", "--force"},
       1,
       "",
       ErrorText("failed to delete objectstore \"d-two\": failed to delete objectstore "
                 "\"d-two\": objectstores.kesa.zorvik.com \"d-two\" not found",
                 kDeleteUsage),
       {kServiceInfos, "eas DELETE " + Path("d-two")}},
  });
  EXPECT_EQ(emu_->Eas("GET", Path("d-one")).status, 404);
}

TEST_F(InstanceE2ETest, DeleteDryRunAndArguments) {
  RunCases({
      {"dry run: no prompt, no kubeconfig, no request",
       {"instance", "delete", "d-dry", "--dry-run"},
       0,
       "dry-run: delete objectstore \"d-dry\"\n",
       "",
       {},
       "",
       true},
      {"dry run wins over force",
       {"instance", "delete", "--force", "--dry-run", "d-dry"},
       0,
       "dry-run: delete objectstore \"d-dry\"\n",
       "",
       {}},
      {"no argument: before the version check",
       {"instance", "delete", "--force"},
       1,
       "",
       ErrorText("accepts 1 arg(s), received 0", kDeleteUsage),
       {}},
      {"two arguments",
       {"instance", "delete", "a", "b"},
       1,
       "",
       ErrorText("accepts 1 arg(s), received 2", kDeleteUsage),
       {}},
      {"no kubeconfig after a confirmed prompt",
       {"instance", "delete", "d-dry"},
       1,
       "Are you sure you want to delete objectstore \"d-dry\"? This cannot be undone.\n"
       "Type the instance name to confirm: ",
       ErrorText(kNoKubeconfig, kDeleteUsage),
       {},
       "d-dry\n",
       true},
  });
}

// ---- upgrade ----

TEST_F(InstanceE2ETest, UpgradeChecksThenRefuses) {
  CreateDirect("u-one");
  RunCases({
      {"existing instance: the fixed refusal",
       {"instance", "upgrade", "u-one"},
       1,
       "",
       ErrorText("upgrade is not yet implemented — pending EAS API definition", kUpgradeUsage),
       {kServiceInfos, "eas GET " + Path("u-one")}},
      {"missing instance",
       {"instance", "upgrade", "u-none"},
       1,
       "",
       ErrorText("objectstore \"u-none\" not found: failed to get objectstore \"u-none\": "
                 "objectstores.kesa.zorvik.com \"u-none\" not found",
                 kUpgradeUsage),
       {kServiceInfos, "eas GET " + Path("u-none")}},
      {"dry run",
       {"instance", "upgrade", "u-none", "--dry-run"},
       0,
       "dry-run: upgrade objectstore \"u-none\"\n",
       "",
       {},
       "",
       true},
      {"no argument",
       {"instance", "upgrade"},
       1,
       "",
       ErrorText("accepts 1 arg(s), received 0", kUpgradeUsage),
       {}},
      {"two arguments",
       {"instance", "upgrade", "a", "b"},
       1,
       "",
       ErrorText("accepts 1 arg(s), received 2", kUpgradeUsage),
       {}},
      {"no kubeconfig: the client's error, not the not-found wording",
       {"instance", "upgrade", "u-one"},
       1,
       "",
       ErrorText(kNoKubeconfig, kUpgradeUsage),
       {},
       "",
       true},
  });
  // A server error other than "not found" gets the same wording.
  ASSERT_EQ(emu_->AddFault({{"server", "eas"},
                            {"method", "GET"},
                            {"path_prefix", Path("u-one")},
                            {"status", 500},
                            {"content_type", "application/json"},
                            {"body",
                             "{\"kind\":\"Status\",\"apiVersion\":\"v1\",\"metadata\":{},"
                             "\"status\":\"Failure\",\"message\":\"etcd unavailable\","
                             "\"reason\":\"InternalError\",\"code\":500}"},
                            {"count", -1}}),
            "");
  testsupport::ProcessResult got = RunCli({"instance", "upgrade", "u-one"}, emu_->home());
  EXPECT_EQ(got.exit_code, 1);
  EXPECT_EQ(got.err, ErrorText("objectstore \"u-one\" not found: failed to get objectstore "
                               "\"u-one\": etcd unavailable",
                               kUpgradeUsage));
}

// ---- the compatibility gate, end to end ----

TEST_F(InstanceE2ETest, ServerVersionGate) {
  CreateDirect("gate-probe");
  const std::string runs =
      ErrorText("upgrade is not yet implemented — pending EAS API definition", kUpgradeUsage);
  const std::vector<std::string> ran = {kServiceInfos, "eas GET " + Path("gate-probe")};
  auto older = [](const std::string& v) {
    return ErrorText("WARNING: The ORNA server version (" + v +
                         ") is older than the minimum supported version (v9.1.1).\n"
                         "Please upgrade your ORNA server or downgrade your orn-objectstore "
                         "plugin.",
                     kUpgradeUsage);
  };
  auto newer = [](const std::string& v) {
    return ErrorText("WARNING: The ORNA server version (" + v +
                         ") is newer than the maximum supported version (v9.2.0).\n"
                         "Please upgrade your orn-objectstore plugin.",
                     kUpgradeUsage);
  };
  struct Row {
    nlohmann::json config;  // for the emulator's serviceinfos reply
    std::string err;
    std::vector<std::string> requests;
  };
  auto body = [](const std::string& text) { return nlohmann::json{{"body", text}}; };
  const std::vector<Row> rows = {
      {{{"version", "v9.1.1"}}, runs, ran},
      {{{"version", "v9.2.0"}}, runs, ran},
      {{{"version", "v9.1.0"}}, older("v9.1.0"), {kServiceInfos}},
      {{{"version", "9.0.0"}}, older("9.0.0"), {kServiceInfos}},
      {{{"version", "v9.1.1-rc.1"}}, older("v9.1.1-rc.1"), {kServiceInfos}},
      {{{"version", "v9.2.1"}}, newer("v9.2.1"), {kServiceInfos}},
      {{{"version", "v10.0.0"}}, newer("v10.0.0"), {kServiceInfos}},
      {{{"version", "9.1.5"}}, runs, ran},
      {{{"version", "v9.2"}}, runs, ran},
      {{{"version", "v9.2.0+build.7"}}, runs, ran},
      {{{"version", "v9.2.0-rc.1"}}, runs, ran},
      {{{"version", "latest"}}, runs, ran},
      {{{"version", "9.1.1.4"}}, runs, ran},
      {{{"version", nullptr}}, runs, ran},
      {body("{\"kind\":\"ServiceInfoList\",\"items\":[{\"spec\":{\"version\":9}}]}"), runs, ran},
      {body("{\"kind\":\"ServiceInfoList\",\"items\":[{\"spec\":{\"version\":\"\"}}]}"), runs, ran},
      {body("{\"items\":[{\"spec\":{\"version\":\"v1.0.0\"}}]}"), runs, ran},
      {body("{\"kind\":\"ServiceInfoList\",\"items\":[]}"), runs, ran},
      {body("{\"kind\":\"ServiceInfoList\",\"items\":[{\"spec\":{\"version\":\"v9.1.1\"}},"
            "{\"spec\":{\"version\":\"v1.0.0\"}}]}"),
       runs, ran},
      {body("{\"kind\":\"ServiceInfoList\",\"items\":[{\"spec\":{\"version\":\"v8.0.0\"}},"
            "{\"spec\":{\"version\":\"v9.1.1\"}}]}"),
       older("v8.0.0"),
       {kServiceInfos}},
      {body("not json"), runs, ran},
      {{{"status", 404}}, runs, ran},
      {{{"status", 403}}, runs, ran},
      {{{"status", 500}}, runs, ran},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.config.dump());
    ASSERT_EQ(emu_->SetServerVersion(row.config), "");
    ASSERT_EQ(emu_->ClearRequests(), "");
    testsupport::ProcessResult got = RunCli({"instance", "upgrade", "gate-probe"}, emu_->home());
    EXPECT_EQ(got.exit_code, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, row.err);
    EXPECT_EQ(RequestLines(emu_->Requests()), row.requests);
  }

  // A refused version costs nothing on a dry run, and the gate stands before
  // every other command of the group.
  ASSERT_EQ(emu_->SetServerVersion({{"version", "v9.0.0"}}), "");
  RunCases({
      {"dry run skips the gate",
       {"instance", "upgrade", "gate-probe", "--dry-run"},
       0,
       "dry-run: upgrade objectstore \"gate-probe\"\n",
       "",
       {}},
      {"list refused",
       {"instance", "list"},
       1,
       "",
       ErrorText("WARNING: The ORNA server version (v9.0.0) is older than the minimum supported "
                 "version (v9.1.1).\nPlease upgrade your ORNA server or downgrade your "
                 "orn-objectstore plugin.",
                 kListUsage),
       {kServiceInfos}},
      {"argument errors come first",
       {"instance", "delete"},
       1,
       "",
       ErrorText("accepts 1 arg(s), received 0", kDeleteUsage),
       {}},
  });
}

}  // namespace
}  // namespace instance_e2e
