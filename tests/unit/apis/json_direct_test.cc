#include "apis/objectstore/v1alpha1/json_direct.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "apis/objectstore/v1alpha1/json.h"
#include "base/json.h"
#include "kube/time.h"

namespace apis::objectstore::v1alpha1 {
namespace {

// An instance as servers send it, with every field the direct path reads.
constexpr char kFullItem[] =
    R"({"kind":"ObjectStore","apiVersion":"kesa.zorvik.com/v1alpha1",)"
    R"("metadata":{"name":"store-1","generateName":"store-","namespace":"team",)"
    R"("selfLink":"/x","uid":"4d92","resourceVersion":"17","generation":-3,)"
    R"("creationTimestamp":"2026-12-15T22:04:10Z","deletionTimestamp":"2026-12-16T01:02:03.5+02:00",)"
    R"("deletionGracePeriodSeconds":30,"labels":{"b":"2","a":"1"},"annotations":{},)"
    R"("finalizers":["f1","f2"]},)"
    R"("spec":{"regionName":"r","regionID":"r-1","vpcName":"v","capacity":" 1.5Gi ",)"
    R"("enableTLS":true,"cert":"C","key":"K","performanceClass":"Large"},)"
    R"("status":{"conditions":[{"type":"Ready","status":"False","reason":"R","message":"M"},{}],)"
    R"("certStatus":"Valid","services":{"s3":["https://a","https://b"],"iam":[]},)"
    R"("oseEndpoint":"https://o"}})";

// The shape the emulator and the benchmarks serve, spaced as a pretty
// printer would.
constexpr char kServedItem[] = R"({
  "kind": "ObjectStore", "apiVersion": "kesa.zorvik.com/v1alpha1",
  "metadata": {"name": "store-00001", "uid": "4d920bc9", "resourceVersion": "2",
               "generation": 1, "creationTimestamp": "2026-12-15T22:04:10Z"},
  "spec": {"regionName": "region-1", "vpcName": "vpc-1", "capacity": "100Gi",
           "enableTLS": false, "performanceClass": "Standard"},
  "status": {"conditions": [{"type": "Ready", "status": "True", "reason": "Provisioned",
                             "message": "instance is ready"}],
             "certStatus": "Valid", "services": {"s3": ["https://127.0.0.9:1/s3/store-00001"]},
             "oseEndpoint": "https://127.0.0.9:1/ose/store-00001"}
})";

/// Whatever the direct reader takes whole, the general decoder decodes to
/// the same record. The memo is carried from text to text, as in a list.
void ExpectAgreesWhenTaken(const std::string& text, CapacityMemo& memo, bool& taken) {
  ObjectStore direct;
  const size_t n = ReadObjectStoreDirect(text, direct, memo);
  taken = n == text.size();
  if (!taken) return;
  base::Result<ObjectStore> general = DecodeObjectStore(text);
  ASSERT_TRUE(general.ok()) << text << "\n" << general.error().message();
  EXPECT_TRUE(*general == direct) << text;
}

std::string Indented(const ObjectStore& o, int level) {
  std::string out;
  EXPECT_TRUE(base::AppendIndent(out, ToJson(o), level).ok());
  return out;
}

TEST(ObjectStoreDirectJson, TakesTheServedShapesAndAgreesWithTheGeneralDecoder) {
  CapacityMemo memo;
  for (const std::string text : {kFullItem, kServedItem, "{}", R"( {"status":{}})"}) {
    bool taken = false;
    ExpectAgreesWhenTaken(text, memo, taken);
    EXPECT_TRUE(taken) << text;
  }
  // What follows the object is not read.
  ObjectStore o;
  EXPECT_EQ(ReadObjectStoreDirect(std::string(kServedItem) + ",{\"kind\"", o, memo),
            std::string(kServedItem).size());
}

TEST(ObjectStoreDirectJson, LeavesEverythingElseToTheGeneralPath) {
  // Each is valid JSON the general decoder reads by rules the direct
  // reader does not repeat, or is not valid at all.
  const std::vector<std::string> left = {
      R"({"metadata":{"name":"a","name":"b"}})",             // duplicate key
      R"({"Metadata":{"name":"a"}})",                        // key in another case
      R"({"metadata":{"name":null}})",                       // null
      R"({"metadata":{"name":"a\"b"}})",                     // escape
      "{\"metadata\":{\"name\":\"\xc3\xa9\"}}",              // non-ASCII
      "{\"metadata\":{\"name\":\"\xff\"}}",                  // invalid UTF-8
      "{\"metadata\":{\"name\":\"a\tb\"}}",                  // control byte
      R"({"other":1})",                                      // unknown key
      R"({"metadata":{"generation":1.0}})",                  // fraction
      R"({"metadata":{"generation":1e2}})",                  // exponent
      R"({"metadata":{"generation":01}})",                   // leading zero
      R"({"metadata":{"generation":1234567890123456789}})",  // 19 digits
      R"({"metadata":{"generation":"1"}})",                  // mismatch
      R"({"metadata":{"creationTimestamp":"yesterday"}})",   // bad time
      R"({"metadata":{"ownerReferences":[]}})",
      R"({"metadata":{"managedFields":[]}})",
      R"({"spec":{"capacity":"lots"}})",  // bad quantity
      R"({"spec":{"capacity":5}})",       // number quantity
      R"({"spec":{"enableTLS":"true"}})",
      R"({"spec":{"enableTLS":tru}})",
      R"({"status":{"services":{"s3":null}}})",
      R"({"status":{"conditions":[null]}})",
      R"({"kind":"a",})",
      R"({"kind":"a" "apiVersion":"b"})",
      R"({"kind" "a"})",
      R"([])",
      R"(null)",
  };
  CapacityMemo memo;
  for (const std::string& text : left) {
    ObjectStore o;
    EXPECT_EQ(ReadObjectStoreDirect(text, o, memo), 0u) << text;
  }
  // A byte that is not plain is seen wherever it lies in a string, and
  // plain bytes never stop one.
  for (size_t at = 0; at < 41; ++at) {
    for (char c : {'\\', '\x01', '\x1f', '\x80', '\xff'}) {
      std::string name(41, 'n');
      name[at] = c;
      ObjectStore o;
      EXPECT_EQ(ReadObjectStoreDirect("{\"metadata\":{\"name\":\"" + name + "\"}}", o, memo), 0u)
          << at << " " << int{c};
    }
    for (char c : {' ', '~', '\x7f', '!', '#'}) {
      std::string name(41, 'n');
      name[at] = c;
      bool taken = false;
      ExpectAgreesWhenTaken("{\"metadata\":{\"name\":\"" + name + "\"}}", memo, taken);
      EXPECT_TRUE(taken) << at << " " << int{c};
    }
  }
  // An item cut anywhere is never taken: the rest of it is still to come.
  const std::string full = kFullItem;
  for (size_t cut = 0; cut < full.size(); ++cut) {
    ObjectStore o;
    EXPECT_EQ(ReadObjectStoreDirect(full.substr(0, cut), o, memo), 0u) << cut;
  }
}

