#include "clientset/list_decode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "apis/objectstore/v1alpha1/json.h"

namespace clientset {
namespace {

namespace v1 = apis::objectstore::v1alpha1;

// The item-wise decoding must give exactly what decoding the whole text
// gives, value or error, whatever the text.
TEST(DecodeObjectStoreListText, AgreesWithWholeTextDecoding) {
  const std::vector<std::string> texts = {
      R"({"kind":"ObjectStoreList","items":[{"metadata":{"name":"a"}},{"metadata":{"name":"b"}}]})",
      R"({})",
      R"({"items":[]})",
      R"({"items":null})",
      R"({"items":[null,{"spec":{"capacity":"1Gi"}}]})",
      R"({"items":[{"metadata":{"name":"a"}}],"items":[{"metadata":{"name":"b"}}]})",
      R"({"items":[{"metadata":{"name":"a"}}],"items":null})",
      R"({"ITEMS":[{"metadata":{"name":"upper"}}]})",
      "{\"item\xc5\xbf\":[{\"metadata\":{\"name\":\"long-s\"}}]}",
      R"({"it\u0065ms":[{"metadata":{"name":"escaped key"}}]})",
      R"(  {"items" : [ { "metadata" : { "name" : "sp\"aced" } } ] , "kind" : "L" }  )",
      R"({"metadata":{"resourceVersion":"5","continue":"t"},"items":[]})",
      R"({"items":"nope"})",
      R"({"items":[1]})",
      R"({"items":[{"spec":{"capacity":"5x"}}]})",
      R"({"items":[{"spec":{"regionName":7}},{"spec":{"capacity":"bad"}}]})",
      R"({"items":[{"metadata":{"name":"a"}}]} trailing)",
      R"({"items":[{"metadata":{"name":"a"}}])",
      R"({"items":[{"metadata":{"name":"a"}},]})",
      R"({"items":[{"metadata":{"name":"a"}} {"metadata":{"name":"b"}}]})",
      R"({"items":[tru]})",
      R"({"kind":7,"items":[{"metadata":{"name":"a"}}]})",
      R"([])",
      R"(null)",
      "",
      R"({"items":[{"metadata":{"name":"a\\"}}]})",
      R"({"items":[{"metadata":{"name":"bad \x"}}]})",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    base::Result<v1::ObjectStoreList> want = v1::DecodeObjectStoreList(text);
    base::Result<v1::ObjectStoreList> got = DecodeObjectStoreListText(text);
    ASSERT_EQ(got.ok(), want.ok());
    if (want.ok()) {
      EXPECT_EQ(*got, *want);
    } else {
      EXPECT_EQ(got.error().message(), want.error().message());
    }
  }
}

// Well-formed replies must not fall back to building the whole tree.
TEST(DecodeObjectStoreListText, WellFormedRepliesAreTakenItemWise) {
  const std::vector<std::string> texts = {
      R"({"kind":"ObjectStoreList","items":[{"metadata":{"name":"a"}},{"metadata":{"name":"b"}}]})",
      R"({})",
      R"({"items":null})",
      R"({"items":[null,{"spec":{"capacity":"1Gi"}}]})",
      R"({"items":[{"metadata":{"name":"a"}}],"items":[{"metadata":{"name":"b"}}]})",
      R"({"ITEMS":[{"metadata":{"name":"upper"}}]})",
      R"(  {"items" : [ { "metadata" : { "name" : "sp\"aced\\" } } ] , "kind" : "L" }  )",
      R"({"items":[{"metadata":{"name":"a\\"}},{"metadata":{"name":"\"b\""}}]})",
      R"({"items":[{"metadata":{"annotations":{"x":"[{]}"}}}]})",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    base::Result<v1::ObjectStoreList> want = v1::DecodeObjectStoreList(text);
    ASSERT_TRUE(want.ok()) << want.error().message();
    std::optional<v1::ObjectStoreList> got = DecodeObjectStoreListItemWise(text);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, *want);
  }
}

// Visiting item by item must see exactly the items decoding the whole text
// gives, in order, or fail with its error having visited nothing.
TEST(ForEachObjectStoreListItem, AgreesWithWholeTextDecoding) {
  const std::vector<std::string> texts = {
      R"({"kind":"ObjectStoreList","items":[{"metadata":{"name":"a"}},{"metadata":{"name":"b"}}]})",
      R"({})",
      R"({"items":[]})",
      R"({"items":null})",
      R"({"items":[null,{"spec":{"capacity":"1Gi"}}]})",
      R"({"items":[{"metadata":{"name":"a"}}],"items":[{"metadata":{"name":"b"}}]})",
      R"({"items":[{"metadata":{"name":"a"}}],"items":null})",
      R"({"ITEMS":[{"metadata":{"name":"upper"}}]})",
      "{\"item\xc5\xbf\":[{\"metadata\":{\"name\":\"long-s\"}}]}",
      R"({"it\u0065ms":[{"metadata":{"name":"escaped key"}}]})",
      R"(  {"items" : [ { "metadata" : { "name" : "sp\"aced" } } ] , "kind" : "L" }  )",
      R"({"metadata":{"resourceVersion":"5","continue":"t"},"items":[]})",
      R"({"items":[{"metadata":{"annotations":{"x":"[{]}"}}}]})",
      R"({"items":[{"metadata":{"name":"a\\"}},{"metadata":{"name":"\"b\""}}]})",
      R"({"items":"nope"})",
      R"({"items":[1]})",
      R"({"items":[{"spec":{"capacity":"5x"}}]})",
      R"({"items":[{"metadata":{"name":"ok"}},{"spec":{"capacity":"bad"}}]})",
      R"({"items":[{"spec":{"regionName":7}},{"spec":{"capacity":"bad"}}]})",
      R"({"items":[{"metadata":{"name":"a"}}]} trailing)",
      R"({"items":[{"metadata":{"name":"a"}}])",
      R"({"items":[{"metadata":{"name":"a"}},]})",
      R"({"items":[{"metadata":{"name":"a"}} {"metadata":{"name":"b"}}]})",
      R"({"items":[tru]})",
      R"({"kind":7,"items":[{"metadata":{"name":"a"}}]})",
      R"([])",
      R"(null)",
      "",
      R"({"items":[{"metadata":{"name":"bad \x"}}]})",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    base::Result<v1::ObjectStoreList> want = v1::DecodeObjectStoreList(text);
    std::vector<v1::ObjectStore> visited;
    bool had_items = false;
    base::Status st = ForEachObjectStoreListItem(
        text,
        [&](const v1::ObjectStore& item) {
          visited.push_back(item);
          return base::Ok();
        },
        &had_items);
    ASSERT_EQ(st.ok(), want.ok());
    if (!want.ok()) {
      EXPECT_EQ(st.error().message(), want.error().message());
      EXPECT_TRUE(visited.empty());
      continue;
    }
    EXPECT_EQ(had_items, want->items.has_value());
    EXPECT_EQ(visited, want->items.value_or(std::vector<v1::ObjectStore>{}));
  }
}

