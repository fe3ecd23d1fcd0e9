// The emulator's own behaviour, checked over HTTPS and through kubectl, plus
// the certificate and child-process helpers the other tests rely on.
#include "support/emulator.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "emulator/certs.h"
#include "support/process.h"

namespace {

using nlohmann::json;
using testsupport::Emulator;
using testsupport::EmulatorOptions;
using testsupport::HttpReply;
using testsupport::ProcessEnv;
using testsupport::RunProcess;

const std::string kObjects = "/apis/kesa.zorvik.com/v1alpha1/objectstores";
const std::string kCloudMedia = "application/json;version=40.0";

std::string StoreBody(const std::string& name) {
  return json{{"apiVersion", "kesa.zorvik.com/v1alpha1"},
              {"kind", "ObjectStore"},
              {"metadata", {{"name", name}}},
              {"spec",
               {{"regionName", "region-1"},
                {"vpcName", "vpc-blue"},
                {"capacity", "100Gi"},
                {"enableTLS", false},
                {"performanceClass", "Standard"}}},
              {"status", json::object()}}
      .dump();
}

#define ASSERT_STARTED(emu) ASSERT_TRUE((emu).ok()) << (emu).error()

bool HaveKubectl() { return RunProcess({"kubectl", "version", "--client"}).exit_code == 0; }

// ---- certificates ----

struct X509Deleter {
  void operator()(X509* p) const { X509_free(p); }
};

std::unique_ptr<X509, X509Deleter> ParsePem(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return std::unique_ptr<X509, X509Deleter>(cert);
}

// Verifies `leaf` against `root` for TLS server or client use; "" when valid.
std::string Verify(const std::string& root, const std::string& leaf, int purpose,
                   const std::string& ip) {
  auto root_cert = ParsePem(root);
  auto leaf_cert = ParsePem(leaf);
  if (!root_cert || !leaf_cert) return "unparsable";
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, root_cert.get());
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, store, leaf_cert.get(), nullptr);
  X509_STORE_CTX_set_purpose(ctx, purpose);
  if (!ip.empty()) X509_VERIFY_PARAM_set1_ip_asc(X509_STORE_CTX_get0_param(ctx), ip.c_str());
  std::string result;
  if (X509_verify_cert(ctx) != 1) {
    result = X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx));
  }
  X509_STORE_CTX_free(ctx);
  X509_STORE_free(store);
  return result;
}

// A second emulator on an address and port one already serves refuses to
// start, and says why: sharing the port, the two would take turns
// answering, each with certificates the other's clients do not trust.
TEST(EmulatorStartTest, SecondEmulatorOnTheSamePortRefusesToStart) {
  Emulator first;
  ASSERT_STARTED(first);
  struct Case {
    std::string name;
    int port, cloud_port;  // 0: any free one
    int taken;
  };
  for (const Case& c : {Case{"EAS port", first.port(), 0, first.port()},
                        Case{"cloud API port", 0, first.cloud_port(), first.cloud_port()}}) {
    SCOPED_TRACE(c.name);
    testsupport::ProcessResult second =
        RunProcess({OBJECTSTORE_EMULATOR, "--host", first.host(), "--port", std::to_string(c.port),
                    "--ose-port", "0", "--cloud-port", std::to_string(c.cloud_port), "--kubeconfig",
                    "/dev/null"},
                   {}, "", std::chrono::seconds(30));
    EXPECT_FALSE(second.timed_out);
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_EQ(second.err, "objectstore-emulator: cannot listen on " + first.host() + ":" +
                              std::to_string(c.taken) +
                              ": the address is in use, perhaps by another emulator; give each "
                              "emulator an address of its own with --host (any 127.x.y.z)\n");
  }
  // The first still answers.
  EXPECT_EQ(first.Eas("GET", kObjects).status, 200);
}

