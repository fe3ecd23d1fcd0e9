/*
 * Exercises the object store client at three levels: decoding and checking request text, the HTTP
 * traffic of the client's methods, and building the client from a kubeconfig. The request tests
 * need no server; they turn JSON into a request struct, then run Validate or the patch encoder on
 * it. The fixture tests script a reply on a local server, call the client, then compare the
 * recorded request, the decoded result or the wrapped error. A reply has to be scripted before the
 * call that consumes it. The construction tests change environment variables or the lookup
 * function and look at which token or error comes out.
 */
#include "objectstore/clients/eas_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "objectstore/clients/factory.h"
#include "support/kubeconfig_files.h"
#include "unit/clientset/local_eas.h"

namespace objectstore::clients {
namespace {

using testsupport::MakeReply;
using testsupport::Reply;

// Collection path with no namespace segment. Create posts straight to it, while update and delete
// append "/my-store".
constexpr char kR[] = "/apis/kesa.zorvik.com/v1alpha1/objectstores";
// Serves as the reply to create, update and get alike. Its region and VPC names differ from those
// the create test sends, so a body check there cannot pass by matching the reply.
constexpr char kStoreReply[] =
    R"({"kind":"ObjectStore","apiVersion":"kesa.zorvik.com/v1alpha1","metadata":{"name":"my-store"},)"
    R"("spec":{"regionName":"r1","vpcName":"v1","capacity":"100Gi","enableTLS":false,)"
    R"("performanceClass":"Standard"},"status":{}})";

// Decoding and validation are separate stages, so a request that lacks fields still decodes and is
// turned down later by Validate. The rows that drop one field at a time pin the order of the
// checks: name, regionName, vpcName, capacity, then performanceClass. For example, {"name":"a"}
// passes the first check and stops at regionName. A blank such as " " counts as present, because
// nothing is trimmed.
TEST(CreateObjectStoreRequest, DecodeAndValidate) {
  // Capacity has the finest distinctions. "0", null and an absent key all end up as a zero
  // quantity and are reported as missing, whereas "-5Gi" gets its own message. "1m", a thousandth
  // of a unit, is above zero and passes, so the next complaint is about the class. A bare JSON
  // number such as 2 is accepted like a quoted one. Keys match in any letter case, but class
  // values do not: "small" is refused.
  const struct {
    std::string name;
    std::string text;
    std::string decode_error;    // "" : decodes
    std::string validate_error;  // "" : valid
  } cases[] = {
      {"complete without TLS",
       R"({"name":"my-store","regionName":"region-1","vpcName":"vpc-1","capacity":"100Gi","performanceClass":"Standard"})",
       "", ""},
      {"every key missing", "{}", "", "missing required field: name"},
      {"no region", R"({"name":"a"})", "", "missing required field: regionName"},
      {"no vpc", R"({"name":"a","regionName":"r"})", "", "missing required field: vpcName"},
      {"negative capacity", R"({"name":"a","regionName":"r","vpcName":"v","capacity":"-5Gi"})", "",
       "capacity must be a positive quantity"},
      {"zero capacity", R"({"name":"a","regionName":"r","vpcName":"v","capacity":"0"})", "",
       "missing required field: capacity"},
      {"no capacity", R"({"name":"a","regionName":"r","vpcName":"v"})", "",
       "missing required field: capacity"},
      {"null capacity", R"({"name":"a","regionName":"r","vpcName":"v","capacity":null})", "",
       "missing required field: capacity"},
      {"tiny capacity passes, class missing",
       R"({"name":"a","regionName":"r","vpcName":"v","capacity":"1m"})", "",
       "missing required field: performanceClass"},
      {"numeric capacity",
       R"({"name":"a","regionName":"r","vpcName":"v","capacity":2,"performanceClass":"Large"})", "",
       ""},
      {"lower-case class",
       R"({"name":"a","regionName":"r","vpcName":"v","capacity":"1Gi","performanceClass":"small"})",
       "", R"(performanceClass must be Small, Standard, or Large (got "small"))"},
      {"TLS without key",
       R"({"name":"a","regionName":"r","vpcName":"v","capacity":"1Gi","performanceClass":"Small","enableTLS":true,"cert":"C"})",
       "", "cert and key are required when enableTLS is true"},
      {"no TLS, no cert",
       R"({"name":"a","regionName":"r","vpcName":"v","capacity":"1Gi","performanceClass":"Small","enableTLS":false})",
       "", ""},
      {"keys in other letter case",
       R"({"NAME":"a","RegionName":"r","VPCNAME":"v","Capacity":"1Gi","performanceclass":"Small"})",
       "", ""},
      {"blank name passes",
       R"({"name":" ","regionName":" ","vpcName":" ","capacity":"1","performanceClass":"Small"})",
       "", ""},
      {"later duplicate wins",
       R"({"name":"a","regionName":"r","vpcName":"v","capacity":"1Gi","performanceClass":"Small","name":""})",
       "", "missing required field: name"},
      {"malformed quantity", R"({"name":"a","capacity":"5 Gi"})",
       "quantities must match the regular expression "
       "'^([+-]?[0-9.]+)([eEinumkKMGTP]*[-+]?[0-9]*)$'",
       ""},
      {"bad suffix", R"({"name":"a","capacity":"1Ki5"})", "unable to parse quantity's suffix", ""},
      {"wrong type", R"({"name":"a","enableTLS":"yes"})",
       "json: cannot unmarshal string into field CreateObjectStoreRequest.enableTLS of type bool",
       ""},
      {"trailing text", R"({"name":"a"} x)", "invalid character 'x' after top-level value", ""},
      {"not an object", R"(["a"])",
       "json: cannot unmarshal array into value of type CreateObjectStoreRequest", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<CreateObjectStoreRequest> got = DecodeCreateObjectStoreRequest(c.text);
    // A failed decode leaves no request to validate, so the row ends here. The malformed rows also
    // lack required fields, which shows that the decode error is the one reported.
    if (!c.decode_error.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), c.decode_error);
      continue;
    }
    // Rows that expect a validation error must get past this point too, since decoding does not
    // complain about absent keys.
    ASSERT_TRUE(got.ok()) << got.error().message();
    base::Status st = got->Validate();
    if (c.validate_error.empty()) {
      EXPECT_TRUE(st.ok()) << st.error().message();
    } else {
      ASSERT_FALSE(st.ok());
      EXPECT_EQ(st.error().message(), c.validate_error);
    }
  }
}

// The request text is flat, but every key except name is stored in the nested spec. RegionName and
// VPCNAME show case-insensitive matching, and the unknown key "extra" is ignored without an error.
TEST(CreateObjectStoreRequest, SpecKeysLandInTheSpec) {
  base::Result<CreateObjectStoreRequest> got = DecodeCreateObjectStoreRequest(
      R"({"name":"n","RegionName":"r","regionID":"id","VPCNAME":"v","capacity":1.5,)"
      R"("enableTLS":true,"cert":"C","key":"K","performanceClass":"Large","extra":1})");
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(got->name, "n");
  EXPECT_EQ(got->spec.region_name, "r");
  EXPECT_EQ(got->spec.region_id, "id");
  EXPECT_EQ(got->spec.vpc_name, "v");
  // Quantities print in a canonical form without a decimal fraction: 1.5 becomes 1500 thousandths,
  // hence "1500m".
  EXPECT_EQ(got->spec.capacity.String(), "1500m");
  EXPECT_TRUE(got->spec.enable_tls);
  EXPECT_EQ(got->spec.cert, "C");
  EXPECT_EQ(got->spec.key, "K");
  EXPECT_EQ(got->spec.performance_class, "Large");
}

// The patch holds just the fields that were given, with cert before key whatever their order in
// the input. In a merge patch an omitted field leaves the stored value alone, so leaving it out
// differs from sending an empty string.
TEST(UpdateObjectStoreRequest, DecodeValidateAndPatch) {
  const struct {
    std::string name;
    std::string text;
    std::string validate_error;
    std::string patch;
  } cases[] = {
      {"both, key first in the file", R"({"key":"K","cert":"C"})", "",
       R"({"spec":{"cert":"C","key":"K"}})"},
      {"PEM line breaks and HTML characters",
       "{\"cert\":\"-----BEGIN CERTIFICATE-----\\nA<B>&C\\n\",\"key\":\"k\\n\"}", "",
       R"({"spec":{"cert":"-----BEGIN CERTIFICATE-----\nA\u003cB\u003e\u0026C\n","key":"k\n"}})"},
      {"only a certificate", R"({"cert":"C"})", "cert and key must be provided together",
       R"({"spec":{"cert":"C"}})"},
      {"only a key", R"({"Key":"K"})", "cert and key must be provided together",
       R"({"spec":{"key":"K"}})"},
      {"neither", "{}", "at least one of cert or key must be provided", R"({"spec":{}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<UpdateObjectStoreRequest> got = DecodeUpdateObjectStoreRequest(c.text);
    ASSERT_TRUE(got.ok()) << got.error().message();
    base::Status st = got->Validate();
    if (c.validate_error.empty()) {
      EXPECT_TRUE(st.ok());
    } else {
      ASSERT_FALSE(st.ok());
      EXPECT_EQ(st.error().message(), c.validate_error);
    }
    // Encoding runs even for rows that Validate rejected, and it succeeds: a lone certificate
    // gives {"spec":{"cert":"C"}}. The encoder does not enforce the pairing rule, so a caller has
    // to run Validate first.
    base::Result<std::string> patch = EncodeUpdatePatch(*got);
    ASSERT_TRUE(patch.ok());
    EXPECT_EQ(*patch, c.patch);
  }
  // A value of the wrong JSON type fails in decoding, and the message names the struct, the key
  // and the expected type.
  base::Result<UpdateObjectStoreRequest> bad = DecodeUpdateObjectStoreRequest(R"({"cert":1})");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(
      bad.error().message(),
      "json: cannot unmarshal number into field UpdateObjectStoreRequest.cert of type string");
}

// Gives each test its own local server and a client connected to it. Google Test builds a new
// fixture object per test, so recorded requests do not carry over from one test to the next.
class EASClientTest : public ::testing::Test {
 protected:
  // NewEASClient takes no arguments and finds its configuration in the environment, so the local
  // server has to be up before it is called. A fatal assertion here makes Google Test skip the
  // test body, which keeps the tests from dereferencing a null client_.
  void SetUp() override {
    ASSERT_TRUE(eas_.ok()) << eas_.error();
    base::Result<EASClient> client = NewEASClient();
    ASSERT_TRUE(client.ok()) << client.error().message();
    client_ = std::make_unique<EASClient>(std::move(client).value());
  }

  /// The list through the typed client's whole-reply decode, wrapped as
  /// the facade wraps listing failures: what the streamed walk must match.
  base::Result<std::optional<std::vector<v1alpha1::ObjectStore>>> ListWhole() const {
    base::Result<v1alpha1::ObjectStoreList> list =
        client_->Clientset().KesaV1alpha1().ObjectStores()->List(kube::ListOptions{});
    // Wrap puts the text and ": " in front of the original message. The prefix has to equal the
    // one ForEachObjectStore uses, because the failure test compares both messages in full.
    if (!list.ok()) return list.error().Wrap("failed to list objectstores");
    // The items stay optional: a reply without the key gives nullopt, while "items":[] gives an
    // empty vector. Callers compare this with had_items.
    return std::move(list->items);
  }

  // Returns a value, so it cannot use ASSERT_EQ, which needs a void function. With no request
  // recorded it reports the failure and hands back an empty record instead of indexing an empty
  // vector.
  testsupport::RecordedRequest OnlyRequest() {
    std::vector<testsupport::RecordedRequest> got = eas_.server().requests();
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? testsupport::RecordedRequest{} : got[0];
  }

  // Declared before client_, so it is destroyed after it and the server outlives the client that
  // talks to it.
  testsupport::LocalEas eas_;
  // Held by pointer because the client can be built only in SetUp, once the server is known to be
  // running.
  std::unique_ptr<EASClient> client_;
};

TEST_F(EASClientTest, TokenIsTheKubeconfigBearerToken) {
  EXPECT_EQ(client_->Token(), testsupport::kEasToken);
}

// Follows a request from JSON text to the bytes on the wire. The capacity is normalized on the
// way: 102400Mi divided by 1024 is sent as "100Gi".
TEST_F(EASClientTest, CreateSendsTheObject) {
  eas_.server().Script({MakeReply(201, kStoreReply)});
  base::Result<CreateObjectStoreRequest> request = DecodeCreateObjectStoreRequest(
      R"({"name":"my-store","regionName":"region-1","vpcName":"vpc-1","capacity":"102400Mi","performanceClass":"Standard"})");
  ASSERT_TRUE(request.ok());
  ASSERT_TRUE(client_->CreateObjectStore(*request).ok());
  testsupport::RecordedRequest r = OnlyRequest();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, kR);
  EXPECT_EQ(r.query, "");
  EXPECT_EQ(r.Header("Content-Type"), "application/json");
  EXPECT_EQ(r.Header("Authorization"), std::string("Bearer ") + testsupport::kEasToken);
  // The comparison is byte for byte, so key order and the closing line break count. enableTLS is
  // written as false though the request left it out, and status goes out as an empty object, while
  // the unset regionID, cert and key do not appear at all.
  EXPECT_EQ(
      r.body,
      R"({"kind":"ObjectStore","apiVersion":"kesa.zorvik.com/v1alpha1","metadata":{"name":"my-store"},)"
      R"("spec":{"regionName":"region-1","vpcName":"vpc-1","capacity":"100Gi","enableTLS":false,)"
      R"("performanceClass":"Standard"},"status":{}})"
      "\n");
}

TEST_F(EASClientTest, UpdateSendsAMergePatch) {
  eas_.server().Script({MakeReply(200, kStoreReply)});
  // The braces fill the update request in member order, certificate first and then key.
  ASSERT_TRUE(client_->UpdateObjectStore("my-store", {"C\n", "K"}).ok());
  testsupport::RecordedRequest r = OnlyRequest();
  EXPECT_EQ(r.method, "PATCH");
  EXPECT_EQ(r.path, std::string(kR) + "/my-store");
  EXPECT_EQ(r.Header("Content-Type"), "application/merge-patch+json");
  // Unlike the create and delete bodies, the patch ends without a line break.
  EXPECT_EQ(r.body, R"({"spec":{"cert":"C\n","key":"K"}})");
}

TEST_F(EASClientTest, DeleteSendsDeleteOptions) {
  // The server answers a delete with a Status object rather than an ObjectStore, and "Success" has
  // to count as no error.
  eas_.server().Script({MakeReply(200, R"({"kind":"Status","status":"Success"})")});
  ASSERT_TRUE(client_->DeleteObjectStore("my-store").ok());
  testsupport::RecordedRequest r = OnlyRequest();
  EXPECT_EQ(r.method, "DELETE");
  EXPECT_EQ(r.path, std::string(kR) + "/my-store");
  EXPECT_EQ(r.body, "{\"kind\":\"DeleteOptions\",\"apiVersion\":\"kesa.zorvik.com/v1alpha1\"}\n");
}

TEST_F(EASClientTest, GetAndListDecode) {
  eas_.server().Script({MakeReply(200, kStoreReply)});
  base::Result<v1alpha1::ObjectStore> got = client_->GetObjectStore("my-store");
  ASSERT_TRUE(got.ok()) << got.error().message();
  // The reply does carry kind and apiVersion, but the typed decode returns them empty, so code
  // that needs them cannot read them from the result.
  EXPECT_EQ(got->type_meta.kind, "");
  EXPECT_EQ(got->type_meta.api_version, "");
  EXPECT_EQ(got->spec.performance_class, "Standard");

  const struct {
    std::string name;
    std::string body;
    // nullopt stands for a reply with no items key, which must be told apart from an empty list.
    std::optional<std::vector<std::string>> names;
  } cases[] = {
      {"items in server order",
       R"({"kind":"ObjectStoreList","metadata":{"continue":"more"},"items":[{"metadata":{"name":"b"}},{"metadata":{"name":"a"}}]})",
       std::vector<std::string>{"b", "a"}},
      {"empty items", R"({"kind":"ObjectStoreList","items":[]})", std::vector<std::string>{}},
      {"no items", R"({"kind":"ObjectStoreList"})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    eas_.server().Script({MakeReply(200, c.body)});
    std::vector<std::string> names;
    // Starts as false so that the empty-list row proves something: the flag must turn true there
    // although the visitor is not called.
    bool had_items = false;
    base::Status st = client_->ForEachObjectStore(
        [&names](const v1alpha1::ObjectStore& o) {
          names.push_back(o.metadata.name);
          return base::Ok();
        },
        &had_items);
    ASSERT_TRUE(st.ok()) << st.error().message();
    ASSERT_EQ(had_items, c.names.has_value());
    if (!c.names) continue;
    EXPECT_EQ(names, *c.names);
  }
}

// Compares the streamed walk with the whole-reply list for the same body, both in the request sent
// and in the objects produced. The first body has a continue value in its metadata; the walk still
// has to yield just what that single reply holds.
TEST_F(EASClientTest, ForEachObjectStoreSendsTheListRequestAndVisitsItsItems) {
  const std::string bodies[] = {
      R"({"kind":"ObjectStoreList","metadata":{"continue":"more"},"items":[{"metadata":{"name":"b"}},{"metadata":{"name":"a"},"status":{"services":{"s3":["x"]}}}]})",
      R"({"kind":"ObjectStoreList","items":[]})",
      R"({"kind":"ObjectStoreList"})",
      R"({"kind":"ObjectStoreList","items":[{"metadata":{"name":"größe <&>"}}]})",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    eas_.server().Script({MakeReply(200, body)});
    base::Result<std::optional<std::vector<v1alpha1::ObjectStore>>> want = ListWhole();
    ASSERT_TRUE(want.ok()) << want.error().message();
    // Taken before the walk starts, because the walk's own request is the last one in the record
    // afterwards.
    const testsupport::RecordedRequest list_request = eas_.server().requests().back();

    eas_.server().Script({MakeReply(200, body)});
    std::vector<v1alpha1::ObjectStore> visited;
    bool had_items = false;
    base::Status st = client_->ForEachObjectStore(
        [&](const v1alpha1::ObjectStore& o) {
          visited.push_back(o);
          return base::Ok();
        },
        &had_items);
    ASSERT_TRUE(st.ok()) << st.error().message();
    const std::vector<testsupport::RecordedRequest> requests = eas_.server().requests();
    // Scripting a new reply does not clear the record. The first pass therefore already has two
    // requests, the list's and then the walk's, and the count grows with later passes.
    ASSERT_GE(requests.size(), 2u);
    const testsupport::RecordedRequest& r = requests.back();
    EXPECT_EQ(r.method, list_request.method);
    EXPECT_EQ(r.path, list_request.path);
    EXPECT_EQ(r.query, list_request.query);
    EXPECT_EQ(r.body, list_request.body);
    EXPECT_EQ(r.Header("Accept"), list_request.Header("Accept"));
    EXPECT_EQ(r.Header("Authorization"), list_request.Header("Authorization"));
    EXPECT_EQ(had_items, want->has_value());
    // A reply without items compares as an empty vector here; the line above is what separates the
    // two cases.
    EXPECT_EQ(visited, want->value_or(std::vector<v1alpha1::ObjectStore>{}));
  }
}

// The same errors as the whole-reply list; items before a failure part-way
// through the reply have been visited by then.
TEST_F(EASClientTest, ForEachObjectStoreFailsAsTheWholeReplyList) {
  // The visit counts follow from where the reply breaks. In the second row item "a" is complete
  // and visited before the bad capacity of the next one is reached, giving 1. The third ends
  // inside the array before an item, giving 0. In the last, the Status kind comes after the items,
  // so one visit has happened by the time the reply turns out to be a failure. A visitor with side
  // effects must allow for such partial runs.
  const struct {
    Reply reply;
    int visits;
  } cases[] = {
      {MakeReply(403, "forbidden: org mismatch", "text/plain"), 0},
      {MakeReply(200, R"({"items":[{"metadata":{"name":"a"}},{"spec":{"capacity":"bad"}}]})"), 1},
      {MakeReply(200, R"({"items":[)"), 0},
      {MakeReply(
           200,
           R"({"items":[{"metadata":{"name":"a"}}],"kind":"Status","status":"Failure","message":"gone"})"),
       1},
  };
  for (const auto& [reply, want_visits] : cases) {
    SCOPED_TRACE(reply.body);
    eas_.server().Script({reply});
    base::Result<std::optional<std::vector<v1alpha1::ObjectStore>>> want = ListWhole();
    ASSERT_FALSE(want.ok());
    // The same reply is scripted again so that the walk meets exactly the failure the list just
    // met.
    eas_.server().Script({reply});
    int visits = 0;
    base::Status st = client_->ForEachObjectStore(
        [&](const v1alpha1::ObjectStore&) {
          ++visits;
          return base::Ok();
        },
        nullptr);
    // The walk accepts a null had_items pointer, so callers that do not care about the flag can
    // omit it.
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), want.error().message());
    EXPECT_EQ(visits, want_visits);
  }
  // The visitor's own error comes back unwrapped.
  eas_.server().Script({MakeReply(200, R"({"items":[{"metadata":{"name":"a"}}]})")});
  base::Status st = client_->ForEachObjectStore(
      [](const v1alpha1::ObjectStore&) -> base::Status { return base::Error("full"); }, nullptr);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "full");
}