TEST(ForEachObjectStoreListItem, VisitorErrorStopsTheWalk) {
  const std::string text =
      R"({"items":[{"metadata":{"name":"a"}},{"metadata":{"name":"b"}},{"metadata":{"name":"c"}}]})";
  std::vector<std::string> names;
  base::Status st = ForEachObjectStoreListItem(
      text,
      [&](const v1::ObjectStore& item) -> base::Status {
        names.push_back(item.metadata.name);
        if (item.metadata.name == "b") return base::Error("stop at b");
        return base::Ok();
      },
      nullptr);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "stop at b");
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

std::string Item(int i) {
  const std::string n = std::to_string(i);
  return R"({"metadata":{"name":"store-)" + n + R"(","uid":"6f1c2a9e-0000-4000-8000-)" +
         std::string(12 - n.size(), '0') + n +
         R"(","resourceVersion":")" + n +
         R"(","creationTimestamp":"2024-01-02T03:04:05Z","labels":{"org":"acme","tier":"gold"}},)"
         R"("spec":{"regionName":"region-1","regionID":"r-1","vpcName":"vpc-)" + n +
         R"(","capacity":"100Gi","enableTLS":true,"cert":"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n",)"
         R"("performanceClass":"Standard"},"status":{"conditions":[{"type":"Ready","status":"True",)"
         R"("reason":"Provisioned","message":"all services up"}],"certStatus":"Valid",)"
         R"("services":{"s3":["https://s3-)" + n + R"(.example:443"]},"oseEndpoint":"https://ose-)" +
         n + R"(.example:8443"}})";
}

TEST(DecodeObjectStoreListText, LargeListDecodesEveryItemInOrder) {
  constexpr int kItems = 20000;
  std::string text = R"({"kind":"ObjectStoreList","apiVersion":"kesa.zorvik.com/v1alpha1",)"
                     R"("metadata":{"resourceVersion":"99"},"items":[)";
  for (int i = 0; i < kItems; ++i) {
    if (i > 0) text += ",";
    text += Item(i);
  }
  text += "]}";
  base::Result<v1::ObjectStoreList> got = DecodeObjectStoreListText(text);
  ASSERT_TRUE(got.ok()) << got.error().message();
  ASSERT_TRUE(got->items.has_value());
  ASSERT_EQ(got->items->size(), static_cast<size_t>(kItems));
  for (int i : {0, 1, kItems / 2, kItems - 1}) {
    SCOPED_TRACE(i);
    base::Result<v1::ObjectStore> want = v1::DecodeObjectStore(Item(i));
    ASSERT_TRUE(want.ok());
    EXPECT_EQ((*got->items)[i], *want);
  }
  EXPECT_EQ(got->metadata.resource_version, "99");
  EXPECT_EQ(got->type_meta.kind, "ObjectStoreList");
}

TEST(ForEachObjectStoreListItem, LargeListVisitsEveryItemInOrder) {
  constexpr int kItems = 20000;
  std::string text = R"({"kind":"ObjectStoreList","items":[)";
  for (int i = 0; i < kItems; ++i) {
    if (i > 0) text += ",";
    text += Item(i);
  }
  text += "]}";
  int next = 0;
  bool had_items = false;
  base::Status st = ForEachObjectStoreListItem(
      text,
      [&](const v1::ObjectStore& item) -> base::Status {
        if (next == 0 || next == kItems / 2 || next == kItems - 1) {
          base::Result<v1::ObjectStore> want = v1::DecodeObjectStore(Item(next));
          EXPECT_TRUE(want.ok());
          if (want.ok()) {
            EXPECT_EQ(item, *want);
          }
        }
        EXPECT_EQ(item.metadata.name, "store-" + std::to_string(next));
        ++next;
        return base::Ok();
      },
      &had_items);
  ASSERT_TRUE(st.ok()) << st.error().message();
  EXPECT_TRUE(had_items);
  EXPECT_EQ(next, kItems);
}

}  // namespace
}  // namespace clientset