TEST(CertsTest, IssuedCertificatesVerify) {
  auto ca = certs::CreateCA("test-ca");
  ASSERT_TRUE(ca.ok()) << ca.error;
  auto server = certs::IssueServerCert(*ca, "server", {"127.9.8.7"}, {"localhost"});
  ASSERT_TRUE(server.ok()) << server.error;
  auto client = certs::IssueClientCert(*ca, "alice", {"team-a", "team-b"});
  ASSERT_TRUE(client.ok()) << client.error;
  auto self = certs::SelfSignedServerCert("adapter", {"127.9.8.7"}, {});
  ASSERT_TRUE(self.ok()) << self.error;

  struct Case {
    const char* what;
    std::string root, leaf;
    int purpose;
    std::string ip;
    std::string want;
  } cases[] = {
      {"server for its IP", ca->cert_pem, server->cert_pem, X509_PURPOSE_SSL_SERVER, "127.9.8.7",
       ""},
      {"server for another IP", ca->cert_pem, server->cert_pem, X509_PURPOSE_SSL_SERVER,
       "127.9.8.8", "IP address mismatch"},
      {"client cert as client", ca->cert_pem, client->cert_pem, X509_PURPOSE_SSL_CLIENT, "", ""},
      {"client cert as server", ca->cert_pem, client->cert_pem, X509_PURPOSE_SSL_SERVER, "",
       "unsuitable certificate purpose"},
      {"self-signed as its own root", self->cert_pem, self->cert_pem, X509_PURPOSE_SSL_SERVER,
       "127.9.8.7", ""},
      {"server against the wrong root", self->cert_pem, server->cert_pem, X509_PURPOSE_SSL_SERVER,
       "", "unable to get local issuer certificate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Verify(c.root, c.leaf, c.purpose, c.ip), c.want);
  }

  auto cert = ParsePem(client->cert_pem);
  char subject[256];
  X509_NAME_oneline(X509_get_subject_name(cert.get()), subject, sizeof subject);
  EXPECT_STREQ(subject, "/O=team-a/O=team-b/CN=alice");
  EXPECT_EQ(client->key_pem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
}

TEST(CertsTest, BadInputIsAnError) {
  auto bad_ip = certs::SelfSignedServerCert("x", {"not-an-ip"}, {});
  EXPECT_FALSE(bad_ip.ok());
  EXPECT_EQ(bad_ip.error.rfind("failed to add subject alternative names: ", 0), 0u) << bad_ip.error;
  auto bad_ca = certs::IssueServerCert(certs::CertKey{"garbage", "garbage"}, "x", {}, {});
  EXPECT_FALSE(bad_ca.ok());
  EXPECT_EQ(bad_ca.error.rfind("failed to parse issuer certificate", 0), 0u) << bad_ca.error;
}

// ---- child processes ----

TEST(ProcessTest, CapturesOutputsExitAndInput) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::string input;
    int exit_code;
    std::string out, err;
  } cases[] = {
      {"exit status and both streams",
       {"sh", "-c", "echo out; echo err >&2; exit 3"},
       "",
       3,
       "out\n",
       "err\n"},
      {"standard input is passed and closed",
       {"sh", "-c", "cat; echo done"},
       "a\nb",
       0,
       "a\nbdone\n",
       ""},
      {"input ignored by the child", {"true"}, std::string(1 << 20, 'x'), 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RunProcess(c.argv, {}, c.input);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(ProcessTest, LargeOutputOnBothStreamsDoesNotDeadlock) {
  auto r = RunProcess({"sh", "-c", "head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2"}, {},
                      "", std::chrono::seconds(30));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out.size(), 3000000u);
  EXPECT_EQ(r.err.size(), 2000000u);
}

// Real time: the bound only tells "killed at the time-out" from "waited for
// the 30 s child", with room for a loaded machine.
TEST(ProcessTest, TimeoutKillsTheChild) {
  auto start = std::chrono::steady_clock::now();
  auto r = RunProcess({"sleep", "30"}, {}, "", std::chrono::milliseconds(200));
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ProcessTest, EnvironmentFullSetAndUnset) {
  ProcessEnv env;
  env.full = std::map<std::string, std::string>{{"A", "1"}, {"B", "2"}};
  env.set = {{"C", "3"}, {"A", "one"}};
  env.unset = {"B"};
  auto r = RunProcess({"/usr/bin/env"}, env);
  EXPECT_EQ(r.out, "A=one\nC=3\n");

  ProcessEnv inherit;
  inherit.set = {{"OBJECTSTORE_PROCESS_TEST", "x y"}};
  inherit.unset = {"HOME"};
  auto r2 = RunProcess({"sh", "-c", "echo \"$OBJECTSTORE_PROCESS_TEST|${HOME-unset}\""}, inherit);
  EXPECT_EQ(r2.out, "x y|unset\n");
}

TEST(ProcessTest, MissingProgramIsReported) {
  auto r = RunProcess({"/nonexistent/program"});
  EXPECT_EQ(r.error, "cannot run /nonexistent/program: No such file or directory");
}

// ---- the extension API server ----

TEST(EmulatorTest, StatusObjectsOfRefusals) {
  Emulator emu;
  ASSERT_STARTED(emu);
  ASSERT_EQ(emu.Eas("POST", kObjects, StoreBody("dup")).status, 201);

  struct Case {
    const char* what;
    std::string method, path, body;
    std::optional<std::string> token;
    int status;
    std::string reply;
  } cases[] = {
      {"missing object", "GET", kObjects + "/nope", "", std::nullopt, 404,
       R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure","message":"objectstores.kesa.zorvik.com \"nope\" not found","reason":"NotFound","details":{"name":"nope","group":"kesa.zorvik.com","kind":"objectstores"},"code":404})"},
      {"duplicate create", "POST", kObjects, StoreBody("dup"), std::nullopt, 409,
       R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure","message":"objectstores.kesa.zorvik.com \"dup\" already exists","reason":"AlreadyExists","details":{"name":"dup","group":"kesa.zorvik.com","kind":"objectstores"},"code":409})"},
      {"create without a name", "POST", kObjects, R"({"kind":"ObjectStore","spec":{}})",
       std::nullopt, 422,
       R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure","message":"ObjectStore.kesa.zorvik.com \"\" is invalid: metadata.name: Required value: name or generateName is required","reason":"Invalid","details":{"group":"kesa.zorvik.com","kind":"ObjectStore","causes":[{"reason":"FieldValueRequired","message":"Required value: name or generateName is required","field":"metadata.name"}]},"code":422})"},
      {"create of another kind", "POST", kObjects,
       R"({"kind":"Pod","apiVersion":"kesa.zorvik.com/v1alpha1","metadata":{"name":"p"}})",
       std::nullopt, 400,
       R"j({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure","message":"the kind in the data (\"Pod\") does not match the expected kind (ObjectStore)","reason":"BadRequest","code":400})j"},
      {"delete of a missing object", "DELETE", kObjects + "/gone", "", std::nullopt, 404,
       R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure","message":"objectstores.kesa.zorvik.com \"gone\" not found","reason":"NotFound","details":{"name":"gone","group":"kesa.zorvik.com","kind":"objectstores"},"code":404})"},
      {"no token", "GET", kObjects, "", std::string(), 401,
       R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure","message":"Unauthorized","reason":"Unauthorized","code":401})"},
      {"wrong token", "GET", "/apis", "", std::string("other"), 401,
       R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure","message":"Unauthorized","reason":"Unauthorized","code":401})"},
      {"unknown path", "GET", "/apis/other.group/v1/things", "", std::nullopt, 404,
       R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure","message":"the server could not find the requested resource","reason":"NotFound","code":404})"},
      {"update is not offered", "PUT", kObjects + "/dup", StoreBody("dup"), std::nullopt, 405,
       R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure","message":"the server does not allow this method on the requested resource","reason":"MethodNotAllowed","code":405})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpReply r = emu.Eas(c.method, c.path, c.body, {}, c.token);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.reply);
    EXPECT_EQ(r.content_type, "application/json");
  }
}

