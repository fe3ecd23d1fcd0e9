/*
 * Checks how object store records turn into JSON text and back. Encoded text is compared whole, so
 * key order, left-out keys and escapes all count. Decoding is mostly judged by encoding the result
 * again; where the encoder writes two states alike, the decoded fields are looked at directly.
 * Failures are compared by their full message. The last test fits the spec's fields into another
 * record's decoder and output.
 */
#include <gtest/gtest.h>

#include <string>

#include "apis/objectstore/v1alpha1/json.h"
#include "apis/objectstore/v1alpha1/types.h"
#include "base/json.h"

namespace apis::objectstore::v1alpha1 {
namespace {

// Compared whole, so it also shows that a quantity error reaches the caller without the field path
// that type mismatches carry.
constexpr char kFormatError[] =
    "quantities must match the regular expression "
    "'^([+-]?[0-9.]+)([eEinumkKMGTP]*[-+]?[0-9]*)$'";

kube::Quantity Q(const char* text) { return kube::Quantity::Parse(text).value(); }

TEST(ObjectStoreJsonTest, Encode) {
  ObjectStore named;
  named.type_meta = {"ObjectStore", "kesa.zorvik.com/v1alpha1"};
  named.metadata.name = "my-store";
  // Filled by position: regionName, regionID, vpcName, capacity, enableTLS, cert, key,
  // performanceClass. Swapping two of the strings still compiles. The empty regionID, cert and key
  // are left out of the output.
  named.spec = {"region-1", "", "vpc-1", Q("100Gi"), false, "", "", "Standard"};

  // An untouched record shows which keys are written even when empty: metadata, spec and status,
  // and within the spec regionName, vpcName, capacity as "0", enableTLS and performanceClass.
  // Empty kind and apiVersion are left out.
  ObjectStore bare;

  ObjectStore full;
  full.metadata.name = "s";
  full.spec = {"r", "rid", "v", Q("1024Mi"), true, "C", "K", "Large"};
  full.status.conditions = std::vector<Condition>{{"Ready", "True", "Provisioned", "ok"},
                                                  {"CertReady", "Unknown", "", ""}};
  full.status.cert_status = "Valid";
  // Entries come out in key order (absent, empty, s3), not as listed here. Inside the map an
  // absent list is written as null and an empty one as [], so neither entry is lost.
  full.status.services = ServiceMap{{"s3", std::vector<std::string>{"a", "b"}},
                                    {"empty", std::vector<std::string>{}},
                                    {"absent", std::nullopt}};
  full.status.ose_endpoint = "https://ose:8443";

  // Collections that are set but empty are left out just like unset ones, so the text alone can't
  // tell the two apart.
  ObjectStore empty_collections;
  empty_collections.status.conditions = std::vector<Condition>{};
  empty_collections.status.services = ServiceMap{};

  struct Case {
    const char* name;
    const ObjectStore& obj;
    const char* want;
  };
  const Case cases[] = {
      {"name and spec", named,
       R"({"kind":"ObjectStore","apiVersion":"kesa.zorvik.com/v1alpha1",)"
       R"("metadata":{"name":"my-store"},"spec":{"regionName":"region-1","vpcName":"vpc-1",)"
       R"("capacity":"100Gi","enableTLS":false,"performanceClass":"Standard"},"status":{}})"},
      {"empty record", bare,
       R"({"metadata":{},"spec":{"regionName":"","vpcName":"","capacity":"0",)"
       R"("enableTLS":false,"performanceClass":""},"status":{}})"},
      {"every field", full,
       R"({"metadata":{"name":"s"},"spec":{"regionName":"r","regionID":"rid","vpcName":"v",)"
       R"("capacity":"1Gi","enableTLS":true,"cert":"C","key":"K","performanceClass":"Large"},)"
       R"("status":{"conditions":[{"type":"Ready","status":"True","reason":"Provisioned",)"
       R"("message":"ok"},{"type":"CertReady","status":"Unknown"}],"certStatus":"Valid",)"
       R"("services":{"absent":null,"empty":[],"s3":["a","b"]},)"
       R"("oseEndpoint":"https://ose:8443"}})"},
      {"empty conditions and services left out", empty_collections,
       R"({"metadata":{},"spec":{"regionName":"","vpcName":"","capacity":"0",)"
       R"("enableTLS":false,"performanceClass":""},"status":{}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeObjectStore(c.obj), c.want);
  }
}

TEST(ObjectStoreJsonTest, EncodeHtmlSafe) {
  ObjectStore obj;
  obj.spec.cert = "-----BEGIN-----\n<a&b>\n";
  EXPECT_EQ(EncodeObjectStore(obj),
            R"({"metadata":{},"spec":{"regionName":"","vpcName":"","capacity":"0",)"
            R"("enableTLS":false,"cert":"-----BEGIN-----\n\u003ca\u0026b\u003e\n",)"
            R"("performanceClass":""},"status":{}})");
}

// Capacity may be a string or a bare number, whose text is read as a quantity: 1.5 becomes 1500m.
// A null keeps the default, 0. The two errors differ in cause: 5GiB fails the pattern because B is
// not among its suffix letters, while 5Gii matches the pattern, which allows G and i in any
// number, but Gii is no known suffix.
TEST(ObjectStoreJsonTest, DecodeCapacity) {
  struct Case {
    const char* capacity;
    const char* want;  // canonical text, or the error
    bool ok;
  };
  const Case cases[] = {
      {R"("1024Mi")", "1Gi", true},
      {"1000", "1k", true},
      {"1.5", "1500m", true},
      {R"("0Gi")", "0", true},
      {R"(" 500Gi ")", "500Gi", true},
      {"null", "0", true},
      {R"("ten")", kFormatError, false},
      {R"("")", kFormatError, false},
      {"true", kFormatError, false},
      {R"("5Gb")", kFormatError, false},
      {R"("5GiB")", kFormatError, false},
      {R"("5Gii")", "unable to parse quantity's suffix", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    // The capacity is spliced in as raw JSON, so string cases bring their own quotes: 1.5 gives
    // {"spec":{"capacity":1.5}}.
    base::Result<ObjectStore> obj =
        DecodeObjectStore(std::string(R"({"spec":{"capacity":)") + c.capacity + "}}");
    if (c.ok) {
      ASSERT_TRUE(obj.ok()) << obj.error().message();
      EXPECT_EQ(obj->spec.capacity.String(), c.want);
    } else {
      ASSERT_FALSE(obj.ok());
      EXPECT_EQ(obj.error().message(), c.want);
    }
  }
}

// Each expected text of a success also lists the defaults of keys the input lacks. In an error,
// the name before the first dot is the innermost record entered, followed by the path from the
// root: a bad type in a condition gives Condition.status.conditions.type, with no list index.
TEST(ObjectStoreJsonTest, DecodeRules) {
  struct Case {
    const char* name;
    const char* in;
    const char* want;  // compact re-encoding, or the error
    bool ok;
  };
  // A null regionName after "a" keeps "a", and a null item in a service list becomes an empty
  // string. A repeated services key adds to the map already read, whereas a repeated regionName
  // replaces the first value.
  const Case cases[] = {
      {"keys in any letter case",
       R"({"Kind":"ObjectStore","APIVERSION":"v","Metadata":{"Name":"n"},)"
       R"("SPEC":{"RegionName":"r","VPCNAME":"v","enabletls":true,"PerformanceClass":"Small"}})",
       R"({"kind":"ObjectStore","apiVersion":"v","metadata":{"name":"n"},)"
       R"("spec":{"regionName":"r","vpcName":"v","capacity":"0","enableTLS":true,)"
       R"("performanceClass":"Small"},"status":{}})",
       true},
      {"later duplicate wins", R"({"spec":{"regionName":"a","regionName":"b"}})",
       R"({"metadata":{},"spec":{"regionName":"b","vpcName":"","capacity":"0",)"
       R"("enableTLS":false,"performanceClass":""},"status":{}})",
       true},
      {"null leaves fields as they were",
       R"({"spec":{"regionName":"a","regionName":null,"enableTLS":true,"enableTLS":null},)"
       R"("status":null,"metadata":null})",
       R"({"metadata":{},"spec":{"regionName":"a","vpcName":"","capacity":"0",)"
       R"("enableTLS":true,"performanceClass":""},"status":{}})",
       true},
      {"unknown keys ignored", R"({"extra":1,"spec":{"future":[1,2]},"status":{"x":{}}})",
       R"({"metadata":{},"spec":{"regionName":"","vpcName":"","capacity":"0",)"
       R"("enableTLS":false,"performanceClass":""},"status":{}})",
       true},
      {"services with empty, absent and null-item lists",
       R"({"status":{"services":{"b":[],"a":null,"c":["x",null]}}})",
       R"({"metadata":{},"spec":{"regionName":"","vpcName":"","capacity":"0",)"
       R"("enableTLS":false,"performanceClass":""},)"
       R"("status":{"services":{"a":null,"b":[],"c":["x",""]}}})",
       true},
      {"repeated services key adds entries",
       R"({"status":{"services":{"a":["1"]},"services":{"b":["2"]}}})",
       R"({"metadata":{},"spec":{"regionName":"","vpcName":"","capacity":"0",)"
       R"("enableTLS":false,"performanceClass":""},)"
       R"("status":{"services":{"a":["1"],"b":["2"]}}})",
       true},
      {"wrong type names the field", R"({"spec":{"enableTLS":"yes"}})",
       "json: cannot unmarshal string into field ObjectStoreSpec.spec.enableTLS of type bool",
       false},
      {"wrong type of a condition field", R"({"status":{"conditions":[{"type":1}]}})",
       "json: cannot unmarshal number into field Condition.status.conditions.type of type "
       "string",
       false},
      {"conditions not a list", R"({"status":{"conditions":{}}})",
       "json: cannot unmarshal object into field ObjectStoreStatus.status.conditions of type "
       "[]Condition",
       false},
      {"services of the wrong type", R"({"status":{"services":["a"]}})",
       "json: cannot unmarshal array into field ObjectStoreStatus.status.services of type "
       "map[string][]string",
       false},
      {"service list of the wrong type", R"({"status":{"services":{"a":"b"}}})",
       "json: cannot unmarshal string into field ObjectStoreStatus.status.services of type "
       "[]string",
       false},
      {"not an object", R"("x")", "json: cannot unmarshal string into value of type ObjectStore",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<ObjectStore> obj = DecodeObjectStore(c.in);
    if (c.ok) {
      ASSERT_TRUE(obj.ok()) << obj.error().message();
      EXPECT_EQ(EncodeObjectStore(*obj), c.want);
    } else {
      ASSERT_FALSE(obj.ok());
      EXPECT_EQ(obj.error().message(), c.want);
    }
  }
}

// The encoder writes both states alike, so a round trip would miss a mix-up between them.
TEST(ObjectStoreJsonTest, AbsentAndEmptyConditionsStayDistinct) {
  base::Result<ObjectStore> empty = DecodeObjectStore(R"({"status":{"conditions":[]}})");
  ASSERT_TRUE(empty.ok()) << empty.error().message();
  EXPECT_EQ(empty->status.conditions,
            std::optional<std::vector<Condition>>(std::vector<Condition>{}));
  base::Result<ObjectStore> absent = DecodeObjectStore(R"({"status":{}})");
  ASSERT_TRUE(absent.ok()) << absent.error().message();
  EXPECT_FALSE(absent->status.conditions.has_value());
  EXPECT_FALSE(absent->status.services.has_value());
}

TEST(ObjectStoreJsonTest, TrailingTextFails) {
  EXPECT_FALSE(DecodeObjectStore(R"({"spec":{}} x)").ok());
  EXPECT_FALSE(DecodeObjectStore(R"({"spec":{}}{})").ok());
  EXPECT_TRUE(DecodeObjectStore(" {\"spec\":{}} \n").ok());
}

// The texts are equal only if no key is lost and the encoder keeps this order, so a key added to
// the reply must be one the records hold. An empty conditions list would not survive, as the
// encoder leaves it out.
TEST(ObjectStoreJsonTest, ServerObjectRoundTrip) {
  // A reply as a server writes it, keys in the resource's order.
  const std::string reply =
      R"({"kind":"ObjectStore","apiVersion":"kesa.zorvik.com/v1alpha1",)"
      R"("metadata":{"name":"my-store","uid":"u-1","resourceVersion":"42","generation":1,)"
      R"("creationTimestamp":"2024-05-06T07:08:09Z","labels":{"team":"a"},)"
      R"("finalizers":["kesa.zorvik.com/finalizer"]},)"
      R"("spec":{"regionName":"region-1","regionID":"rid-1","vpcName":"vpc-1",)"
      R"("capacity":"500Gi","enableTLS":true,"cert":"C","key":"K",)"
      R"("performanceClass":"Standard"},)"
      R"("status":{"conditions":[{"type":"Ready","status":"True"}],"certStatus":"Valid",)"
      R"("services":{"s3":["https://s3.example"]},"oseEndpoint":"https://ose.example"}})";
  base::Result<ObjectStore> obj = DecodeObjectStore(reply);
  ASSERT_TRUE(obj.ok()) << obj.error().message();
  EXPECT_EQ(EncodeObjectStore(*obj), reply);
}

// Missing and null items both decode to an unset list, written as "items":null, while [] stays [].
// The key is thus written in either state, unlike conditions in an object. A null inside the list
// yields a default object instead of being skipped, so the number of items is kept.
TEST(ObjectStoreListJsonTest, Items) {
  struct Case {
    const char* in;
    const char* want;
    bool has_items;
  };
  const Case cases[] = {
      {R"({"kind":"ObjectStoreList","metadata":{"continue":"c"}})",
       R"({"kind":"ObjectStoreList","metadata":{"continue":"c"},"items":null})", false},
      {R"({"items":null})", R"({"metadata":{},"items":null})", false},
      {R"({"items":[]})", R"({"metadata":{},"items":[]})", true},
      {R"({"Items":[{"metadata":{"name":"a"}},null]})",
       R"({"metadata":{},"items":[{"metadata":{"name":"a"},"spec":{"regionName":"",)"
       R"("vpcName":"","capacity":"0","enableTLS":false,"performanceClass":""},"status":{}},)"
       R"({"metadata":{},"spec":{"regionName":"","vpcName":"","capacity":"0",)"
       R"("enableTLS":false,"performanceClass":""},"status":{}}]})",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    base::Result<ObjectStoreList> list = DecodeObjectStoreList(c.in);
    ASSERT_TRUE(list.ok()) << list.error().message();
    EXPECT_EQ(list->items.has_value(), c.has_items);
    EXPECT_EQ(EncodeObjectStoreList(*list), c.want);
  }
  EXPECT_EQ(DecodeObjectStoreList(R"({"items":[{"spec":{"capacity":"x"}}]})").error().message(),
            kFormatError);
}

TEST(ObjectStoreSpecJsonTest, EmbeddedInAnotherRecord) {
  // A record that holds a name beside the spec's own keys.
  std::string name;
  ObjectStoreSpec spec;
  // The decoder writes into name and spec, so both must live until Decode has run.
  base::ObjectDecoder d("Request");
  d.Field("name", base::StringField(&name));
  // The spec's keys are registered next to name, so they are read from the same object instead of
  // from a nested "spec".
  AddObjectStoreSpecFields(d, spec);
  base::Result<base::Json> json =
      base::ParseJson(R"({"name":"my-store","RegionName":"r","VPCNAME":"v","capacity":"100Gi",)"
                      R"("performanceClass":"Standard"})");
  ASSERT_TRUE(json.ok());
  ASSERT_TRUE(d.Decode(*json).ok());
  EXPECT_EQ(name, "my-store");

  base::Json out = base::Json::Object();
  out.Add("name", base::Json::String(name));
  // Keys are appended after those already in out, so name stays first. enableTLS is written as
  // false though the input did not hold it.
  AppendObjectStoreSpec(out, spec);
  EXPECT_EQ(base::EncodeCompact(out),
            R"({"name":"my-store","regionName":"r","vpcName":"v","capacity":"100Gi",)"
            R"("enableTLS":false,"performanceClass":"Standard"})");
}

}  // namespace
}  // namespace apis::objectstore::v1alpha1