// Each client method adds its own verb, and for single objects the quoted name, in front of the
// server's message. The list row has a plain-text body instead of a Status object, so its message
// combines that text with the verb and resource of the request.
TEST_F(EASClientTest, FailuresAreWrapped) {
  // Inside a raw string \" stays a backslash and a quote. That is the escaping the text needs
  // within a JSON body, and the decoded message then shows plain quotes.
  const std::string not_found =
      testsupport::StatusBody(404, "NotFound", R"(objectstores.kesa.zorvik.com \"x\" not found)");
  const std::string conflict = testsupport::StatusBody(
      409, "AlreadyExists", R"(objectstores.kesa.zorvik.com \"x\" already exists)");
  const struct {
    std::string name;
    Reply reply;
    // Taking the client by const reference gives the five calls one signature, so a single loop
    // can run them.
    std::function<base::Status(const EASClient&)> call;
    std::string want;
  } cases[] = {
      {"get", MakeReply(404, not_found),
       [](const EASClient& c) {
         base::Result<v1alpha1::ObjectStore> r = c.GetObjectStore("x");
         // Get returns a value on success, so its outcome is reduced to a bare status to fit the
         // table.
         return r.ok() ? base::Ok() : base::Status(r.error());
       },
       R"(failed to get objectstore "x": objectstores.kesa.zorvik.com "x" not found)"},
      {"create", MakeReply(409, conflict),
       [](const EASClient& c) {
         // Only the name is set, so Validate would refuse this request. The expected error is
         // nevertheless the server's conflict, which shows that CreateObjectStore does not
         // validate; callers must do so beforehand.
         CreateObjectStoreRequest r;
         r.name = "x";
         return c.CreateObjectStore(r);
       },
       R"(failed to create objectstore "x": objectstores.kesa.zorvik.com "x" already exists)"},
      {"update", MakeReply(404, not_found),
       [](const EASClient& c) {
         return c.UpdateObjectStore("x", {"C", "K"});
       },
       R"(failed to update objectstore "x": objectstores.kesa.zorvik.com "x" not found)"},
      {"delete", MakeReply(404, not_found),
       [](const EASClient& c) { return c.DeleteObjectStore("x"); },
       R"(failed to delete objectstore "x": objectstores.kesa.zorvik.com "x" not found)"},
      {"list", MakeReply(403, "forbidden: org mismatch", "text/plain"),
       [](const EASClient& c) {
         return c.ForEachObjectStore([](const v1alpha1::ObjectStore&) { return base::Ok(); },
                                     nullptr);
       },
       "failed to list objectstores: forbidden: org mismatch (get objectstores.kesa.zorvik.com)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    eas_.server().Script({c.reply});
    base::Status st = c.call(*client_);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), c.want);
    // Error text may end up in output or logs, so the bearer token must not be part of it.
    EXPECT_EQ(st.error().message().find(testsupport::kEasToken), std::string::npos);
  }
}