TEST(EmulatorTest, CreateGetListDelete) {
  Emulator emu;
  ASSERT_STARTED(emu);
  HttpReply created = emu.Eas("POST", kObjects, StoreBody("b-store"));
  ASSERT_EQ(created.status, 201) << created.body;
  json obj = json::parse(created.body);
  EXPECT_EQ(obj["kind"], "ObjectStore");
  EXPECT_EQ(obj["apiVersion"], "kesa.zorvik.com/v1alpha1");
  EXPECT_EQ(obj["metadata"]["name"], "b-store");
  EXPECT_EQ(obj["metadata"]["uid"].get<std::string>().size(), 36u);
  EXPECT_EQ(obj["metadata"]["creationTimestamp"].get<std::string>().size(), 20u);
  EXPECT_EQ(obj["spec"]["cert"], emu.ose_cert_pem());
  EXPECT_EQ(
      obj["status"].dump(),
      R"({"certStatus":"Pending","conditions":[{"message":"instance is being provisioned","reason":"Provisioning","status":"False","type":"Ready"}]})");
  ASSERT_EQ(emu.Eas("POST", kObjects, StoreBody("a-store")).status, 201);

  std::string ose = "https://" + emu.host() + ":" + std::to_string(emu.ose_port());
  json got = json::parse(emu.Eas("GET", kObjects + "/b-store").body);
  EXPECT_EQ(
      got["status"].dump(),
      R"({"certStatus":"Valid","conditions":[{"message":"instance is ready","reason":"Provisioned","status":"True","type":"Ready"}],"oseEndpoint":")" +
          ose + R"(/ose/b-store","services":{"s3":[")" + ose + R"(/s3/b-store"]}})");
  EXPECT_GT(std::stoll(got["metadata"]["resourceVersion"].get<std::string>()),
            std::stoll(obj["metadata"]["resourceVersion"].get<std::string>()));

  HttpReply list = emu.Eas("GET", kObjects);
  ASSERT_EQ(list.status, 200);
  json l = json::parse(list.body);
  EXPECT_EQ(l["kind"], "ObjectStoreList");
  EXPECT_EQ(l["apiVersion"], "kesa.zorvik.com/v1alpha1");
  EXPECT_TRUE(l["metadata"]["resourceVersion"].is_string());
  ASSERT_EQ(l["items"].size(), 2u);
  EXPECT_EQ(l["items"][0]["metadata"]["name"], "a-store");
  EXPECT_EQ(l["items"][1], got);

  HttpReply deleted =
      emu.Eas("DELETE", kObjects + "/b-store",
              R"({"kind":"DeleteOptions","apiVersion":"kesa.zorvik.com/v1alpha1"})");
  EXPECT_EQ(deleted.status, 200);
  EXPECT_EQ(
      deleted.body,
      R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Success","details":{"name":"b-store","group":"kesa.zorvik.com","kind":"objectstores","uid":")" +
          obj["metadata"]["uid"].get<std::string>() + R"("}})");
  EXPECT_EQ(emu.Eas("GET", kObjects + "/b-store").status, 404);
  EXPECT_EQ(json::parse(emu.Eas("GET", kObjects).body)["items"].size(), 1u);
}

