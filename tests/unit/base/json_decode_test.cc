/*
 * Checks the decoder that fills C++ structs from parsed JSON. ConditionDecoder, SpecDecoder and
 * RequestDecoder each bind keys to the members of one struct and nest into one another; DecodeText
 * parses a text and runs the outermost on it. The tests then look at the members to see what each
 * kind of field accepts, how keys match, and what null, repeated keys and mismatches do. Several
 * fill the struct beforehand, since a fresh one can't show whether an old value was kept.
 */
#include "base/json_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace base {
namespace {

// Has no comparison operator, so the tests compare its members one by one.
struct Condition {
  std::string type;
  std::string status;
};

struct Spec {
  std::string region;
  int64_t size = 0;
  std::vector<Condition> conditions;
};

// Holds plain and optional members side by side, because null affects the two differently. The
// numbers start at 0 so that a member no key reached has a known value.
struct Request {
  std::string name;
  bool enable_tls = false;
  std::optional<bool> public_access;
  int64_t count = 0;
  int32_t replicas = 0;
  uint64_t limit = 0;
  double ratio = 0;
  std::vector<std::string> tags;
  std::optional<std::vector<std::string>> zones;
  std::map<std::string, std::string> labels;
  std::optional<std::map<std::string, std::string>> annotations;
  Spec spec;
  Json extra;
  std::optional<std::string> nickname;
  std::optional<int64_t> grace;
  std::optional<Condition> detail;
  std::optional<std::vector<Condition>> history;
};

// The decoder keeps the addresses of the members of c, so c must outlive it.
ObjectDecoder ConditionDecoder(Condition& c) {
  ObjectDecoder d("Condition");
  d.Field("type", StringField(&c.type)).Field("status", StringField(&c.status));
  return d;
}

ObjectDecoder SpecDecoder(Spec& s) {
  ObjectDecoder d("Spec");
  // ConditionDecoder is passed as a function, not called: the list has no elements yet, and each
  // one needs a decoder bound to itself.
  d.Field("region", StringField(&s.region))
      .Field("size", Int64Field(&s.size))
      .Field("conditions", RecordListField<Condition>(&s.conditions, ConditionDecoder));
  return d;
}

// The decoder for spec is built right away, since r.spec already exists. For detail and history
// the function is handed over, as their records come into being only while decoding.
ObjectDecoder RequestDecoder(Request& r) {
  ObjectDecoder d("Request");
  d.Field("name", StringField(&r.name))
      .Field("enableTLS", BoolField(&r.enable_tls))
      .Field("publicAccess", OptionalBoolField(&r.public_access))
      .Field("count", Int64Field(&r.count))
      .Field("replicas", Int32Field(&r.replicas))
      .Field("limit", Uint64Field(&r.limit))
      .Field("ratio", DoubleField(&r.ratio))
      .Field("tags", StringListField(&r.tags))
      .Field("zones", OptionalStringListField(&r.zones))
      .Field("labels", StringMapField(&r.labels))
      .Field("annotations", OptionalStringMapField(&r.annotations))
      .Field("spec", RecordField(SpecDecoder(r.spec)))
      .Field("extra", JsonField(&r.extra))
      .Field("nickname", OptionalStringField(&r.nickname))
      .Field("grace", OptionalInt64Field(&r.grace))
      .Field("detail", OptionalRecordField<Condition>(&r.detail, ConditionDecoder))
      .Field("history", OptionalRecordListField<Condition>(&r.history, ConditionDecoder));
  return d;
}

// Parse errors are returned as they are, before r is touched. Nothing resets r, so a second call
// on the same Request builds on what the first one left.
Status DecodeText(std::string_view text, Request& r) {
  Result<Json> j = ParseJson(text);
  if (!j.ok()) return j.error();
  return RequestDecoder(r).Decode(*j);
}

// The 64-bit integers sit at the ends of their ranges, -2^63 and 2^64 - 1; a detour through double
// would lose the upper one's last digits. A null inside a list or map still counts as an element:
// an empty string in tags and labels, a default Condition in the record lists. The unknown key is
// skipped without an error.
TEST(ObjectDecoderTest, DecodesEveryFieldKind) {
  Request r;
  Status st = DecodeText(R"({
    "name": "store-a", "enableTLS": true, "publicAccess": false,
    "count": -9223372036854775808, "replicas": 3, "limit": 18446744073709551615,
    "ratio": 0.25, "tags": ["a", null, "b"], "zones": [],
    "labels": {"x": "1", "y": null}, "annotations": {},
    "spec": {"region": "r1", "size": 10,
             "conditions": [{"type": "Ready", "status": "True"}, null]},
    "extra": {"k": [1.50]},
    "nickname": "", "grace": -9223372036854775808, "detail": {"status": "False"},
    "history": [{"type": "Created"}, null],
    "unknown": {"ignored": true}
  })",
                         r);
  ASSERT_TRUE(st.ok()) << st.error().message();
  EXPECT_EQ(r.name, "store-a");
  EXPECT_TRUE(r.enable_tls);
  EXPECT_EQ(r.public_access, std::optional<bool>(false));
  EXPECT_EQ(r.count, INT64_MIN);
  EXPECT_EQ(r.replicas, 3);
  EXPECT_EQ(r.limit, UINT64_MAX);
  EXPECT_EQ(r.ratio, 0.25);
  EXPECT_EQ(r.tags, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(r.zones, std::optional<std::vector<std::string>>(std::vector<std::string>{}));
  EXPECT_EQ(r.labels, (std::map<std::string, std::string>{{"x", "1"}, {"y", ""}}));
  EXPECT_EQ(
      r.annotations,
      (std::optional<std::map<std::string, std::string>>(std::map<std::string, std::string>{})));
  EXPECT_EQ(r.spec.region, "r1");
  EXPECT_EQ(r.spec.size, 10);
  ASSERT_EQ(r.spec.conditions.size(), 2u);
  EXPECT_EQ(r.spec.conditions[0].type, "Ready");
  EXPECT_EQ(r.spec.conditions[0].status, "True");
  EXPECT_EQ(r.spec.conditions[1].type, "");
  // The number keeps its spelling, 1.50, where a trip through double would have lost the final
  // zero.
  EXPECT_EQ(EncodeCompact(r.extra), R"({"k":[1.50]})");
  EXPECT_EQ(r.nickname, std::optional<std::string>(""));
  EXPECT_EQ(r.grace, std::optional<int64_t>(INT64_MIN));
  ASSERT_TRUE(r.detail.has_value());
  EXPECT_EQ(r.detail->type, "");
  EXPECT_EQ(r.detail->status, "False");
  ASSERT_TRUE(r.history.has_value());
  ASSERT_EQ(r.history->size(), 2u);
  EXPECT_EQ((*r.history)[0].type, "Created");
  EXPECT_EQ((*r.history)[1].type, "");
}