// A slash would add a segment to the request path and address something else, so the name is
// refused before sending. The empty record also shows that building the client in SetUp makes no
// request.
TEST_F(EASClientTest, BadNameFailsWithoutARequest) {
  base::Result<v1alpha1::ObjectStore> got = client_->GetObjectStore("a/b");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(
      got.error().message(),
      R"(failed to get objectstore "a/b": invalid resource name "a/b": [may not contain '/'])");
  EXPECT_TRUE(eas_.server().requests().empty());
}

TEST(EASClientNew, EmptyConfigurationOutsideAPod) {
  testsupport::TempDir home;
  testsupport::ScopedEnv kubeconfig("KUBECONFIG", "");
  // Points the home directory at a fresh temporary one, so a kubeconfig belonging to whoever runs
  // the tests cannot be picked up.
  testsupport::ScopedEnv home_env("HOME", home.path().c_str());
  testsupport::ScopedEnv host("KUBERNETES_SERVICE_HOST", nullptr);
  testsupport::ScopedEnv port("KUBERNETES_SERVICE_PORT", nullptr);
  base::Result<EASClient> got = NewEASClient();
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(),
            "error loading kubeconfig: invalid configuration: no configuration has been provided, "
            "try setting KUBERNETES_MASTER environment variable");
}