TEST(EmulatorTest, ListPagesWithLimitAndContinue) {
  EmulatorOptions options;
  options.seed = 5;
  Emulator emu(options);
  ASSERT_STARTED(emu);
  std::vector<std::string> names;
  std::string cont;
  int pages = 0;
  do {
    HttpReply r = emu.Eas("GET", kObjects + "?limit=2" + (cont.empty() ? "" : "&continue=" + cont));
    ASSERT_EQ(r.status, 200) << r.body;
    json page = json::parse(r.body);
    for (const auto& item : page["items"]) names.push_back(item["metadata"]["name"]);
    cont = page["metadata"].value("continue", "");
    ++pages;
  } while (!cont.empty() && pages < 10);
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(names, (std::vector<std::string>{"store-00001", "store-00002", "store-00003",
                                             "store-00004", "store-00005"}));
  HttpReply one = emu.Eas("GET", kObjects + "/store-00003");
  json seeded = json::parse(one.body);
  EXPECT_EQ(seeded["status"]["conditions"][0]["status"], "True");
  // Seeded objects are written as text; it must be the server's usual form.
  EXPECT_EQ(one.body, seeded.dump());
  HttpReply patched = emu.Eas("PATCH", kObjects + "/store-00003", R"({"spec":{"vpcName":"v2"}})",
                              {{"Content-Type", "application/merge-patch+json"}});
  EXPECT_EQ(json::parse(patched.body)["spec"]["vpcName"], "v2");
  EXPECT_EQ(json::parse(patched.body)["metadata"]["uid"], seeded["metadata"]["uid"]);
}

