/*
 * Drives the clientset against a local scripted server and checks both directions: the method,
 * path, query, headers and body of what is sent, and how objects, errors, watch events and
 * discovery answers come back. The fixture brings up the server, then loads the default config,
 * then builds the client, and this order matters because the config takes no arguments and yet has
 * to lead to that server. Tests set the replies before a call and read the recorded requests after
 * it. The request table starts a fresh server per case, while the other tests use the fixture's.
 */
#include "clientset/clientset.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "apis/objectstore/v1alpha1/json.h"
#include "kube/rest_config.h"
#include "support/target_arch.h"
#include "unit/clientset/local_eas.h"

namespace clientset {
namespace {

using testsupport::MakeReply;
using testsupport::Reply;

// Collection path that the request table builds on: create, list, watch and delete collection use
// it as it stands, while calls on one object append "/my-store" and, for a subresource, "/status".
constexpr char kR[] = "/apis/kesa.zorvik.com/v1alpha1/objectstores";
// Serves both as a whole reply and as an element spliced into a list reply. Its resourceVersion
// "7" differs from the "9" of that list, so mixing up the two metadata levels would show.
constexpr char kStoreReply[] =
    R"({"kind":"ObjectStore","apiVersion":"kesa.zorvik.com/v1alpha1",)"
    R"("metadata":{"name":"my-store","resourceVersion":"7"},)"
    R"("spec":{"regionName":"r1","vpcName":"v1","capacity":"100Gi","enableTLS":false,)"
    R"("performanceClass":"Standard"},"status":{"oseEndpoint":"https://ose:8443"}})";

// Sets no kind, apiVersion or TLS flag, yet the expected request body holds all three, so they
// have to come from the encoding and the defaults.
v1alpha1::ObjectStore SampleStore() {
  v1alpha1::ObjectStore o;
  o.metadata.name = "my-store";
  o.spec.region_name = "r1";
  o.spec.vpc_name = "v1";
  o.spec.capacity = *kube::Quantity::Parse("100Gi");
  o.spec.cert = "<a&b>";
  o.spec.performance_class = "Standard";
  return o;
}

class ClientsetTest : public ::testing::Test {
 protected:
  // A fatal assertion here makes gtest skip the test body, so the bodies can use cs_ without a
  // null check.
  void SetUp() override {
    ASSERT_TRUE(eas_.ok()) << eas_.error();
    base::Result<kube::RestConfig> config = kube::LoadDefaultRestConfig();
    ASSERT_TRUE(config.ok()) << config.error().message();
    config_ = *config;
    base::Result<Clientset> cs = Clientset::NewForConfig(config_);
    ASSERT_TRUE(cs.ok()) << cs.error().message();
    cs_ = std::make_unique<Clientset>(std::move(cs).value());
  }

  // Hands the caller an owning pointer. Used inline, as in Stores()->Get(...), the temporary lives
  // until the end of the full expression, which covers the call.
  std::unique_ptr<ObjectStoreInterface> Stores() { return cs_->KesaV1alpha1().ObjectStores(); }

