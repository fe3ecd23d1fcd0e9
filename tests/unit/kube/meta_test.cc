/*
 * Checks how metadata values travel between JSON text and C++ objects. In the main path a text
 * goes through Parse into a base::Json, is decoded into a value, and returns through ToJson and
 * base::EncodeCompact, so one text comparison covers decoding, encoding and key order together.
 * Other tests cover time parsing, splitting apiVersion into group and version, and the
 * independence of deep copies. The tests share just the constant kFullObjectMeta and do not depend
 * on their order.
 */
#include "kube/meta.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json.h"

namespace kube {
namespace {

// A parse failure is recorded against the running test, and a default Json is returned so the
// caller still has a value to decode. The ASSERT macros would not compile here, because they
// return without a value.
base::Json Parse(const std::string& text) {
  base::Result<base::Json> json = base::ParseJson(text);
  EXPECT_TRUE(json.ok()) << json.error().message();
  return json.ok() ? *json : base::Json();
}

// Every field set, keys in the standard order, compact.
constexpr char kFullObjectMeta[] =
    R"({"name":"my-store","generateName":"my-","namespace":"ns1",)"
    R"("selfLink":"/apis/kesa.zorvik.com/v1alpha1/objectstores/my-store",)"
    R"("uid":"0b5c6e2a-1f3d-4c1e-9a8b-2f6d3c4b5a69","resourceVersion":"12345",)"
    R"("generation":3,"creationTimestamp":"2024-01-02T03:04:05Z",)"
    R"("deletionTimestamp":"2024-02-03T04:05:06Z","deletionGracePeriodSeconds":0,)"
    R"("labels":{"a":"1","b":"2"},"annotations":{"note":"x \u003c y \u0026 z"},)"
    R"("ownerReferences":[{"apiVersion":"v1","kind":"ConfigMap","name":"owner","uid":"u-1",)"
    R"("controller":true,"blockOwnerDeletion":false}],)"
    R"("finalizers":["kesa.zorvik.com/cleanup"],)"
    R"("managedFields":[{"manager":"orn","operation":"Update",)"
    R"("apiVersion":"kesa.zorvik.com/v1alpha1","time":"2024-01-02T03:04:05Z",)"
    R"("fieldsType":"FieldsV1","fieldsV1":{"f:spec":{"f:capacity":{},".":{}}},)"
    R"("subresource":"status"}]})";

TEST(ObjectMetaTest, FullRoundTripIsByteForByte) {
  base::Result<ObjectMeta> meta = ObjectMetaFromJson(Parse(kFullObjectMeta));
  ASSERT_TRUE(meta.ok()) << meta.error().message();
  EXPECT_EQ(base::EncodeCompact(ToJson(*meta)), kFullObjectMeta);

  EXPECT_EQ(meta->GetName(), "my-store");
  EXPECT_EQ(meta->GetNamespace(), "ns1");
  EXPECT_EQ(meta->GetGeneration(), 3);
  // Zero is a set value here: the optional holds 0 rather than being empty, which is why the key
  // survives the round trip above.
  EXPECT_EQ(meta->GetDeletionGracePeriodSeconds(), std::optional<int64_t>(0));
  EXPECT_EQ(meta->GetCreationTimestamp().String(), "2024-01-02T03:04:05Z");
  ASSERT_TRUE(meta->GetOwnerReferences().has_value());
  EXPECT_EQ((*meta->GetOwnerReferences())[0].block_owner_deletion, std::optional<bool>(false));
}

TEST(ObjectMetaTest, EncodeCases) {
  struct Case {
    const char* name;
    ObjectMeta meta;
    const char* want;
  };
  ObjectMeta name_only;
  name_only.SetName("x");
  ObjectMeta empty_collections;
  empty_collections.SetLabels(StringMap{});
  empty_collections.SetAnnotations(StringMap{});
  empty_collections.SetFinalizers(std::vector<std::string>{});
  empty_collections.SetOwnerReferences(std::vector<OwnerReference>{});
  ObjectMeta sorted;
  // Keys are written in byte order, where upper case comes before lower case: B is 0x42, a is 0x61
  // and z is 0x7A.
  sorted.SetLabels(StringMap{{"z", "1"}, {"B", "2"}, {"a", "3"}});
  ObjectMeta zero_deletion;
  // The deletion time is optional, so setting it to the zero Time still counts as present and
  // writes the key with null. A zero creation time is left out instead, as DecodeRules shows.
  zero_deletion.SetDeletionTimestamp(Time());
  ObjectMeta owner;
  // The four text keys are written even when empty, while controller and blockOwnerDeletion are
  // left out as long as they are unset.
  owner.SetOwnerReferences(std::vector<OwnerReference>{OwnerReference{}});
  const Case cases[] = {
      {"empty", ObjectMeta{}, "{}"},
      {"name only", name_only, R"({"name":"x"})"},
      {"empty maps and lists are left out", empty_collections, "{}"},
      {"map keys sorted", sorted, R"({"labels":{"B":"2","a":"3","z":"1"}})"},
      {"set deletion time that is zero", zero_deletion, R"({"deletionTimestamp":null})"},
      {"owner reference keys always written", owner,
       R"({"ownerReferences":[{"apiVersion":"","kind":"","name":"","uid":""}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base::EncodeCompact(ToJson(c.meta)), c.want);
  }
}

// Decoding keeps a difference that encoding drops, so the fields are inspected directly:
// re-encoding would give {} for both an empty and an absent collection.
TEST(ObjectMetaTest, AbsentAndEmptyCollectionsStayDistinct) {
  base::Result<ObjectMeta> empty =
      ObjectMetaFromJson(Parse(R"({"labels":{},"finalizers":[],"ownerReferences":[]})"));
  ASSERT_TRUE(empty.ok()) << empty.error().message();
  EXPECT_EQ(empty->labels, std::optional<StringMap>(StringMap{}));
  EXPECT_EQ(empty->finalizers, std::optional<std::vector<std::string>>(std::vector<std::string>{}));
  EXPECT_TRUE(empty->owner_references.has_value());
  EXPECT_FALSE(empty->annotations.has_value());

  // Members are applied in the order they appear. The first labels member fills the map and the
  // later null clears the optional again. A plain text field treats null differently: in
  // DecodeRules, name keeps its earlier value.
  base::Result<ObjectMeta> nulls = ObjectMetaFromJson(
      Parse(R"({"labels":{"a":"1"},"labels":null,"deletionGracePeriodSeconds":null,)"
            R"("deletionTimestamp":null,"managedFields":null})"));
  ASSERT_TRUE(nulls.ok()) << nulls.error().message();
  EXPECT_FALSE(nulls->labels.has_value());
  EXPECT_FALSE(nulls->deletion_grace_period_seconds.has_value());
  EXPECT_FALSE(nulls->deletion_timestamp.has_value());
  EXPECT_FALSE(nulls->managed_fields.has_value());
}

TEST(ObjectMetaTest, DecodeRules) {
  struct Case {
    const char* name;
    const char* in;
    const char* want;  // compact re-encoding, or the error
    bool ok;
  };
  // Repeated keys depend on the field: a second name replaces the first, while a second labels map
  // is merged into the first. In the time case 05:04:05.999 at +02:00 loses its fraction and moves
  // back two hours to 03:04:05Z. Type errors inside a field name the innermost struct and then the
  // path from the outside, as in OwnerReference.ownerReferences.controller. A malformed time
  // reports the quoted text without a field name.
  const Case cases[] = {
      {"keys in any letter case", R"({"NAME":"a","ResourceVersion":"7","GENERATION":2})",
       R"({"name":"a","resourceVersion":"7","generation":2})", true},
      {"later duplicate wins", R"({"name":"a","name":"b"})", R"({"name":"b"})", true},
      {"null leaves a text as it was", R"({"name":"a","name":null})", R"({"name":"a"})", true},
      {"unknown keys ignored", R"({"name":"a","extra":{"x":1}})", R"({"name":"a"})", true},
      {"fraction truncated, offset to UTC",
       R"({"creationTimestamp":"2024-01-02T05:04:05.999+02:00"})",
       R"({"creationTimestamp":"2024-01-02T03:04:05Z"})", true},
      {"zero creation time left out", R"({"creationTimestamp":"0001-01-01T00:00:00Z"})", "{}",
       true},
      {"label added to earlier labels", R"({"labels":{"a":"1"},"labels":{"b":"2"}})",
       R"({"labels":{"a":"1","b":"2"}})", true},
      {"wrong type names the field", R"({"name":5})",
       "json: cannot unmarshal number into field ObjectMeta.name of type string", false},
      {"fractional generation", R"({"generation":1.5})",
       "json: cannot unmarshal number 1.5 into field ObjectMeta.generation of type int64", false},
      {"time of the wrong type", R"({"creationTimestamp":12})",
       "json: cannot unmarshal number into field ObjectMeta.creationTimestamp of type Time", false},
      {"nested field", R"({"ownerReferences":[{"controller":"yes"}]})",
       "json: cannot unmarshal string into field OwnerReference.ownerReferences.controller of "
       "type bool",
       false},
      {"malformed time", R"({"creationTimestamp":"2024-13-01T00:00:00Z"})",
       R"(parsing time "2024-13-01T00:00:00Z": not an RFC 3339 time)", false},
      {"not an object", "[]", "json: cannot unmarshal array into value of type ObjectMeta", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<ObjectMeta> meta = ObjectMetaFromJson(Parse(c.in));
    if (c.ok) {
      ASSERT_TRUE(meta.ok()) << meta.error().message();
      EXPECT_EQ(base::EncodeCompact(ToJson(*meta)), c.want);
    } else {
      ASSERT_FALSE(meta.ok());
      EXPECT_EQ(meta.error().message(), c.want);
    }
  }
}

TEST(TimeTest, ParseAndString) {
  struct Case {
    const char* in;
    const char* want;  // canonical text, or empty when the text is refused
  };
  // The year limits apply after conversion to UTC. 0000-01-01T00:30:00+00:30 lands exactly on the
  // start of year 0 and is accepted, while 00:00:00+00:01 on that day falls one minute before it
  // and is refused; the end of 9999 works the same way. February 29 exists in 2000, which divides
  // by 400, but not in 1900. A fraction needs at least one digit, an offset needs its colon, and
  // second 60 is refused.
  const Case cases[] = {
      {"2024-01-02T03:04:05Z", "2024-01-02T03:04:05Z"},
      {"2024-01-02T03:04:05.123456789Z", "2024-01-02T03:04:05Z"},
      {"2024-01-01T00:30:00+01:00", "2023-12-31T23:30:00Z"},
      {"2024-02-29T23:59:59-00:30", "2024-03-01T00:29:59Z"},
      {"1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
      {"1969-12-31T23:59:59Z", "1969-12-31T23:59:59Z"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"},
      {"0000-01-01T00:30:00+00:30", "0000-01-01T00:00:00Z"},
      {"9999-12-31T23:30:00-00:29", "9999-12-31T23:59:00Z"},
      {"0000-01-01T00:00:00+00:01", ""},
      {"9999-12-31T23:59:59-00:01", ""},
      {"2023-02-29T00:00:00Z", ""},
      {"1900-02-29T00:00:00Z", ""},
      {"2000-02-29T12:00:00Z", "2000-02-29T12:00:00Z"},
      {"2024-04-31T00:00:00Z", ""},
      {"2024-13-01T00:00:00Z", ""},
      {"2024-00-10T00:00:00Z", ""},
      {"2024-01-00T00:00:00Z", ""},
      {"2024-01-02 03:04:05Z", ""},
      {"2024-01-02T03:04:05", ""},
      {"2024-01-02T03:04:60Z", ""},
      {"2024-01-02T03:04:05.Z", ""},
      {"2024-01-02T03:04:05+0100", ""},
      {"2024-01-02T03:04:05Zjunk", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    base::Result<Time> t = Time::Parse(c.in);
    if (*c.want == '\0') {
      EXPECT_FALSE(t.ok());
    } else {
      ASSERT_TRUE(t.ok()) << t.error().message();
      EXPECT_EQ(t->String(), c.want);
    }
  }
  // The zero Time is the first instant of year 1, not the Unix epoch, so FromUnix(0) counts as a
  // set time.
  EXPECT_TRUE(Time().IsZero());
  EXPECT_TRUE(Time::Parse("0001-01-01T00:00:00Z")->IsZero());
  EXPECT_FALSE(Time::FromUnix(0).IsZero());
}

TEST(TypeMetaTest, GroupVersionKind) {
  struct Case {
    const char* api_version;
    GroupVersionKind want;
  };
  // Without a slash the text is a bare version with an empty group. With two slashes both parts
  // come out empty and no error is raised, but the kind still passes through.
  const Case cases[] = {
      {"kesa.zorvik.com/v1alpha1", {"kesa.zorvik.com", "v1alpha1", "K"}},
      {"v1", {"", "v1", "K"}},
      {"", {"", "", "K"}},
      {"a/b/c", {"", "", "K"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.api_version);
    // TypeMeta takes the kind first, while GroupVersionKind takes it last. Both accept plain texts
    // here, so swapped values would still compile.
    TypeMeta meta{"K", c.api_version};
    EXPECT_EQ(meta.GetGroupVersionKind(), c.want);
  }

  TypeMeta meta;
  meta.SetGroupVersionKind({"kesa.zorvik.com", "v1alpha1", "ObjectStore"});
  EXPECT_EQ(meta, (TypeMeta{"ObjectStore", "kesa.zorvik.com/v1alpha1"}));
  meta.SetGroupVersionKind({"", "v1", "Status"});
  EXPECT_EQ(meta, (TypeMeta{"Status", "v1"}));
  // Parsing directly reports the same text that GetGroupVersionKind above turns into empty parts.
  EXPECT_EQ(ParseGroupVersion("a/b/c").error().message(), "unexpected GroupVersion string: a/b/c");
}

TEST(ListMetaTest, RoundTripAndOmission) {
  struct Case {
    const char* in;
    const char* want;
  };
  // A remainingItemCount of 0 is kept, because presence decides and not the number. The second
  // case gives its keys in reverse, one in another letter case, and gets them back in the fixed
  // order and spelling.
  const Case cases[] = {
      {R"({"selfLink":"/x","resourceVersion":"9","continue":"tok","remainingItemCount":0})",
       R"({"selfLink":"/x","resourceVersion":"9","continue":"tok","remainingItemCount":0})"},
      {R"({"remainingItemCount":12,"Continue":"c"})",
       R"({"continue":"c","remainingItemCount":12})"},
      {"{}", "{}"},
      {"null", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    base::Result<ListMeta> meta = ListMetaFromJson(Parse(c.in));
    ASSERT_TRUE(meta.ok()) << meta.error().message();
    EXPECT_EQ(base::EncodeCompact(ToJson(*meta)), c.want);
  }
}

TEST(StatusTest, RoundTripAndOmission) {
  struct Case {
    const char* in;
    const char* want;
  };
  // The metadata key is written even when empty, so {} gains a member. An empty details object is
  // kept if it was present, and an unset code is left out. In the third case code comes before
  // details on input but after it on output, since the encoder sets the order.
  const Case cases[] = {
      {R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure",)"
       R"("message":"objectstores.kesa.zorvik.com \"x\" not found","reason":"NotFound",)"
       R"("details":{"name":"x","group":"kesa.zorvik.com","kind":"objectstores","uid":"u",)"
       R"("causes":[{"reason":"FieldValueInvalid","message":"bad","field":"spec.capacity"}],)"
       R"("retryAfterSeconds":3},"code":404})",
       R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure",)"
       R"("message":"objectstores.kesa.zorvik.com \"x\" not found","reason":"NotFound",)"
       R"("details":{"name":"x","group":"kesa.zorvik.com","kind":"objectstores","uid":"u",)"
       R"("causes":[{"reason":"FieldValueInvalid","message":"bad","field":"spec.capacity"}],)"
       R"("retryAfterSeconds":3},"code":404})"},
      {"{}", R"({"metadata":{}})"},
      {R"({"code":500,"details":{}})", R"({"metadata":{},"details":{},"code":500})"},
      {R"({"metadata":{"resourceVersion":"3"},"status":"Success"})",
       R"({"metadata":{"resourceVersion":"3"},"status":"Success"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    base::Result<Status> status = StatusFromJson(Parse(c.in));
    ASSERT_TRUE(status.ok()) << status.error().message();
    EXPECT_EQ(base::EncodeCompact(ToJson(*status)), c.want);
  }
  EXPECT_EQ(StatusFromJson(Parse(R"({"code":"404"})")).error().message(),
            "json: cannot unmarshal string into field Status.code of type int32");
}

TEST(DeepCopyTest, CopiesAreIndependent) {
  base::Result<ObjectMeta> source = ObjectMetaFromJson(Parse(kFullObjectMeta));
  ASSERT_TRUE(source.ok()) << source.error().message();
  std::unique_ptr<ObjectMeta> copy = DeepCopy(&*source);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(*copy, *source);
  (*copy->labels)["a"] = "changed";
  copy->finalizers->push_back("more");
  (*copy->managed_fields)[0].fields_v1 = base::Json::Null();
  // The edits above reach into a map, a vector and a JSON subtree. If the copy shared storage for
  // one of them, the source would no longer encode to its first text.
  EXPECT_EQ(base::EncodeCompact(ToJson(*source)), kFullObjectMeta);
  // A null source gives a null copy. The type is spelled out because it cannot be deduced from
  // nullptr.
  EXPECT_EQ(DeepCopy<ObjectMeta>(nullptr), nullptr);

  ObjectMeta into;
  DeepCopyInto(*source, into);
  EXPECT_EQ(into, *source);
}

}  // namespace
}  // namespace kube