TEST(EmulatorTest, MergePatch) {
  Emulator emu;
  ASSERT_STARTED(emu);
  ASSERT_EQ(emu.Eas("POST", kObjects, StoreBody("p")).status, 201);
  json before = json::parse(emu.Eas("GET", kObjects + "/p").body);
  const std::map<std::string, std::string> merge{{"Content-Type", "application/merge-patch+json"}};

  HttpReply r = emu.Eas(
      "PATCH", kObjects + "/p",
      R"({"spec":{"cert":"CERT","key":"KEY","vpcName":null},"status":{"certStatus":"x"},"metadata":{"labels":{"a":"b"}}})",
      merge);
  ASSERT_EQ(r.status, 200) << r.body;
  json after = json::parse(r.body);
  EXPECT_EQ(
      after["spec"].dump(),
      R"({"capacity":"100Gi","cert":"CERT","enableTLS":false,"key":"KEY","performanceClass":"Standard","regionName":"region-1"})");
  EXPECT_EQ(after["status"], before["status"]);
  EXPECT_EQ(after["metadata"]["labels"].dump(), R"({"a":"b"})");
  EXPECT_EQ(after["metadata"]["uid"], before["metadata"]["uid"]);
  EXPECT_EQ(after["metadata"]["generation"], 2);
  EXPECT_EQ(json::parse(emu.Eas("GET", kObjects + "/p").body), after);

  struct Case {
    const char* what;
    std::string name, content_type, body;
    int status;
  } cases[] = {
      {"JSON patch refused", "p", "application/json-patch+json", "[]", 415},
      {"strategic merge refused", "p", "application/strategic-merge-patch+json", "{}", 415},
      {"missing object", "q", "application/merge-patch+json", "{}", 404},
      {"not JSON", "p", "application/merge-patch+json", "{", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(emu.Eas("PATCH", kObjects + "/" + c.name, c.body, {{"Content-Type", c.content_type}})
                  .status,
              c.status);
  }
  EXPECT_EQ(
      emu.Eas("PATCH", kObjects + "/p", "[]", {{"Content-Type", "application/json-patch+json"}})
          .body,
      R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure","message":"the body of the request was in an unknown format - accepted media types include: application/merge-patch+json","reason":"UnsupportedMediaType","code":415})");
}

// Real time: the emulator is another process on its own clock. The delay
// leaves a loaded machine ample time for the early reads; the poll allows a
// minute for the flip.
TEST(EmulatorTest, ReadinessFlipsAfterTheDelay) {
  EmulatorOptions options;
  options.ready_after_ms = 3000;
  Emulator emu(options);
  ASSERT_STARTED(emu);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(emu.Eas("POST", kObjects, StoreBody("slow")).status, 201);
  json early = json::parse(emu.Eas("GET", kObjects + "/slow").body);
  EXPECT_EQ(early["status"]["conditions"][0]["reason"], "Provisioning");
  EXPECT_FALSE(early["status"].contains("oseEndpoint"));
  EXPECT_EQ(emu.Ose("GET", "/ose/slow/api/v1/core/projects").status, 503);

  json late;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    late = json::parse(emu.Eas("GET", kObjects + "/slow").body);
    if (late["status"]["conditions"][0]["status"] == "True") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(late["status"]["conditions"][0]["status"], "True");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
  EXPECT_TRUE(late["status"].contains("oseEndpoint"));
}

TEST(EmulatorTest, ServiceInfosFollowTheConfiguredVersion) {
  const std::string path = "/apis/kesa.zorvik.com/v1alpha1/serviceinfos";
  Emulator emu;
  ASSERT_STARTED(emu);
  EXPECT_EQ(
      emu.Eas("GET", path).body,
      R"({"apiVersion":"kesa.zorvik.com/v1alpha1","items":[{"apiVersion":"kesa.zorvik.com/v1alpha1","kind":"ServiceInfo","metadata":{"name":"kesa-terlo"},"spec":{"version":"v9.1.1"}}],"kind":"ServiceInfoList","metadata":{"resourceVersion":"1"}})");

  ASSERT_EQ(emu.SetServerVersion({{"version", "v10.0.0"}}), "");
  EXPECT_EQ(json::parse(emu.Eas("GET", path).body)["items"][0]["spec"]["version"], "v10.0.0");
  ASSERT_EQ(emu.SetServerVersion({{"version", nullptr}}), "");
  EXPECT_EQ(json::parse(emu.Eas("GET", path).body)["items"][0]["spec"].dump(), "{}");
  ASSERT_EQ(emu.SetServerVersion({{"body", R"({"kind":"X","items":[]})"}}), "");
  EXPECT_EQ(emu.Eas("GET", path).body, R"({"kind":"X","items":[]})");
  ASSERT_EQ(emu.SetServerVersion({{"status", 404}}), "");
  EXPECT_EQ(emu.Eas("GET", path).status, 404);

  EmulatorOptions none;
  none.server_version = std::nullopt;
  Emulator bare(none);
  ASSERT_STARTED(bare);
  EXPECT_EQ(json::parse(bare.Eas("GET", path).body)["items"][0]["spec"].dump(), "{}");
}

TEST(EmulatorTest, FaultsAndRecordedRequests) {
  Emulator emu;
  ASSERT_STARTED(emu);
  ASSERT_EQ(emu.AddFault({{"server", "eas"},
                          {"method", "GET"},
                          {"path_prefix", kObjects},
                          {"status", 500},
                          {"body", "oops"},
                          {"content_type", "text/plain"},
                          {"headers", {{"Retry-After", "0"}}},
                          {"count", 2}}),
            "");
  ASSERT_EQ(emu.ClearRequests(), "");
  for (int i = 0; i < 2; ++i) {
    HttpReply r = emu.Eas("GET", kObjects + "?limit=1");
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, "oops");
    EXPECT_EQ(r.content_type, "text/plain");
    EXPECT_EQ(r.headers["Retry-After"], "0");
  }
  EXPECT_EQ(emu.Eas("POST", kObjects, StoreBody("f")).status, 201);  // other method: no fault
  EXPECT_EQ(emu.Eas("GET", kObjects).status, 200);                   // count used up

  json requests = emu.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0]["server"], "eas");
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["path"], kObjects + "?limit=1");
  EXPECT_EQ(requests[0]["headers"]["authorization"], "Bearer emulator-test-token");
  EXPECT_EQ(requests[2]["method"], "POST");
  EXPECT_EQ(requests[2]["body"], StoreBody("f"));
  EXPECT_EQ(requests[2]["headers"]["content-type"], "application/json");

  ASSERT_EQ(emu.AddFault({{"server", "cloud"}, {"status", 503}, {"body", "later"}, {"count", -1}}),
            "");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(emu.Cloud("GET", "/api/extension/trevanic/kesa-terlo/service", "",
                        {{"Accept", kCloudMedia}})
                  .status,
              503);
  }
  ASSERT_EQ(emu.ClearFaults(), "");
  EXPECT_EQ(
      emu.Cloud("GET", "/api/extension/trevanic/kesa-terlo/service", "", {{"Accept", kCloudMedia}})
          .status,
      200);
  ASSERT_EQ(emu.ClearRequests(), "");
  EXPECT_EQ(emu.Requests().size(), 0u);
  EXPECT_NE(emu.AddFault({{"server", "nowhere"}}), "");
}

