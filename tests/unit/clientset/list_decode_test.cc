#include "clientset/list_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apis/objectstore/v1alpha1/json.h"
#include "http/http.h"

namespace clientset {
namespace {

namespace v1 = apis::objectstore::v1alpha1;

struct ReadResult {
  base::Status status;
  std::vector<v1::ObjectStore> items;
  v1::ObjectStoreList list;
};

/// Feeds `text` to a reader in pieces of `piece` bytes (0: all at once).
ReadResult ReadInPieces(const std::string& text, size_t piece, bool restartable) {
  ReadResult r;
  ObjectStoreListVisitor visitor;
  visitor.on_item = [&r](v1::ObjectStore&& item) {
    r.items.push_back(std::move(item));
    return base::Ok();
  };
  if (restartable) visitor.on_restart = [&r] { r.items.clear(); };
  ObjectStoreListReader reader(visitor);
  reader.Reset();
  const size_t step = piece == 0 ? text.size() : piece;
  // As the REST client does: a reader that knows its outcome is fed no more.
  for (size_t at = 0; at < text.size(); at += step) {
    if (!reader.Read(std::string_view(text).substr(at, step))) break;
  }
  r.status = reader.Finish();
  r.list = reader.list();
  return r;
}

std::string Nested(int depth, const std::string& inner) {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Texts of every shape a reply can take, well formed or not. The parser
// allows 10000 open containers: the document's object and the items array
// leave 9998 to an item.
std::vector<std::string> Texts() {
  return {
      R"({"kind":"ObjectStoreList","items":[{"metadata":{"name":"a"}},{"metadata":{"name":"b"}}]})",
      R"({})",
      R"({"items":[]})",
      R"({"items":null})",
      R"({"items":[null,{"spec":{"capacity":"1Gi"}}]})",
      R"({"items":[],"items":[{"metadata":{"name":"b"}}]})",
      R"({"items":null,"items":[{"metadata":{"name":"b"}}]})",
      R"({"ITEMS":[{"metadata":{"name":"upper"}}]})",
      "{\"item\xc5\xbf\":[{\"metadata\":{\"name\":\"long-s\"}}]}",
      R"({"it\u0065ms":[{"metadata":{"name":"escaped key"}}]})",
      "  {\"items\" : [ { \"metadata\" : { \"name\" : \"sp\\\"aced\" } } ] ,\r\n\t\"kind\" : \"L\" "
      "}  ",
      R"({"metadata":{"resourceVersion":"5","continue":"t"},"items":[]})",
      R"({"items":[{"metadata":{"annotations":{"x":"[{]}"}}}]})",
      R"({"items":[{"metadata":{"name":"a\\"}},{"metadata":{"name":"\"b\""}}]})",
      R"({"items":[{"metadata":{"name":"\ud83d\ude00 \ud800 \u00e9"}}]})",
      // One record is reused for every item: nothing of one item may stay
      // in the next, whatever fields, case or repetition each one has.
      R"({"items":[{"spec":{"capacity":"1Gi","regionName":"r","enableTLS":true},)"
      R"("metadata":{"labels":{"a":"b"},"finalizers":["f"]},"status":{"conditions":[{}]}},)"
      R"({"metadata":{"name":"b"}},null,{"kind":"K"}]})",
      R"({"Items":[{"METADATA":{"Name":"folded","name":"dup","name":null}},{"Spec":null}]})",
      // Served items, read where they lie or collected across pieces,
      // between items that need the general decoder.
      R"({"kind":"ObjectStoreList","items":[ {"kind":"ObjectStore","metadata":{"name":"s1",)"
      R"("uid":"u","resourceVersion":"2","generation":1,"creationTimestamp":"2026-12-15T22:04:10Z"},)"
      R"("spec":{"regionName":"r","vpcName":"v","capacity":"100Gi","enableTLS":false,"key":"k"},)"
      R"("status":{"conditions":[{"type":"Ready","status":"True"}],"services":{"s3":["u"]}}} ,)"
      R"({"metadata":{"name":"esc\"aped"}},{"status":{"certStatus":"Valid"}},)"
      R"({"metadata":{"labels":{"a":"b"},"labels":{"c":"d"}}}],"metadata":{"continue":"c"}})",
      R"({"items":[{"metadata":{"generation":3,"generation":1.5}},{"metadata":{"name":"n"}}]})",
      R"({"unknown":[1,-2.5e+3,0,true,false,null,{"x":[]}],"n":-0.5E-2,"items":[]})",
      "{\"items\":[{\"metadata\":{\"name\":\"" + std::string(70000, 'x') + "\"}}]}",
      R"(null)",
      R"( 12 )",
      R"("text")",
      R"(true)",
      R"([])",
      R"([1,{"a":[2]},"x"])",
      // Decoding failures.
      R"({"items":"nope"})",
      R"({"items":[1]})",
      R"({"items":[{"metadata":{"name":"a"}},"str",{"metadata":{"name":"c"}}]})",
      R"({"items":[null,[],{"metadata":{"name":"c"}}]})",
      R"({"items":[{"spec":{"capacity":"5x"}}]})",
      R"({"items":[{"metadata":{"name":"ok"}},{"spec":{"capacity":"bad"}}]})",
      R"({"items":[{"spec":{"regionName":7}},{"spec":{"capacity":"bad"}}]})",
      R"({"items":[{"spec":{"regionName":7}},{"metadata":{"name":"after"}}],"kind":8})",
      R"({"items":[{"metadata":{"name":"a"}}],"kind":7})",
      R"({"kind":7,"items":[{"metadata":{"name":"a"}}]})",
      // Syntax errors, at every level of the document.
      "",
      "   ",
      R"({"items":[{"metadata":{"name":"a"}}]} trailing)",
      R"({"items":[{"metadata":{"name":"a"}}])",
      R"({"items":[{"metadata":{"name":"a"}},]})",
      R"({"items":[{"metadata":{"name":"a"}} {"metadata":{"name":"b"}}]})",
      R"({"items":[{"metadata":{"name":"a"}}],"kind":7,})",
      R"({"items":[tru]})",
      R"({"items":[nul)",
      R"({"items" 1})",
      R"({"items":})",
      R"({,})",
      R"({"a":1 "b":2})",
      R"({"n":-})",
      R"({"n":-x})",
      R"({"n":1.})",
      R"({"n":1.x})",
      R"({"n":1e})",
      R"({"n":1e+})",
      R"({"n":01})",
      R"({"n":1x})",
      R"({"items":[1 2]})",
      R"({"items":[{"metadata":{"name":"a\\"}}]})",
      R"({"items":[{"metadata":{"name":"bad \x"}}]})",
      R"({"items":[{"metadata":{"name":"\u12"}}]})",
      "{\"items\":[{\"metadata\":{\"name\":\"ctl \x01\"}}]}",
      "{\"ke\x01y\":1}",
      R"({"\q":1})",
      R"({"items":[{"metadata":{"name":"a"},}]})",
      R"({"items":[{"metadata":{"name":"unclosed)",
      R"({"items":[{"metadata":{"name":"a"})",
      R"({"items":[{"metadata":{"name":"a"}})",
      R"({"items")",
      R"({"items":)",
      R"({"items":[)",
      R"([1 2])",
      R"("open)",
      R"(12 x)",
      R"(-)",
      "{\"items\":[" + Nested(9998, "") + "]}",
      "{\"items\":[" + Nested(9999, "") + "]}",
      "{\"items\":[" + Nested(9999, "x") + "]}",
      "{\"kind\":" + Nested(9999, "") + "}",
      "{\"kind\":" + Nested(10000, "") + "}",
      "{\"items\":[{\"a\" \"" + std::string(3 << 20, 'x') + "\"}]}",
  };
}