// Neither the order nor the content of the files is arbitrary. The first has a context and a user
// but no cluster definition, so the "eas" cluster it refers to must come from the second. Its
// current-context wins because it is listed first, which selects bob's token over the one in the
// server's own file.
TEST(EASClientNew, TwoFilesMerge) {
  testsupport::LocalEas eas;
  ASSERT_TRUE(eas.ok());
  testsupport::TempDir dir;
  const std::string first = dir.Write("first",
                                      "apiVersion: v1\nkind: Config\ncurrent-context: main\n"
                                      "contexts:\n- name: main\n  context:\n    cluster: eas\n"
                                      "    user: bob\n"
                                      "users:\n- name: bob\n  user:\n    token: tok-bob\n");
  const std::string both = first + ":" + eas.kubeconfig();
  testsupport::ScopedEnv env("KUBECONFIG", both.c_str());
  base::Result<EASClient> client = NewEASClient();
  ASSERT_TRUE(client.ok()) << client.error().message();
  EXPECT_EQ(client->Token(), "tok-bob");
  eas.server().Script({MakeReply(200, kStoreReply)});
  ASSERT_TRUE(client->GetObjectStore("my-store").ok());
  // Token() reporting the merged value is not enough; the request itself must carry it.
  EXPECT_EQ(eas.server().requests().at(0).Header("Authorization"), "Bearer tok-bob");
}