TEST(EmulatorTest, CloudApiChecksTokenAndMediaType) {
  Emulator emu;
  ASSERT_STARTED(emu);
  const std::string base = "/api/extension/trevanic/kesa-terlo";
  const std::map<std::string, std::string> versioned{{"Accept", kCloudMedia},
                                                     {"Content-Type", kCloudMedia}};
  struct Case {
    const char* what;
    std::string method, path, body;
    std::map<std::string, std::string> headers;
    bool token;
    int status;
    std::string reply;
  } cases[] = {
      {"service", "GET", base + "/service", "", versioned, true, 200,
       R"({"name":"kesa-terlo","version":"v9.1.1","status":"available"})"},
      {"no token", "GET", base + "/service", "", versioned, false, 401,
       R"({"error":"unauthorized"})"},
      {"plain JSON accept",
       "GET",
       base + "/service",
       "",
       {{"Accept", "application/json"}},
       true,
       406,
       R"({"error":"Accept must be application/json;version=40.0"})"},
      {"no accept",
       "GET",
       base + "/internal-config",
       "",
       {},
       true,
       406,
       R"({"error":"Accept must be application/json;version=40.0"})"},
      {"default config", "GET", base + "/internal-config", "", versioned, true, 200,
       R"({"instancesPerCluster":10})"},
      {"set config", "PUT", base + "/internal-config", R"({"instancesPerCluster":4})", versioned,
       true, 200, R"({"instancesPerCluster":4})"},
      {"config as set", "GET", base + "/internal-config", "", versioned, true, 200,
       R"({"instancesPerCluster":4})"},
      {"set with a text", "PUT", base + "/internal-config", R"({"instancesPerCluster":"4"})",
       versioned, true, 400, R"({"error":"instancesPerCluster must be an integer"})"},
      {"set without the versioned type",
       "PUT",
       base + "/internal-config",
       R"({"instancesPerCluster":4})",
       {{"Accept", kCloudMedia}, {"Content-Type", "application/json"}},
       true,
       415,
       R"({"error":"Content-Type must be application/json;version=40.0"})"},
      {"unknown path", "GET", base + "/other", "", versioned, true, 404,
       R"({"error":"not found"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpReply r = emu.Cloud(c.method, c.path, c.body, c.headers, c.token);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.reply);
  }
}

TEST(EmulatorTest, OseAdapterDefaultAndConfiguredData) {
  Emulator emu;
  ASSERT_STARTED(emu);
  ASSERT_EQ(emu.Eas("POST", kObjects, StoreBody("s1")).status, 201);
  const std::string base = "/ose/s1/api/v1/core";
  struct Case {
    const char* what;
    std::string path;
    std::map<std::string, std::string> headers;
    bool token;
    int status;
    std::string reply;
  } cases[] = {
      {"current user in a project",
       base + "/current-user",
       {{"X-ZORVIK-NIMBAR-PROJECT-CONTEXT", "tenant-1"}},
       true,
       200,
       R"({"id":"emulator-user","name":"emulator-user","projectId":"tenant-1","projectName":"default-tenant"})"},
      {"current user without a project",
       base + "/current-user",
       {},
       true,
       200,
       R"({"id":"emulator-user","name":"emulator-user"})"},
      {"tenants",
       base + "/projects",
       {},
       true,
       200,
       R"({"items":[{"id":"tenant-1","name":"default-tenant","active":true}],"pageInfo":{"truncated":false}})"},
      {"credentials",
       base + "/projects/tenant-1/users/emulator-user/credentials",
       {},
       true,
       200,
       R"({"items":[{"accessKey":"AK-s1","secretKey":"SK-s1","name":"default","active":true,"creation_date":"2026-01-01T00:00:00Z","storageProjectId":"tenant-1","tenant_name":"default-tenant","storageUserId":"emulator-user","username":"emulator-user"}],"pageInfo":{"truncated":false}})"},
      {"another user",
       base + "/projects/tenant-1/users/bob/credentials",
       {},
       true,
       200,
       R"({"items":[],"pageInfo":{"truncated":false}})"},
      {"unknown tenant",
       base + "/projects/t9/users/emulator-user/credentials",
       {},
       true,
       404,
       R"({"error":"project \"t9\" not found"})"},
      {"no token", base + "/projects", {}, false, 401, R"({"error":"unauthorized"})"},
      {"unknown instance",
       "/ose/zz/api/v1/core/projects",
       {},
       true,
       404,
       R"({"error":"instance \"zz\" not found"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpReply r = emu.Ose("GET", c.path, c.headers, c.token);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.reply);
  }

  ASSERT_EQ(
      emu.SetOseData({{"instance", "s1"},
                      {"tenants", {{{"id", "a"}, {"name", "A"}}, {{"id", "b"}, {"name", "B"}}}},
                      {"credentials", {{"b/u", {{{"accessKey", "k"}, {"creation_date", 5}}}}}},
                      {"truncated", true}}),
      "");
  EXPECT_EQ(
      emu.Ose("GET", base + "/projects").body,
      R"({"items":[{"id":"a","name":"A"},{"id":"b","name":"B"}],"pageInfo":{"truncated":true}})");
  EXPECT_EQ(emu.Ose("GET", base + "/projects/b/users/u/credentials").body,
            R"({"items":[{"accessKey":"k","creation_date":5}],"pageInfo":{"truncated":true}})");
  EXPECT_EQ(emu.Ose("GET", base + "/projects/tenant-1/users/emulator-user/credentials").status,
            404);

  json requests = emu.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back()["server"], "ose");
}