// Read in pieces of any size, the reader gives what decoding the whole
// text gives: the same items in order, the same list members, or the same
// error. A visitor that can take items back sees exactly the whole form's
// items even when a later "items" member replaces an earlier one.
TEST(ObjectStoreListReader, AgreesWithWholeTextDecodingInPiecesOfAnySize) {
  for (const std::string& text : Texts()) {
    SCOPED_TRACE(text.size() > 200 ? text.substr(0, 200) + "..." : text);
    base::Result<v1::ObjectStoreList> want = v1::DecodeObjectStoreList(text);
    std::vector<size_t> pieces = {0, 1, 2, 3, 7, 64, 4096};
    if (text.size() < 200) {
      for (size_t n = 4; n < text.size(); ++n) pieces.push_back(n);
    }
    for (size_t piece : pieces) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      ReadResult got = ReadInPieces(text, piece, /*restartable=*/true);
      ASSERT_EQ(got.status.ok(), want.ok())
          << (want.ok() ? got.status.error().message() : want.error().message());
      if (!want.ok()) {
        EXPECT_EQ(got.status.error().message(), want.error().message());
        continue;
      }
      EXPECT_EQ(got.items, want->items.value_or(std::vector<v1::ObjectStore>{}));
      v1::ObjectStoreList members = *want;
      if (members.items) members.items->clear();
      EXPECT_EQ(got.list, members);
    }
  }
}