// Both decodes use the same r: the first leaves the optionals unset, the second turns history into
// a set but empty list.
TEST(ObjectDecoderTest, OptionalFieldsStayAbsentWhenTheKeyIsMissing) {
  Request r;
  ASSERT_TRUE(DecodeText(R"({"name":"a"})", r).ok());
  EXPECT_EQ(r.nickname, std::nullopt);
  EXPECT_EQ(r.grace, std::nullopt);
  EXPECT_FALSE(r.detail.has_value());
  EXPECT_FALSE(r.history.has_value());
  ASSERT_TRUE(DecodeText(R"({"history":[]})", r).ok());
  ASSERT_TRUE(r.history.has_value());
  EXPECT_TRUE(r.history->empty());
}

// Keys match without regard to case but otherwise in full, so nam, names and enable_tls are
// ignored. When one field matches several keys, the exact spelling has no precedence and the later
// key wins: name then Name gives b, the reverse gives a.
TEST(ObjectDecoderTest, KeyMatching) {
  const struct {
    std::string text;
    std::string want_name;
    bool want_tls;
  } cases[] = {
      {R"({"NAME":"a","EnableTls":true})", "a", true},
      {R"({"name":"a","Name":"b"})", "b", false},
      {R"({"Name":"b","name":"a"})", "a", false},
      {R"({"nam":"a","names":"b","enable_tls":true})", "", false},
      // A later duplicate wins.
      {"{\"name\":\"a\",\"enableTLS\":true,\"enableTLS\":false}", "a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Request r;
    Status st = DecodeText(c.text, r);
    ASSERT_TRUE(st.ok()) << st.error().message();
    EXPECT_EQ(r.name, c.want_name);
    EXPECT_EQ(r.enable_tls, c.want_tls);
  }
}

// The two fields differ only in case. "Key" goes to the field of exactly that name although "key"
// was added first; "KEY" equals neither and goes to the first one added.
TEST(ObjectDecoderTest, ExactMatchBeatsEarlierCaseInsensitiveMatch) {
  std::string lower, upper;
  ObjectDecoder d("Pair");
  d.Field("key", StringField(&lower)).Field("Key", StringField(&upper));
  ASSERT_TRUE(d.Decode(*ParseJson(R"({"Key":"U","KEY":"x"})")).ok());
  EXPECT_EQ(upper, "U");
  EXPECT_EQ(lower, "x");
}

// The two characters fold to k and s, so matching goes beyond ASCII letters. In the literal below,
// each hex escape ends because the next letter, i or t, is no hex digit; a letter from a to f
// there would become part of the escape.
TEST(ObjectDecoderTest, NonAsciiFoldingOfKeys) {
  int64_t kind = 0;
  std::string status;
  ObjectDecoder d("Folds");
  d.Field("kind", Int64Field(&kind)).Field("status", StringField(&status));
  // U+212A KELVIN SIGN and U+017F LATIN SMALL LETTER LONG S.
  ASSERT_TRUE(d.Decode(*ParseJson("{\"\xe2\x84\xaaind\":7,\"\xc5\xbftatus\":\"s\"}")).ok());
  EXPECT_EQ(kind, 7);
  EXPECT_EQ(status, "s");
}

// A null keeps plain strings, numbers, booleans and nested records as they were, unsets optionals
// and empties lists and maps. A raw Json member stores the null itself. Each member is set first
// so that keeping and clearing look different.
TEST(ObjectDecoderTest, NullRule) {
  Request r;
  r.name = "keep";
  r.enable_tls = true;
  r.count = 5;
  r.public_access = true;
  r.tags = {"t"};
  r.zones = std::vector<std::string>{"z"};
  r.labels = {{"a", "b"}};
  r.annotations = std::map<std::string, std::string>{{"a", "b"}};
  r.spec.region = "r";
  r.extra = Json::Int(1);
  r.nickname = "n";
  r.grace = 30;
  r.detail = Condition{"Ready", "True"};
  r.history = std::vector<Condition>{{"Created", "True"}};
  Status st = DecodeText(R"({"name":null,"enableTLS":null,"count":null,"publicAccess":null,
      "tags":null,"zones":null,"labels":null,"annotations":null,"spec":null,"extra":null,
      "nickname":null,"grace":null,"detail":null,"history":null})",
                         r);
  ASSERT_TRUE(st.ok()) << st.error().message();
  EXPECT_EQ(r.name, "keep");
  EXPECT_TRUE(r.enable_tls);
  EXPECT_EQ(r.count, 5);
  EXPECT_EQ(r.public_access, std::nullopt);
  EXPECT_TRUE(r.tags.empty());
  EXPECT_EQ(r.zones, std::nullopt);
  EXPECT_TRUE(r.labels.empty());
  EXPECT_EQ(r.annotations, std::nullopt);
  EXPECT_EQ(r.spec.region, "r");
  EXPECT_TRUE(r.extra.is_null());
  EXPECT_EQ(r.nickname, std::nullopt);
  EXPECT_EQ(r.grace, std::nullopt);
  EXPECT_FALSE(r.detail.has_value());
  EXPECT_FALSE(r.history.has_value());

  // A null in place of the whole object succeeds and changes nothing.
  Request untouched;
  untouched.name = "keep";
  ASSERT_TRUE(DecodeText("null", untouched).ok());
  EXPECT_EQ(untouched.name, "keep");
}