TEST(EmulatorTest, KubeconfigAndStop) {
  Emulator emu;
  ASSERT_STARTED(emu);
  auto r = RunProcess({"cat", emu.kubeconfig()});
  std::string out = r.out;
  EXPECT_NE(out.find("    server: " + emu.server_url() + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("    token: \"emulator-test-token\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("current-context: emulator\n"), std::string::npos) << out;
  auto ended = emu.Stop();
  EXPECT_EQ(ended.exit_code, 0);
  EXPECT_EQ(ended.out, "ready\n");
  EXPECT_EQ(ended.err, "");
}

// Real time: seeding must stay far from the start-up wait (60 s) that the
// benchmarks and the demo rely on; the bound allows a sanitized build on a
// loaded machine.
TEST(EmulatorTest, SeedsManyInstancesQuickly) {
  EmulatorOptions options;
  options.seed = 5000;
  auto start = std::chrono::steady_clock::now();
  Emulator emu(options);
  ASSERT_STARTED(emu);
  HttpReply r = emu.Eas("GET", kObjects);
  ASSERT_EQ(r.status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(45));
  json list = json::parse(r.body);
  ASSERT_EQ(list["items"].size(), 5000u);
  EXPECT_EQ(list["items"][4999]["metadata"]["name"], "store-05000");
}

// ---- kubectl as a client ----

class KubectlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveKubectl()) GTEST_SKIP() << "kubectl not installed";
  }
  testsupport::ProcessResult Kubectl(const Emulator& emu, std::vector<std::string> args) {
    args.insert(args.begin(), "kubectl");
    return RunProcess(args, emu.ClientEnv(), "", std::chrono::seconds(60));
  }
};

