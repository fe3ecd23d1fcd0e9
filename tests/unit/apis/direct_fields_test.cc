// Every field of an instance goes through the list path's direct reader and
// writer as it goes through the general decoder and encoder. A field the
// general encoder writes and the direct writer forgets is dropped by
// `instance list -o json` while `instance get -o json` shows it; a field the
// direct reader does not know sends every item to the slow general path.
// Records with every field set, then with each field empty or absent in
// turn, catch both; the member counts make a new field fail to compile here
// until it has a row. The rows are written out here, not taken from the
// field tables (apis/objectstore/fields.h), so that they also guard a
// reader or writer written by hand.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "apis/objectstore/fields.h"
#include "apis/objectstore/types.h"
#include "apis/objectstore/v1alpha1/conversion.h"
#include "apis/objectstore/v1alpha1/json.h"
#include "apis/objectstore/v1alpha1/json_direct.h"
#include "apis/objectstore/v1alpha1/types.h"
#include "base/json.h"
#include "kube/meta.h"
#include "kube/time.h"

namespace apis::objectstore::v1alpha1 {
namespace {

using fields::MemberCount;

static_assert(MemberCount<kube::ObjectMeta>() == 15 && MemberCount<ObjectStoreSpec>() == 8 &&
                  MemberCount<ObjectStoreStatus>() == 4 && MemberCount<Condition>() == 4,
              "a field was added: set it in EveryFieldSet and give it a row in Blanks");

kube::Time At(const char* text) { return kube::Time::Parse(text).value(); }

// Each text distinct, so that a field read into or written from another
// member shows; none needs an escape, so the direct reader takes them all.
ObjectStore EveryFieldSet() {
  ObjectStore o;
  o.type_meta = {"ObjectStore", "kesa.zorvik.com/v1alpha1"};
  kube::ObjectMeta& m = o.metadata;
  m.name = "store-1";
  m.generate_name = "store-";
  m.namespace_name = "team";
  m.self_link = "/self";
  m.uid = "4d92";
  m.resource_version = "17";
  m.generation = 3;
  m.creation_timestamp = At("2026-12-15T22:04:10Z");
  m.deletion_timestamp = At("2026-12-16T01:02:03Z");
  m.deletion_grace_period_seconds = 30;
  m.labels = kube::StringMap{{"a", "1"}, {"b", "2"}};
  m.annotations = kube::StringMap{{"note", "n"}};
  m.finalizers = std::vector<std::string>{"f1", "f2"};
  // Owner references and managed fields always take the general path.
  o.spec = {.region_name = "region-1",
            .region_id = "rid-1",
            .vpc_name = "vpc-1",
            .capacity = kube::Quantity::Parse("1536Mi").value(),
            .enable_tls = true,
            .cert = "CERT",
            .key = "KEY",
            .performance_class = "Large"};
  o.status.conditions = std::vector<Condition>{
      {.type = "Ready", .status = "False", .reason = "Provisioning", .message = "wait"},
      {.type = "CertReady", .status = "True", .reason = "Issued", .message = "done"}};
  o.status.cert_status = "Valid";
  o.status.services = ServiceMap{{"iam", std::vector<std::string>{}},
                                 {"s3", std::vector<std::string>{"https://a", "https://b"}}};
  o.status.ose_endpoint = "https://ose";
  return o;
}

struct Blank {
  const char* field;
  std::function<void(ObjectStore&)> clear;
  // Written as null, which the direct reader leaves to the general path.
  bool null = false;
};

// Each field empty or absent, as the encoders leave it out or write it
// empty; optional lists and maps also present and empty.
const std::vector<Blank>& Blanks() {
  static const std::vector<Blank> blanks = {
      {.field = "kind", .clear = [](ObjectStore& o) { o.type_meta.kind.clear(); }},
      {.field = "apiVersion", .clear = [](ObjectStore& o) { o.type_meta.api_version.clear(); }},
      {.field = "metadata.name", .clear = [](ObjectStore& o) { o.metadata.name.clear(); }},
      {.field = "metadata.generateName",
       .clear = [](ObjectStore& o) { o.metadata.generate_name.clear(); }},
      {.field = "metadata.namespace",
       .clear = [](ObjectStore& o) { o.metadata.namespace_name.clear(); }},
      {.field = "metadata.selfLink", .clear = [](ObjectStore& o) { o.metadata.self_link.clear(); }},
      {.field = "metadata.uid", .clear = [](ObjectStore& o) { o.metadata.uid.clear(); }},
      {.field = "metadata.resourceVersion",
       .clear = [](ObjectStore& o) { o.metadata.resource_version.clear(); }},
      {.field = "metadata.generation", .clear = [](ObjectStore& o) { o.metadata.generation = 0; }},
      {.field = "metadata.creationTimestamp",
       .clear = [](ObjectStore& o) { o.metadata.creation_timestamp = kube::Time(); }},
      {.field = "metadata.deletionTimestamp",
       .clear = [](ObjectStore& o) { o.metadata.deletion_timestamp.reset(); }},
      {.field = "metadata.deletionTimestamp zero",
       .clear = [](ObjectStore& o) { o.metadata.deletion_timestamp = kube::Time(); },
       .null = true},
      {.field = "metadata.deletionGracePeriodSeconds",
       .clear = [](ObjectStore& o) { o.metadata.deletion_grace_period_seconds.reset(); }},
      {.field = "metadata.labels", .clear = [](ObjectStore& o) { o.metadata.labels.reset(); }},
      {.field = "metadata.labels empty",
       .clear = [](ObjectStore& o) { o.metadata.labels = kube::StringMap{}; }},
      {.field = "metadata.annotations",
       .clear = [](ObjectStore& o) { o.metadata.annotations.reset(); }},
      {.field = "metadata.finalizers",
       .clear = [](ObjectStore& o) { o.metadata.finalizers.reset(); }},
      {.field = "metadata.finalizers empty",
       .clear = [](ObjectStore& o) { o.metadata.finalizers = std::vector<std::string>{}; }},
      {.field = "spec.regionName", .clear = [](ObjectStore& o) { o.spec.region_name.clear(); }},
      {.field = "spec.regionID", .clear = [](ObjectStore& o) { o.spec.region_id.clear(); }},
      {.field = "spec.vpcName", .clear = [](ObjectStore& o) { o.spec.vpc_name.clear(); }},
      {.field = "spec.capacity", .clear = [](ObjectStore& o) { o.spec.capacity = {}; }},
      {.field = "spec.enableTLS", .clear = [](ObjectStore& o) { o.spec.enable_tls = false; }},
      {.field = "spec.cert", .clear = [](ObjectStore& o) { o.spec.cert.clear(); }},
      {.field = "spec.key", .clear = [](ObjectStore& o) { o.spec.key.clear(); }},
      {.field = "spec.performanceClass",
       .clear = [](ObjectStore& o) { o.spec.performance_class.clear(); }},
      {.field = "status.conditions", .clear = [](ObjectStore& o) { o.status.conditions.reset(); }},
      {.field = "status.conditions empty",
       .clear = [](ObjectStore& o) { o.status.conditions = std::vector<Condition>{}; }},
      {.field = "status.conditions[].type",
       .clear = [](ObjectStore& o) { (*o.status.conditions)[1].type.clear(); }},
      {.field = "status.conditions[].status",
       .clear = [](ObjectStore& o) { (*o.status.conditions)[1].status.clear(); }},
      {.field = "status.conditions[].reason",
       .clear = [](ObjectStore& o) { (*o.status.conditions)[1].reason.clear(); }},
      {.field = "status.conditions[].message",
       .clear = [](ObjectStore& o) { (*o.status.conditions)[1].message.clear(); }},
      {.field = "status.certStatus", .clear = [](ObjectStore& o) { o.status.cert_status.clear(); }},
      {.field = "status.services", .clear = [](ObjectStore& o) { o.status.services.reset(); }},
      {.field = "status.services empty",
       .clear = [](ObjectStore& o) { o.status.services = ServiceMap{}; }},
      {.field = "status.services[] absent",
       .clear = [](ObjectStore& o) { (*o.status.services)["none"] = std::nullopt; },
       .null = true},
      {.field = "status.oseEndpoint",
       .clear = [](ObjectStore& o) { o.status.ose_endpoint.clear(); }},
  };
  return blanks;
}

struct Record {
  std::string field;  // the one cleared
  ObjectStore object;
  bool null = false;
};

/// The full record, then each row's.
std::vector<Record> Records() {
  std::vector<Record> records = {{.field = "none", .object = EveryFieldSet()}};
  for (const Blank& b : Blanks()) {
    ObjectStore o = EveryFieldSet();
    b.clear(o);
    records.push_back({.field = b.field, .object = std::move(o), .null = b.null});
  }
  return records;
}

TEST(ObjectStoreDirectFields, GeneralPathAndConversionsKeepEveryField) {
  const ObjectStore full = EveryFieldSet();
  base::Result<ObjectStore> back = DecodeObjectStore(EncodeObjectStore(full));
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_TRUE(*back == full) << EncodeObjectStore(*back);

  objectstore::ObjectStore internal;
  ASSERT_TRUE(ConvertToInternal(full, internal).ok());
  ObjectStore converted;
  ASSERT_TRUE(ConvertFromInternal(internal, converted).ok());
  converted.type_meta = full.type_meta;  // set by the registry, not by conversions
  EXPECT_TRUE(converted == full) << EncodeObjectStore(converted);
}

TEST(ObjectStoreDirectFields, WriterWritesEveryFieldAsTheGeneralEncoder) {
  CapacityMemo memo;
  for (const auto& [field, o, null] : Records()) {
    SCOPED_TRACE(field);
    std::string general;
    ASSERT_TRUE(base::AppendIndent(general, ToJson(o), 1).ok());
    std::string direct;
    ASSERT_TRUE(AppendObjectStoreIndentDirect(direct, o, 1, memo));
    EXPECT_EQ(direct, general);
  }
}

TEST(ObjectStoreDirectFields, ReaderTakesEveryFieldAndReadsItAsTheGeneralDecoder) {
  CapacityMemo memo;
  for (const auto& [field, o, null] : Records()) {
    SCOPED_TRACE(field);
    std::string indented;
    ASSERT_TRUE(base::AppendIndent(indented, ToJson(o), 0).ok());
    for (const std::string& text : {EncodeObjectStore(o), indented}) {
      base::Result<ObjectStore> general = DecodeObjectStore(text);
      ASSERT_TRUE(general.ok()) << general.error().message();
      ObjectStore direct;
      const size_t read = ReadObjectStoreDirect(text, direct, memo);
      if (null) {
        EXPECT_EQ(read, 0u) << text;
        continue;
      }
      ASSERT_EQ(read, text.size()) << "left to the general path: " << text;
      EXPECT_TRUE(direct == *general) << text;
    }
  }
}

}  // namespace
}  // namespace apis::objectstore::v1alpha1