  // Declared first and so destroyed last: the server outlives the client that talks to it.
  testsupport::LocalEas eas_;
  kube::RestConfig config_;
  std::unique_ptr<Clientset> cs_;
};

struct RequestCase {
  std::string name;
  // Returns a bare status so that operations with different result types fit in one table.
  std::function<base::Status(const ObjectStoreInterface&)> call;
  std::string method;
  std::string path;
  std::string query;
  std::string content_type;  // "" : no Content-Type and no body
  std::string body;
};

// Drops the decoded object and keeps the error, turning a typed result into the status that
// RequestCase::call returns.
base::Status Ignore(const base::Result<v1alpha1::ObjectStore>& r) {
  return r.ok() ? base::Ok() : base::Status(r.error());
}

TEST_F(ClientsetTest, EveryOperationSendsItsRequestForm) {
  // Shared by create, update and update status, which have to send the same text. The trailing
  // newline is part of the body and is compared too.
  const std::string object_body =
      R"({"kind":"ObjectStore","apiVersion":"kesa.zorvik.com/v1alpha1","metadata":{"name":"my-store"},)"
      R"("spec":{"regionName":"r1","vpcName":"v1","capacity":"100Gi","enableTLS":false,)"
      R"("cert":"\u003ca\u0026b\u003e","performanceClass":"Standard"},"status":{}})"
      "\n";
  // Deleting with default options still sends a body carrying kind and apiVersion.
  const std::string delete_body =
      "{\"kind\":\"DeleteOptions\",\"apiVersion\":\"kesa.zorvik.com/v1alpha1\"}\n";
  // Set in the order label, limit, continue, but expected in the query sorted by key:
  // "continue=abc&labelSelector=tier%3Dgold&limit=50". The '=' inside the selector has to be
  // escaped so that it is not read as a key separator.
  kube::ListOptions selective;
  selective.label_selector = "tier=gold";
  selective.limit = 50;
  selective.continue_token = "abc";
  kube::CreateOptions dry;
  dry.dry_run = {"All"};
  dry.field_manager = "cli";
  kube::DeleteOptions grace;
  // An explicit zero differs from an unset value: it has to appear as "gracePeriodSeconds":0,
  // whereas default options leave the member out.
  grace.grace_period_seconds = 0;
  // Some lambdas capture the option objects above by reference, so those must stay alive until the
  // loop below has run.
  const std::vector<RequestCase> cases = {
      {"create", [](const ObjectStoreInterface& s) { return Ignore(s.Create(SampleStore(), {})); },
       "POST", kR, "", "application/json", object_body},
      {"create with options",
       [&](const ObjectStoreInterface& s) { return Ignore(s.Create(SampleStore(), dry)); }, "POST",
       kR, "dryRun=All&fieldManager=cli", "application/json", object_body},
      {"update", [](const ObjectStoreInterface& s) { return Ignore(s.Update(SampleStore(), {})); },
       "PUT", std::string(kR) + "/my-store", "", "application/json", object_body},
      {"update status",
       [](const ObjectStoreInterface& s) { return Ignore(s.UpdateStatus(SampleStore(), {})); },
       "PUT", std::string(kR) + "/my-store/status", "", "application/json", object_body},
      {"delete", [](const ObjectStoreInterface& s) { return s.Delete("my-store", {}); }, "DELETE",
       std::string(kR) + "/my-store", "", "application/json", delete_body},
      {"delete with grace period",
       [&](const ObjectStoreInterface& s) { return s.Delete("my-store", grace); }, "DELETE",
       std::string(kR) + "/my-store", "", "application/json",
       "{\"kind\":\"DeleteOptions\",\"apiVersion\":\"kesa.zorvik.com/v1alpha1\","
       "\"gracePeriodSeconds\":0}\n"},
      {"delete collection",
       [&](const ObjectStoreInterface& s) { return s.DeleteCollection({}, selective); }, "DELETE",
       kR, "continue=abc&labelSelector=tier%3Dgold&limit=50", "application/json", delete_body},
      {"get", [](const ObjectStoreInterface& s) { return Ignore(s.Get("my-store", {})); }, "GET",
       std::string(kR) + "/my-store", "", "", ""},
      {"get with resource version",
       [](const ObjectStoreInterface& s) { return Ignore(s.Get("my-store", {"42"})); }, "GET",
       std::string(kR) + "/my-store", "resourceVersion=42", "", ""},
      {"list",
       [](const ObjectStoreInterface& s) {
         // The list type does not fit Ignore, so the result is reduced to a status by hand.
         base::Result<v1alpha1::ObjectStoreList> l = s.List({});
         return l.ok() ? base::Ok() : base::Status(l.error());
       },
       "GET", kR, "", "", ""},
      {"list with options",
       [&](const ObjectStoreInterface& s) {
         base::Result<v1alpha1::ObjectStoreList> l = s.List(selective);
         return l.ok() ? base::Ok() : base::Status(l.error());
       },
       "GET", kR, "continue=abc&labelSelector=tier%3Dgold&limit=50", "", ""},
      {"watch",
       [](const ObjectStoreInterface& s) {
         // The scripted reply for this case is empty, so the callback gets no event and the end of
         // the stream has to count as success.
         return s.Watch({}, [](const ObjectStoreEvent&) { return true; });
       },
       "GET", kR, "watch=true", "", ""},
      {"merge patch",
       [](const ObjectStoreInterface& s) {
         // A patch is sent byte for byte as given, without the newline that encoded objects end
         // with.
         return Ignore(s.Patch("my-store", kMergePatchType, R"({"spec":{"cert":"c"}})", {}));
       },
       "PATCH", std::string(kR) + "/my-store", "", "application/merge-patch+json",
       R"({"spec":{"cert":"c"}})"},
      {"patch of a subresource",
       [](const ObjectStoreInterface& s) {
         // The trailing list names the path segments added after the object name, here giving
         // ".../my-store/status".
         return Ignore(s.Patch("my-store", kJSONPatchType, "[]", {}, {"status"}));
       },
       "PATCH", std::string(kR) + "/my-store/status", "", "application/json-patch+json", "[]"},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server per case keeps the recorded requests apart, so index 0 below belongs to this
    // case. The config has to be loaded after it, or the call would go elsewhere.
    testsupport::LocalEas eas;
    ASSERT_TRUE(eas.ok());
    // Also true for the watch case, since a watch is a GET on the collection path too; the reply
    // choice below therefore looks at the name as well.
    const bool is_list = c.method == "GET" && c.path == kR;
    // Lists get an empty list and the watch an empty stream. The rest get a store object, the
    // deletes included, which still have to report success.
    eas.server().Script({MakeReply(
        200, is_list && c.name != "watch" ? std::string(R"({"kind":"ObjectStoreList","items":[]})")
             : c.name == "watch"          ? std::string()
                                          : kStoreReply)});
    base::Result<kube::RestConfig> config = kube::LoadDefaultRestConfig();
    ASSERT_TRUE(config.ok());
    base::Result<Clientset> cs = Clientset::NewForConfig(*config);
    ASSERT_TRUE(cs.ok());
    // The temporary interface object lives until this statement ends, so the reference passed to
    // the case stays valid during the call.
    base::Status st = c.call(*cs->KesaV1alpha1().ObjectStores());
    ASSERT_TRUE(st.ok()) << st.error().message();
    std::vector<testsupport::RecordedRequest> got = eas.server().requests();
    // One call means one request. This is fatal on mismatch because the checks below index got[0].
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, c.method);
    EXPECT_EQ(got[0].path, c.path);
    // Compared in its encoded form, so both escaping and key order count.
    EXPECT_EQ(got[0].query, c.query);
    EXPECT_EQ(got[0].Header("Accept"), "application/json, */*");
    // The "$Format" part is literal text of the expected header, not something filled in here.
    EXPECT_EQ(got[0].Header("User-Agent"), std::string("test_clientset/v0.0.0 (linux/") +
                                               testsupport::kTargetArch + ") kubernetes/$Format");
    EXPECT_EQ(got[0].Header("Authorization"), std::string("Bearer ") + testsupport::kEasToken);
    EXPECT_EQ(got[0].Header("Content-Type"), c.content_type);
    EXPECT_EQ(got[0].body, c.body);
  }
}

TEST_F(ClientsetTest, ConfiguredUserAgentIsKept) {
  // Works on a copy so that the fixture's config keeps its own user agent.
  kube::RestConfig config = config_;
  config.user_agent = "custom/1.0";
  base::Result<Clientset> cs = Clientset::NewForConfig(config);
  ASSERT_TRUE(cs.ok());
  eas_.server().Script({MakeReply(200, kStoreReply)});
  ASSERT_TRUE(cs->KesaV1alpha1().ObjectStores()->Get("my-store", {}).ok());
  EXPECT_EQ(eas_.server().requests().at(0).Header("User-Agent"), "custom/1.0");
  // Building the client must leave the caller's config as it was.
  EXPECT_EQ(config.user_agent, "custom/1.0");
}

TEST_F(ClientsetTest, RepliesAreDecodedWithKindAndApiVersionCleared) {
  eas_.server().Script({MakeReply(200, kStoreReply)});
  base::Result<v1alpha1::ObjectStore> got = Stores()->Get("my-store", {});
  ASSERT_TRUE(got.ok()) << got.error().message();
  // The reply does carry a kind and an apiVersion; both have to be empty after decoding.
  EXPECT_EQ(got->type_meta, kube::TypeMeta{});
  EXPECT_EQ(got->metadata.name, "my-store");
  EXPECT_EQ(got->metadata.resource_version, "7");
  EXPECT_EQ(got->spec.capacity.String(), "100Gi");
  EXPECT_EQ(got->status.ose_endpoint, "https://ose:8443");

  // The first scripted reply has been used up by the Get above, so the next call receives this
  // one.
  eas_.server().Script({MakeReply(200, std::string(R"({"kind":"ObjectStoreList","apiVersion":)"
                                                   R"("kesa.zorvik.com/v1alpha1","metadata":)"
                                                   R"({"resourceVersion":"9"},"items":[)") +
                                           kStoreReply + "]}")});
  base::Result<v1alpha1::ObjectStoreList> list = Stores()->List({});
  ASSERT_TRUE(list.ok()) << list.error().message();
  EXPECT_EQ(list->type_meta, kube::TypeMeta{});
  EXPECT_EQ(list->metadata.resource_version, "9");
  // The items are optional, so their presence has to be established before they are dereferenced.
  ASSERT_TRUE(list->items.has_value());
  ASSERT_EQ(list->items->size(), 1u);
  EXPECT_EQ((*list->items)[0].metadata.name, "my-store");
}

TEST_F(ClientsetTest, RefusalsCarryTheServerMessage) {
  // The first case takes its message from the Status object in the body, where the quotes are
  // JSON-escaped and come out plain. The others lack such a message and get a text made from the
  // status code, the verb, the resource and the name. A 207 lies in the 2xx range but is still
  // refused.
  const struct {
    std::string name;
    Reply reply;
    std::string want;
  } cases[] = {
      {"status object",
       MakeReply(404, testsupport::StatusBody(404, "NotFound",
                                              R"(objectstores.kesa.zorvik.com \"x\" not found)")),
       R"(objectstores.kesa.zorvik.com "x" not found)"},
      {"bare 404", MakeReply(404, "nothing here", "text/plain"),
       "the server could not find the requested resource (get objectstores.kesa.zorvik.com x)"},
      {"207 is not success", MakeReply(207, "{}"),
       "the server responded with the status code 207 but did not return more information (get "
       "objectstores.kesa.zorvik.com x)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    eas_.server().Script({c.reply});
    base::Result<v1alpha1::ObjectStore> got = Stores()->Get("x", {});
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message(), c.want);
  }
}

// Names become a path segment, so one that is empty, is "..", or holds '/' or '%' could change
// which resource the path points to. Get and Delete have to reject them with the same message.
TEST_F(ClientsetTest, BadNamesFailWithoutARequest) {
  const struct {
    std::string name;
    std::string want;
  } cases[] = {
      {"", "resource name may not be empty"},
      {"a/b", R"(invalid resource name "a/b": [may not contain '/'])"},
      {"..", R"(invalid resource name "..": [may not be '..'])"},
      {"50%", R"(invalid resource name "50%": [may not contain '%'])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<v1alpha1::ObjectStore> got = Stores()->Get(c.name, {});
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message(), c.want);
    base::Status del = Stores()->Delete(c.name, {});
    ASSERT_FALSE(del.ok());
    EXPECT_EQ(del.error().message(), c.want);
  }
  // Checked once after the loop, so it covers both calls of each case.
  EXPECT_TRUE(eas_.server().requests().empty());
}

// A positive qps needs a burst above zero unless the config brings its own limiter: 10 with 0
// fails, 10 with 3 passes. With both at zero a default applies instead of an error.
TEST_F(ClientsetTest, RateSettings) {
  const struct {
    std::string name;
    double qps;
    int burst;
    bool with_limiter;
    std::string want_error;
  } cases[] = {
      {"qps without burst", 10, 0, false,
       "burst is required to be greater than 0 when RateLimiter is not set and QPS is set to "
       "greater than 0"},
      {"negative burst", 1, -1, false,
       "burst is required to be greater than 0 when RateLimiter is not set and QPS is set to "
       "greater than 0"},
      {"no qps, no burst: default bucket", 0, 0, false, ""},
      {"own limiter", 10, 0, true, ""},
      {"qps and burst", 10, 3, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kube::RestConfig config = config_;
    config.qps = c.qps;
    config.burst = c.burst;
    // With a limiter supplied, the burst of 0 that fails in the first case is accepted.
    if (c.with_limiter) config.rate_limiter = std::make_shared<kube::TokenBucket>(1, 1);
    base::Result<Clientset> cs = Clientset::NewForConfig(config);
    // An empty want_error marks a case that has to succeed.
    if (c.want_error.empty()) {
      ASSERT_TRUE(cs.ok()) << cs.error().message();
    } else {
      ASSERT_FALSE(cs.ok());
      EXPECT_EQ(cs.error().message(), c.want_error);
    }
  }
}

TEST_F(ClientsetTest, GroupAndDiscoveryShareOneLimiter) {
  kube::RestConfig config = config_;
  config.qps = 0.001;  // one token, then none for the rest of the test
  config.burst = 1;
  base::Result<Clientset> cs = Clientset::NewForConfig(config);
  ASSERT_TRUE(cs.ok());
  // Binds to the config inside the client, so cs must outlive it.
  const std::shared_ptr<kube::TokenBucket>& limiter =
      cs->KesaV1alpha1().RESTClient().config().rate_limiter;
  ASSERT_NE(limiter, nullptr);
  base::Result<RestClient> discovery = cs->Discovery().RESTClient();
  ASSERT_TRUE(discovery.ok());
  // Compares pointers, not settings: two equal but separate buckets would let the two clients
  // together exceed the configured rate.
  EXPECT_EQ(discovery->config().rate_limiter, limiter);
  // Building the clients must not have spent the single token. After it is taken, the next one is
  // about 1000 seconds away at 0.001 per second, so the second attempt fails however slowly the
  // test runs.
  EXPECT_TRUE(limiter->TryAccept());
  EXPECT_FALSE(limiter->TryAccept());
}

TEST_F(ClientsetTest, RestClientOfTheGroupStartsAtItsVersion) {
  eas_.server().Script({MakeReply(200, R"({"kind":"ServiceInfoList","items":[]})")});
  // Names just the resource; the "/apis/kesa.zorvik.com/v1alpha1" prefix expected below has to
  // come from the client itself.
  RestRequest r;
  r.resource = "serviceinfos";
  base::Result<RestResponse> got = cs_->KesaV1alpha1().RESTClient().Do(r);
  ASSERT_TRUE(got.ok()) << got.error().message();
  // The raw client returns the body undecoded, so the kind stays in it.
  EXPECT_EQ(got->body, R"({"kind":"ServiceInfoList","items":[]})");
  std::vector<testsupport::RecordedRequest> requests = eas_.server().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/apis/kesa.zorvik.com/v1alpha1/serviceinfos");
  EXPECT_EQ(requests[0].query, "");
}

TEST_F(ClientsetTest, WatchDeliversDecodedEventsOneByOne) {
  const std::string added =
      R"({"type":"ADDED","object":{"kind":"ObjectStore","metadata":{"name":"a"}}})";
  const std::string modified =
      R"({"type":"MODIFIED","object":{"kind":"ObjectStore","metadata":{"name":"b"}}})";
  Reply reply = MakeReply(200, "");
  // The first chunk ends 20 bytes into the second event, after {"type":"MODIFIED"," and so inside
  // a key. The reader has to hold that rest until the second chunk completes the line.
  reply.chunks = {added + "\n" + modified.substr(0, 20), modified.substr(20) + "\n"};
  eas_.server().Script({reply});
  std::vector<std::string> seen;
  base::Status st = Stores()->Watch({}, [&](const ObjectStoreEvent& e) {
    // Appends the kind to show that it is cleared in watch events as well, although both objects
    // carry one.
    seen.push_back(e.type + " " + e.object.metadata.name + " kind=" + e.object.type_meta.kind);
    // Returning true asks for further events.
    return true;
  });
  ASSERT_TRUE(st.ok()) << st.error().message();
  EXPECT_EQ(seen, (std::vector<std::string>{"ADDED a kind=", "MODIFIED b kind="}));

  // The message contains a parenthesis followed by a quote, which would end a plain raw string
  // early; hence the j delimiter on that piece.
  Reply failing =
      MakeReply(200, added + "\n" +
                         R"({"type":"ERROR","object":{"kind":"Status","status":"Failure",)"
                         R"j("message":"too old resource version: 1 (5)","code":410}})j" +
                         "\n");
  eas_.server().Script({failing});
  seen.clear();
  st = Stores()->Watch({}, [&](const ObjectStoreEvent& e) {
    seen.push_back(e.type);
    return true;
  });
  // An ERROR event ends the watch with the message of its Status object and is not passed to the
  // callback, so seen holds just the ADDED event before it.
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "too old resource version: 1 (5)");
  EXPECT_EQ(seen, std::vector<std::string>{"ADDED"});
}

TEST_F(ClientsetTest, DiscoveryPassThroughs) {
  // Answers by path instead of from a script, so the replies do not depend on the order of the
  // calls below.
  eas_.server().SetHandler([](const testsupport::RecordedRequest& r) {
    if (r.path == "/version") {
      return MakeReply(
          200, R"({"major":"1","minor":"32","gitVersion":"v1.32.0","platform":"linux/amd64"})");
    }
    if (r.path == "/apis") return MakeReply(200, R"({"kind":"APIGroupList","groups":[]})");
    if (r.path == "/apis/kesa.zorvik.com/v1alpha1") {
      return MakeReply(200,
                       R"({"kind":"APIResourceList","groupVersion":"kesa.zorvik.com/v1alpha1"})");
    }
    return MakeReply(404, "", "text/plain");
  });
  base::Result<VersionInfo> version = cs_->ServerVersion();
  ASSERT_TRUE(version.ok()) << version.error().message();
  // Fields left unset here have to be unset in the decoded version too, since the whole structs
  // are compared.
  VersionInfo want;
  want.major = "1";
  want.minor = "32";
  want.git_version = "v1.32.0";
  want.platform = "linux/amd64";
  EXPECT_EQ(*version, want);
  base::Result<base::Json> groups = cs_->ServerGroups();
  ASSERT_TRUE(groups.ok());
  // The document passes through generically: encoding it again gives the served text, with the
  // members in the same order.
  EXPECT_EQ(base::EncodeCompact(*groups), R"({"kind":"APIGroupList","groups":[]})");
  base::Result<base::Json> resources =
      cs_->ServerResourcesForGroupVersion("kesa.zorvik.com/v1alpha1");
  ASSERT_TRUE(resources.ok());
  EXPECT_EQ(base::EncodeCompact(*resources),
            R"({"kind":"APIResourceList","groupVersion":"kesa.zorvik.com/v1alpha1"})");
  // This path falls through to the handler's bare 404. The generic message comes without the "(get
  // ...)" ending that it has for calls on a named resource.
  base::Result<base::Json> missing = cs_->ServerResourcesForGroupVersion("other.io/v1");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "the server could not find the requested resource");
}

}  // namespace
}  // namespace clientset