// Lists are replaced by the later key, while maps and records are merged: labels ends as x=1, y=3,
// and spec keeps region r1 with size 2. An optional record merges too, so detail has type b and
// the earlier status s. Lists of records are replaced whole, leaving only z.
TEST(ObjectDecoderTest, RepeatedKeys) {
  Request r;
  Status st = DecodeText(R"({"tags":["a","b"],"tags":["c"],
      "labels":{"x":"1","y":"2"},"labels":{"y":"3"},
      "spec":{"region":"r1","size":1},"spec":{"size":2},
      "detail":{"type":"a","status":"s"},"detail":{"type":"b"},
      "history":[{"type":"x"},{"type":"y"}],"history":[{"type":"z"}]})",
                         r);
  ASSERT_TRUE(st.ok()) << st.error().message();
  EXPECT_EQ(r.tags, (std::vector<std::string>{"c"}));
  EXPECT_EQ(r.labels, (std::map<std::string, std::string>{{"x", "1"}, {"y", "3"}}));
  EXPECT_EQ(r.spec.region, "r1");
  EXPECT_EQ(r.spec.size, 2);
  ASSERT_TRUE(r.detail.has_value());
  EXPECT_EQ(r.detail->type, "b");
  EXPECT_EQ(r.detail->status, "s");
  ASSERT_TRUE(r.history.has_value());
  ASSERT_EQ(r.history->size(), 1u);
  EXPECT_EQ((*r.history)[0].type, "z");
}