TEST_F(KubectlTest, GetAndListObjectStores) {
  Emulator emu;
  ASSERT_STARTED(emu);
  ASSERT_EQ(emu.Eas("POST", kObjects, StoreBody("k-one")).status, 201);
  ASSERT_EQ(emu.Eas("POST", kObjects, StoreBody("k-two")).status, 201);

  auto names = Kubectl(emu, {"get", "objectstores", "-o", "jsonpath={.items[*].metadata.name}"});
  EXPECT_EQ(names.exit_code, 0) << names.err;
  EXPECT_EQ(names.out, "k-one k-two");

  auto table = Kubectl(emu, {"get", "objectstores"});
  EXPECT_EQ(table.exit_code, 0) << table.err;
  EXPECT_EQ(table.out.substr(0, table.out.find('\n')), "NAME    AGE");
  EXPECT_EQ(table.out.find("\nk-one   "), table.out.find('\n')) << table.out;

  auto list_json = Kubectl(emu, {"get", "objectstores", "-o", "json"});
  ASSERT_EQ(list_json.exit_code, 0) << list_json.err;
  json list = json::parse(list_json.out);
  EXPECT_EQ(list["kind"], "List");
  ASSERT_EQ(list["items"].size(), 2u);
  EXPECT_EQ(list["items"][1]["spec"]["vpcName"], "vpc-blue");

  auto one = Kubectl(emu, {"get", "objectstore", "k-two", "-o", "json"});
  ASSERT_EQ(one.exit_code, 0) << one.err;
  json obj = json::parse(one.out);
  EXPECT_EQ(obj["kind"], "ObjectStore");
  EXPECT_EQ(obj["status"]["conditions"][0]["type"], "Ready");

  auto missing = Kubectl(emu, {"get", "objectstore", "nope"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err,
            "Error from server (NotFound): objectstores.kesa.zorvik.com \"nope\" not found\n");

  auto deleted = Kubectl(emu, {"delete", "objectstore", "k-one"});
  EXPECT_EQ(deleted.exit_code, 0) << deleted.err;
  EXPECT_EQ(deleted.out, "objectstore.kesa.zorvik.com \"k-one\" deleted\n");
}

// kubectl keeps what discovery found on disk, so a second run asks for the
// list alone; a group version with no resources would make every run
// discover afresh. (An installed kubectl may be a dispatcher that asks for
// /version first, to pick the kubectl it runs; that is not discovery.)
TEST_F(KubectlTest, SecondRunReusesCachedDiscovery) {
  Emulator emu;
  ASSERT_STARTED(emu);
  auto first = Kubectl(emu, {"get", "objectstores"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  ASSERT_EQ(emu.ClearRequests(), "");

  auto second = Kubectl(emu, {"get", "objectstores"});
  ASSERT_EQ(second.exit_code, 0) << second.err;
  std::vector<std::string> paths;
  for (const json& r : emu.Requests()) {
    std::string path = r["path"].get<std::string>();
    if (path.rfind("/version", 0) != 0) paths.push_back(path);
  }
  EXPECT_EQ(paths, std::vector<std::string>{kObjects + "?limit=500"});
}

}  // namespace