// Items are handed on as they come: a reply that fails part-way has given
// its items up to the failure, no further.
TEST(ObjectStoreListReader, FailingReplyHandsOnItsItemsUpToTheFailure) {
  const struct {
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {R"({"items":[{"metadata":{"name":"a"}},{"metadata":{"name":"b"}},{"spec":{"capacity":"bad"}},{"metadata":{"name":"c"}}]})",
       {"a", "b"}},
      {R"({"items":[{"metadata":{"name":"a"}},{"spec":{"regionName":7}},{"metadata":{"name":"c"}}]})",
       {"a"}},
      {R"({"items":[{"metadata":{"name":"a"}},{"metadata":{"name":"b"}} x)", {"a", "b"}},
      {R"({"items":[{"metadata":{"name":"a"}},{"metadata":{"name":"b"})", {"a"}},
      {R"({"items":[{"metadata":{"name":"a"}}],"kind":7})", {"a"}},
      {R"({"kind":7,"items":[{"metadata":{"name":"a"}}]})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    base::Result<v1::ObjectStoreList> want = v1::DecodeObjectStoreList(c.text);
    ASSERT_FALSE(want.ok());
    for (size_t piece : {0, 1, 5}) {
      ReadResult got = ReadInPieces(c.text, piece, /*restartable=*/false);
      ASSERT_FALSE(got.status.ok());
      EXPECT_EQ(got.status.error().message(), want.error().message());
      std::vector<std::string> names;
      for (const v1::ObjectStore& item : got.items) names.push_back(item.metadata.name);
      EXPECT_EQ(names, c.names);
    }
  }
}

// Without a way to take items back, a second items member after items were
// handed on cannot be honoured and fails; after an empty or null one it
// can.
TEST(ObjectStoreListReader, SecondItemsMemberAfterHandedOnItemsFails) {
  const std::string kError =
      "the list reply has a second \"items\" member after items of the first were read";
  const struct {
    std::string text;
    std::string error;
    std::vector<std::string> names;
  } cases[] = {
      {R"({"items":[{"metadata":{"name":"a"}}],"items":[{"metadata":{"name":"b"}}]})",
       kError,
       {"a"}},
      {R"({"items":[{"metadata":{"name":"a"}}],"Items":null})", kError, {"a"}},
      {R"({"items":[],"items":[{"metadata":{"name":"b"}}]})", "", {"b"}},
      {R"({"items":null,"items":[{"metadata":{"name":"b"}}]})", "", {"b"}},
      // A syntax error still outranks it.
      {R"({"items":[{"metadata":{"name":"a"}}],"items":[{"metadata":{"name":"b"}}],})",
       "invalid character '}' looking for beginning of object key string",
       {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ReadResult got = ReadInPieces(c.text, 3, /*restartable=*/false);
    EXPECT_EQ(got.status.ok() ? "" : got.status.error().message(), c.error);
    std::vector<std::string> names;
    for (const v1::ObjectStore& item : got.items) names.push_back(item.metadata.name);
    EXPECT_EQ(names, c.names);
  }
}

TEST(ObjectStoreListReader, VisitorErrorStopsTheReading) {
  const std::string text =
      R"({"items":[{"metadata":{"name":"a"}},{"metadata":{"name":"b"}},{"metadata":{"name":"c"}}]})";
  std::vector<std::string> names;
  ObjectStoreListVisitor visitor;
  visitor.on_item = [&](v1::ObjectStore&& item) -> base::Status {
    names.push_back(item.metadata.name);
    if (item.metadata.name == "b") return base::Error("stop at b");
    return base::Ok();
  };
  ObjectStoreListReader reader(visitor);
  bool more = true;
  for (size_t at = 0; at < text.size() && more; at += 10) {
    more = reader.Read(std::string_view(text).substr(at, 10));
  }
  EXPECT_FALSE(more);
  base::Status st = reader.Finish();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "stop at b");
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(reader.Committed());
}

// A reply that never ends is given up at the bound on what may come
// without a complete value (a name, a number or white space that goes on
// and on) instead of growing or being read without limit; the list around
// it may be of any length. A reply already malformed is not read further.
TEST(ObjectStoreListReader, ReplyWithoutEndIsGivenUpAtTheBound) {
  const struct {
    std::string name;
    std::string start;
    char filler;
    std::string error;
    size_t most_fed;  // fed before Read returns false
  } cases[] = {
      {"a name", R"({"metadata":{"name":")", 'x', "a value in the list reply is larger than 64 MiB",
       http::kMaxBodyBytes},
      {"a number", R"({"metadata":{"name":"b"}}],"n":1)", '1',
       "a value in the list reply is larger than 64 MiB", http::kMaxBodyBytes},
      {"blanks between items", R"({"metadata":{"name":"b"}},)", ' ',
       "the list reply has more than 64 MiB of white space in a row", http::kMaxBodyBytes},
      {"blanks after the list", R"({"metadata":{"name":"b"}}]})", '\n',
       "the list reply has more than 64 MiB of white space in a row", http::kMaxBodyBytes},
      {"malformed", R"({"metadata":{"name":"b"}}]x)", 'x',
       "invalid character 'x' after object key:value pair", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int items = 0;
    ObjectStoreListVisitor visitor;
    visitor.on_item = [&](v1::ObjectStore&&) -> base::Status {
      ++items;
      return base::Ok();
    };
    ObjectStoreListReader reader(visitor);
    reader.Read(R"({"items":[{"metadata":{"name":"a"}},)" + c.start);
    const std::string chunk(size_t{1} << 20, c.filler);
    size_t fed = 0;
    bool more = true;
    while (more && fed < (size_t{80} << 20)) {
      more = reader.Read(chunk);
      fed += chunk.size();
    }
    EXPECT_FALSE(more);
    EXPECT_LE(fed, c.most_fed + chunk.size());
    base::Status st = reader.Finish();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), c.error);
    EXPECT_EQ(items, c.start.find("\"b\"") == std::string::npos ? 1 : 2);
  }
}