// A number's text appears in the message only where the field takes numbers but this one does not
// fit: 2147483648 is one above the int32 maximum, and 1e3 is refused for int64 despite being
// whole. A wrong container is reported with the container's type, a wrong element with the
// element's. The struct named is the innermost one entered, so the 7 in conditions is reported
// under Spec, but a bad type inside an element under Condition.
TEST(ObjectDecoderTest, TypeErrors) {
  const struct {
    std::string text;
    std::string want;
  } cases[] = {
      {R"({"enableTLS":"true"})",
       "json: cannot unmarshal string into field Request.enableTLS of type bool"},
      {R"({"publicAccess":1})",
       "json: cannot unmarshal number into field Request.publicAccess of type bool"},
      {R"({"name":1})", "json: cannot unmarshal number into field Request.name of type string"},
      {R"({"name":{}})", "json: cannot unmarshal object into field Request.name of type string"},
      {R"({"count":1.5})",
       "json: cannot unmarshal number 1.5 into field Request.count of type int64"},
      {R"({"count":1e3})",
       "json: cannot unmarshal number 1e3 into field Request.count of type int64"},
      {R"({"count":9223372036854775808})",
       "json: cannot unmarshal number 9223372036854775808 into field Request.count of type int64"},
      {R"({"count":"1"})", "json: cannot unmarshal string into field Request.count of type int64"},
      {R"({"replicas":2147483648})",
       "json: cannot unmarshal number 2147483648 into field Request.replicas of type int32"},
      {R"({"limit":-1})",
       "json: cannot unmarshal number -1 into field Request.limit of type uint64"},
      {R"({"ratio":1e400})",
       "json: cannot unmarshal number 1e400 into field Request.ratio of type float64"},
      {R"({"ratio":true})", "json: cannot unmarshal bool into field Request.ratio of type float64"},
      {R"({"tags":"a"})", "json: cannot unmarshal string into field Request.tags of type []string"},
      {R"({"tags":["a",2]})",
       "json: cannot unmarshal number into field Request.tags of type string"},
      {R"({"zones":{}})",
       "json: cannot unmarshal object into field Request.zones of type []string"},
      {R"({"labels":[]})",
       "json: cannot unmarshal array into field Request.labels of type map[string]string"},
      {R"({"annotations":{"a":false}})",
       "json: cannot unmarshal bool into field Request.annotations of type string"},
      {R"({"spec":"x"})", "json: cannot unmarshal string into field Request.spec of type Spec"},
      {R"({"spec":{"size":"1"}})",
       "json: cannot unmarshal string into field Spec.spec.size of type int64"},
      {R"({"spec":{"conditions":{}}})",
       "json: cannot unmarshal object into field Spec.spec.conditions of type []Condition"},
      {R"({"spec":{"conditions":[{"type":1}]}})",
       "json: cannot unmarshal number into field Condition.spec.conditions.type of type string"},
      {R"({"spec":{"conditions":[7]}})",
       "json: cannot unmarshal number into field Spec.spec.conditions of type Condition"},
      {R"({"nickname":1})",
       "json: cannot unmarshal number into field Request.nickname of type string"},
      {R"({"grace":"1"})", "json: cannot unmarshal string into field Request.grace of type int64"},
      {R"({"grace":1.5})",
       "json: cannot unmarshal number 1.5 into field Request.grace of type int64"},
      {R"({"grace":9223372036854775808})",
       "json: cannot unmarshal number 9223372036854775808 into field Request.grace of type int64"},
      {R"({"detail":[]})",
       "json: cannot unmarshal array into field Request.detail of type Condition"},
      {R"({"detail":{"type":1}})",
       "json: cannot unmarshal number into field Condition.detail.type of type string"},
      {R"({"history":{}})",
       "json: cannot unmarshal object into field Request.history of type []Condition"},
      {R"({"history":[7]})",
       "json: cannot unmarshal number into field Request.history of type Condition"},
      // The first mismatch is the result; decoding went on past it.
      {R"({"count":"1","enableTLS":1})",
       "json: cannot unmarshal string into field Request.count of type int64"},
      {"[]", "json: cannot unmarshal array into value of type Request"},
      {"\"x\"", "json: cannot unmarshal string into value of type Request"},
      {"{\"name\":\"a\"} x", "invalid character 'x' after top-level value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Request r;
    Status st = DecodeText(c.text, r);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), c.want);
  }
}