TEST(ObjectStoreDirectJson, MutatedTextsTakenWholeDecodeAsTheGeneralDecoderDoes) {
  // Random edits of real items: the direct reader may leave any of them
  // to the general path, but one it takes must decode identically.
  const std::string alphabet = "{}[]:,\"\\ \n0123456789.-+eEtrufalsn xAZ\x01\x1f\x7f\xc3\xa9";
  std::mt19937 rng(20261215);
  CapacityMemo memo;
  int taken_count = 0;
  for (const std::string seed : {kFullItem, kServedItem}) {
    for (int round = 0; round < 4000; ++round) {
      std::string text = seed;
      const int edits = 1 + static_cast<int>(rng() % 3);
      for (int e = 0; e < edits; ++e) {
        const size_t at = rng() % text.size();
        const char c = alphabet[rng() % alphabet.size()];
        switch (rng() % 3) {
          case 0:
            text[at] = c;
            break;
          case 1:
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
            break;
          default:
            text.erase(at, 1);
            break;
        }
      }
      bool taken = false;
      ExpectAgreesWhenTaken(text, memo, taken);
      if (taken) ++taken_count;
    }
  }
  // Edits inside string values keep many texts valid and direct.
  EXPECT_GT(taken_count, 100);
}

TEST(ObjectStoreDirectJson, WriterWritesWhatTheGeneralEncoderWrites) {
  std::vector<ObjectStore> records;
  for (const std::string text : {kFullItem, kServedItem, "{}"}) {
    base::Result<ObjectStore> o = DecodeObjectStore(text);
    ASSERT_TRUE(o.ok());
    records.push_back(*o);
  }
  // Texts that need escapes, empty and absent lists and maps, a zero
  // deletion time and an absent endpoint list.
  ObjectStore odd = records[0];
  odd.metadata.name = "<a&b>\"\\\n\x01\xe2\x80\xa8\xff";
  odd.metadata.labels = kube::StringMap{{"k\"", "\xc3\xa9"}, {"", ""}};
  odd.metadata.annotations = kube::StringMap{};
  odd.metadata.finalizers = std::vector<std::string>{};
  odd.metadata.deletion_timestamp = kube::Time();
  odd.metadata.generation = 0;
  odd.status.conditions = std::vector<Condition>{};
  odd.status.services = ServiceMap{{"none", std::nullopt}, {"empty", std::vector<std::string>{}}};
  odd.spec.region_name.clear();
  records.push_back(odd);
  ObjectStore bare;
  bare.status.services = ServiceMap{};
  records.push_back(bare);
  // A byte to escape is seen wherever it lies in a text.
  for (size_t at = 0; at < 41; ++at) {
    for (char c : {'<', '>', '&', '"', '\\', '\x01', '\x7f', '\xc3', '~'}) {
      ObjectStore o;
      o.metadata.name = std::string(41, 'n');
      o.metadata.name[at] = c;
      records.push_back(o);
    }
  }

  CapacityMemo memo;
  for (const ObjectStore& o : records) {
    for (int level : {0, 1, 3, 40}) {
      std::string direct = "prefix";
      ASSERT_TRUE(AppendObjectStoreIndentDirect(direct, o, level, memo));
      EXPECT_EQ(direct, "prefix" + Indented(o, level));
    }
  }
}

TEST(ObjectStoreDirectJson, WriterLeavesOwnerReferencesAndManagedFieldsToTheGeneralEncoder) {
  ObjectStore owned;
  owned.metadata.owner_references = std::vector<kube::OwnerReference>{{}};
  ObjectStore managed;
  managed.metadata.managed_fields = std::vector<kube::ManagedFieldsEntry>{{}};
  CapacityMemo memo;
  for (const ObjectStore& o : {owned, managed}) {
    std::string out = "kept";
    EXPECT_FALSE(AppendObjectStoreIndentDirect(out, o, 1, memo));
    EXPECT_EQ(out, "kept");
  }
}

}  // namespace
}  // namespace apis::objectstore::v1alpha1