// Reset starts a new reading; a visitor that can take items back is told.
TEST(ObjectStoreListReader, ResetStartsOverAndCommitsOnlyWithoutRestart) {
  const std::string text = R"({"items":[{"metadata":{"name":"a"}},{"metadata":{"name":"b"}}]})";
  for (bool restartable : {false, true}) {
    SCOPED_TRACE(restartable);
    std::vector<std::string> names;
    int restarts = 0;
    ObjectStoreListVisitor visitor;
    visitor.on_item = [&](v1::ObjectStore&& item) {
      names.push_back(item.metadata.name);
      return base::Ok();
    };
    if (restartable)
      visitor.on_restart = [&] {
        ++restarts;
        names.clear();
      };
    ObjectStoreListReader reader(visitor);
    EXPECT_FALSE(reader.Committed());
    ASSERT_TRUE(reader.Read(text.substr(0, 40)));
    EXPECT_EQ(reader.Committed(), !restartable);
    reader.Reset();
    EXPECT_EQ(restarts, restartable ? 1 : 0);
    EXPECT_FALSE(reader.Committed());
    ASSERT_TRUE(reader.Read(text));
    ASSERT_TRUE(reader.Finish().ok());
    const std::vector<std::string> want =
        restartable ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{"a", "a", "b"};
    EXPECT_EQ(names, want);
  }
}

std::string Item(int i) {
  const std::string n = std::to_string(i);
  return R"({"metadata":{"name":"store-)" + n + R"(","uid":"6f1c2a9e-0000-4000-8000-)" +
         std::string(12 - n.size(), '0') + n + R"(","resourceVersion":")" + n +
         R"(","creationTimestamp":"2024-01-02T03:04:05Z","labels":{"org":"acme","tier":"gold"}},)"
         R"("spec":{"regionName":"region-1","regionID":"r-1","vpcName":"vpc-)" +
         n +
         R"(","capacity":"100Gi","enableTLS":true,"cert":"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n",)"
         R"("performanceClass":"Standard"},"status":{"conditions":[{"type":"Ready","status":"True",)"
         R"("reason":"Provisioned","message":"all services up"}],"certStatus":"Valid",)"
         R"("services":{"s3":["https://s3-)" +
         n + R"(.example:443"]},"oseEndpoint":"https://ose-)" + n + R"(.example:8443"}})";
}

TEST(ObjectStoreListReader, LargeListGivesEveryItemInOrder) {
  constexpr int kItems = 20000;
  std::string text = R"({"kind":"ObjectStoreList","apiVersion":"kesa.zorvik.com/v1alpha1",)"
                     R"("metadata":{"resourceVersion":"99"},"items":[)";
  for (int i = 0; i < kItems; ++i) {
    if (i > 0) text += ",\n";
    text += Item(i);
  }
  text += "]}";
  base::Result<v1::ObjectStoreList> want = v1::DecodeObjectStoreList(text);
  ASSERT_TRUE(want.ok()) << want.error().message();
  ReadResult got = ReadInPieces(text, 16384 + 7, /*restartable=*/false);
  ASSERT_TRUE(got.status.ok()) << got.status.error().message();
  EXPECT_EQ(got.items, *want->items);
  EXPECT_EQ(got.list.metadata.resource_version, "99");
  EXPECT_EQ(got.list.type_meta.kind, "ObjectStoreList");
}

}  // namespace
}  // namespace clientset