// The kubeconfig is well formed and loads, and the bad certificate data is noticed only when the
// clientset is built. That is why the prefix differs from the "error loading kubeconfig" of the
// earlier stage.
TEST(EASClientNew, ClientsetErrorIsWrapped) {
  testsupport::TempDir dir;
  const std::string config =
      dir.Write("config", testsupport::KubeconfigBuilder("https://127.0.0.1:1")
                              .CaData("not a certificate")
                              .Token("t")
                              .Yaml());
  testsupport::ScopedEnv env("KUBECONFIG", config.c_str());
  base::Result<EASClient> got = NewEASClient();
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(),
            "error creating clientset: unable to load root certificates: unable to parse bytes as "
            "PEM block");
}

// The compatibility check and the command build their clients through one
// factory: the kubeconfig is read once for both while its file stays the
// same, and read again once the file changes or another file is chosen.
TEST(ClientFactoryFromEnv, ReadsTheKubeconfigAgainOnlyWhenItChanges) {
  testsupport::TempDir dir;
  const std::string first = dir.Write(
      "config", testsupport::KubeconfigBuilder("https://127.0.0.1:1").Token("tok-aaa").Yaml());
  // The lookup function captures this variable by reference, so assigning to it later acts like
  // changing KUBECONFIG between two calls. It is declared before the factory and so outlives it.
  std::string chosen = first;
  ClientFactory factory = ClientFactoryFromEnv(
      [&chosen](const std::string& name) { return name == "KUBECONFIG" ? chosen : std::string(); });
  const ClientFactory copy = factory;
  // Returns the token or, on failure, the error message, so one comparison covers both outcomes.
  auto token = [&factory] {
    base::Result<EASClient> client = factory.eas();
    return client.ok() ? client->Token() : client.error().message();
  };
  EXPECT_EQ(token(), "tok-aaa");

  // Same file, size and time stamp: the text already read is used.
  const auto stamp = std::filesystem::last_write_time(first);
  // "tok-bbb" is as long as "tok-aaa", which keeps the file size equal. The stream is a temporary
  // that closes at the end of this statement, so the text is on disk before the time stamp is put
  // back; restoring it earlier would let the write change it again.
  std::ofstream(first, std::ios::trunc)
      << testsupport::KubeconfigBuilder("https://127.0.0.1:1").Token("tok-bbb").Yaml();
  std::filesystem::last_write_time(first, stamp);
  EXPECT_EQ(token(), "tok-aaa");
  // A copy made before the first read (the compatibility check's and the
  // command's are such copies) shares what was read.
  base::Result<EASClient> from_copy = copy.eas();
  ASSERT_TRUE(from_copy.ok()) << from_copy.error().message();
  EXPECT_EQ(from_copy->Token(), "tok-aaa");

  // A rewritten file is read again.
  std::ofstream(first, std::ios::trunc)
      << testsupport::KubeconfigBuilder("https://127.0.0.1:1").Token("tok-cccc").Yaml();
  // The new token is one character longer, so the size differs even if a coarse file clock gives
  // the same time stamp as before.
  EXPECT_EQ(token(), "tok-cccc");

  // So is another file, and a missing one fails as on the first read.
  chosen = dir.Write("other",
                     testsupport::KubeconfigBuilder("https://127.0.0.1:1").Token("tok-ddd").Yaml());
  EXPECT_EQ(token(), "tok-ddd");
  chosen = dir.path() + "/missing";
  // The earlier token must not be served for a path with no file behind it. Such a path counts as
  // no configuration, hence the same message as with nothing set up at all.
  EXPECT_EQ(token(),
            "error loading kubeconfig: invalid configuration: no configuration has been provided, "
            "try setting KUBERNETES_MASTER environment variable");
}

}  // namespace
}  // namespace objectstore::clients