// A mismatch, unlike null, leaves optionals set. name comes last in the text, so its new value
// shows that decoding went on after five mismatches.
TEST(ObjectDecoderTest, MismatchKeepsFieldAndDecodingGoesOn) {
  Request r;
  r.count = 4;
  r.grace = 7;
  r.nickname = "n";
  r.detail = Condition{"Ready", "True"};
  r.history = std::vector<Condition>{{"Created", "True"}};
  Status st = DecodeText(
      R"({"count":"x","grace":"x","nickname":1,"detail":"x","history":"x","name":"after"})", r);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(r.count, 4);
  EXPECT_EQ(r.grace, std::optional<int64_t>(7));
  EXPECT_EQ(r.nickname, std::optional<std::string>("n"));
  ASSERT_TRUE(r.detail.has_value());
  EXPECT_EQ(r.detail->type, "Ready");
  ASSERT_TRUE(r.history.has_value());
  EXPECT_EQ(r.history->size(), 1u);
  EXPECT_EQ(r.name, "after");
}

// The mismatch at a is held back while decoding goes on; the error from the handler of q then ends
// decoding at once and is returned in place of the earlier one. So b is not read and second stays
// empty.
TEST(ObjectDecoderTest, HandlerErrorStopsDecodingAsItIs) {
  std::string first, second;
  ObjectDecoder d("Custom");
  d.Field("a", StringField(&first))
      .Field("q",
             [](const Json& v, DecodeContext& ctx) -> Status {
               if (v.is_string() && v.text() == "bad") {
                 // At the top level the path is just the key, hence "Custom.q".
                 return Errorf("bad value at {}.{}", ctx.struct_name(), ctx.path());
               }
               return Ok();
             })
      .Field("b", StringField(&second));
  Status st = d.Decode(*ParseJson(R"({"a":1,"q":"bad","b":"x"})"));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "bad value at Custom.q");
  EXPECT_EQ(second, "");
}

// The same words name the found value in mismatch messages, such as "cannot unmarshal string".
TEST(JsonKindNameTest, Names) {
  EXPECT_EQ(JsonKindName(*ParseJson("null")), "null");
  EXPECT_EQ(JsonKindName(*ParseJson("true")), "bool");
  EXPECT_EQ(JsonKindName(*ParseJson("1")), "number");
  EXPECT_EQ(JsonKindName(*ParseJson("\"\"")), "string");
  EXPECT_EQ(JsonKindName(*ParseJson("[]")), "array");
  EXPECT_EQ(JsonKindName(*ParseJson("{}")), "object");
}

}  // namespace
}  // namespace base
