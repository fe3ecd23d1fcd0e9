/*
 * Checks how the v1alpha1 and internal forms of the object store types are registered in a
 * `kube::Scheme`, converted into each other and deep-copied. The scheme tests build a fresh
 * scheme, fill it with `AddToScheme`, then query it by kind, by C++ type or by field label. The
 * conversion tests send a sample to the internal form and back, some through the scheme's registry
 * and others by calling the conversion functions directly. The copy tests change or destroy one
 * side and look at the other. Inside this namespace, unqualified type names mean v1alpha1 and
 * `internal::` marks the other form.
 */
#include "apis/objectstore/register.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <typeindex>

#include "apis/objectstore/types.h"
#include "apis/objectstore/v1alpha1/conversion.h"
#include "apis/objectstore/v1alpha1/json.h"
#include "apis/objectstore/v1alpha1/register.h"
#include "apis/objectstore/v1alpha1/types.h"
#include "kube/options.h"
#include "kube/scheme.h"

namespace apis::objectstore::v1alpha1 {
namespace {

namespace internal = apis::objectstore;

// Unwraps the parse result with no check, so pass only literals known to be valid quantities.
kube::Quantity Q(const char* text) { return kube::Quantity::Parse(text).value(); }

// The spec is filled by position, so its values must follow the member order of `ObjectStoreSpec`:
// two neighbouring strings swapped would still compile.
ObjectStore SampleObjectStore() {
  ObjectStore obj;
  obj.type_meta = {"ObjectStore", "kesa.zorvik.com/v1alpha1"};
  obj.metadata.name = "my-store";
  obj.metadata.labels = kube::StringMap{{"team", "a"}};
  // Zero but present: a conversion or copy that took 0 for absent would fail the equality checks.
  obj.metadata.deletion_grace_period_seconds = 0;
  obj.spec = {"region-1", "rid", "vpc-1", Q("1.5Gi"), true, "C", "K", "Large"};
  obj.status.conditions = std::vector<Condition>{{"Ready", "True", "Done", "ok"},
                                                 {"CertReady", "False", "Expired", "renew"}};
  obj.status.cert_status = "Expired";
  // One service has a list and one has none, so that code turning an absent list into an empty one
  // is noticed.
  obj.status.services = ServiceMap{{"s3", std::vector<std::string>{"a"}}, {"none", std::nullopt}};
  obj.status.ose_endpoint = "https://ose";
  return obj;
}

TEST(RegisterTest, GroupVersions) {
  EXPECT_EQ(SchemeGroupVersion().String(), "kesa.zorvik.com/v1alpha1");
  EXPECT_EQ(internal::SchemeGroupVersion().String(), "kesa.zorvik.com/__internal");
}

TEST(RegisterTest, AddToSchemeRegistersKindsOptionsAndConversions) {
  kube::Scheme scheme;
  ASSERT_TRUE(AddToScheme(scheme).ok());
  const std::string group = "kesa.zorvik.com";
  for (const char* kind :
       {"ObjectStore", "ObjectStoreList", "ListOptions", "GetOptions", "DeleteOptions",
        "CreateOptions", "UpdateOptions", "PatchOptions", "WatchEvent"}) {
    SCOPED_TRACE(kind);
    EXPECT_TRUE(scheme.Recognizes({group, "v1alpha1", kind}));
  }
  // `Status` is looked up in the empty group at version v1, not in this API's own group like the
  // kinds above.
  EXPECT_TRUE(scheme.Recognizes({"", "v1", "Status"}));
  // The internal kinds are not part of the wire registration.
  EXPECT_FALSE(scheme.Recognizes({group, "__internal", "ObjectStore"}));

  // `New` hands back a base pointer. Both versions have a class called `ObjectStore`, so the cast
  // proves that the v1alpha1 one was made, and the check after it that kind and version are
  // already filled in.
  base::Result<std::unique_ptr<kube::Object>> made = scheme.New({group, "v1alpha1", "ObjectStore"});
  ASSERT_TRUE(made.ok()) << made.error().message();
  auto* obj = dynamic_cast<ObjectStore*>(made->get());
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->type_meta, (kube::TypeMeta{"ObjectStore", "kesa.zorvik.com/v1alpha1"}));

  EXPECT_EQ(scheme.KindFor(typeid(kube::DeleteOptions), SchemeGroupVersion()),
            (kube::GroupVersionKind{group, "v1alpha1", "DeleteOptions"}));

  // The conversion lookup depends on direction, so each of the five types is listed both ways.
  // `std::type_index` is used because `std::type_info` cannot be copied into a pair.
  const std::pair<std::type_index, std::type_index> pairs[] = {
      {typeid(Condition), typeid(internal::Condition)},
      {typeid(internal::Condition), typeid(Condition)},
      {typeid(ObjectStore), typeid(internal::ObjectStore)},
      {typeid(internal::ObjectStore), typeid(ObjectStore)},
      {typeid(ObjectStoreList), typeid(internal::ObjectStoreList)},
      {typeid(internal::ObjectStoreList), typeid(ObjectStoreList)},
      {typeid(ObjectStoreSpec), typeid(internal::ObjectStoreSpec)},
      {typeid(internal::ObjectStoreSpec), typeid(ObjectStoreSpec)},
      {typeid(ObjectStoreStatus), typeid(internal::ObjectStoreStatus)},
      {typeid(internal::ObjectStoreStatus), typeid(ObjectStoreStatus)},
  };
  for (const auto& [from, to] : pairs) {
    SCOPED_TRACE(from.name());
    EXPECT_TRUE(scheme.HasConversion(from, to));
  }
  // Counter-check: both types are registered but have no conversion between them, so a lookup that
  // said yes to everything would fail here.
  EXPECT_FALSE(scheme.HasConversion(typeid(ObjectStore), typeid(ObjectStoreList)));
}

TEST(RegisterTest, InternalAddToScheme) {
  kube::Scheme scheme;
  ASSERT_TRUE(internal::AddToScheme(scheme).ok());
  EXPECT_TRUE(scheme.Recognizes({"kesa.zorvik.com", "__internal", "ObjectStore"}));
  EXPECT_TRUE(scheme.Recognizes({"kesa.zorvik.com", "__internal", "ObjectStoreList"}));
  EXPECT_FALSE(scheme.Recognizes({"kesa.zorvik.com", "__internal", "ListOptions"}));
  // The whole vector is compared, so a second kind registered for this type would fail too.
  EXPECT_EQ(
      scheme.ObjectKinds(typeid(internal::ObjectStore)),
      (std::vector<kube::GroupVersionKind>{{"kesa.zorvik.com", "__internal", "ObjectStore"}}));
}

TEST(RegisterTest, AddToSchemeStopsAtTheFirstError) {
  // A scheme where the kind is already taken by another type.
  kube::Scheme scheme;
  // Puts the internal class under the v1alpha1 kind, so that the registration below collides. The
  // classes share a short name, and only the namespaces in the message tell old from new.
  ASSERT_TRUE(scheme.AddKnownType<internal::ObjectStore>(SchemeGroupVersion(), "ObjectStore").ok());
  base::Status st = AddToScheme(scheme);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(),
            "double registration of different types for kesa.zorvik.com/v1alpha1, "
            "Kind=ObjectStore: old=apis::objectstore::ObjectStore, "
            "new=apis::objectstore::v1alpha1::ObjectStore");
  // Later steps did not run.
  EXPECT_FALSE(scheme.Recognizes({"kesa.zorvik.com", "v1alpha1", "ObjectStoreList"}));
  EXPECT_FALSE(scheme.HasConversion(typeid(Condition), typeid(internal::Condition)));
}

TEST(RegisterTest, FieldLabels) {
  kube::Scheme scheme;
  ASSERT_TRUE(AddToScheme(scheme).ok());
  struct Case {
    const char* label;
    const char* error;  // empty when supported
  };
  // Labels match exactly, including case, and a refused one is echoed quoted and escaped. In the
  // last row the label is six characters (a, quote, b, backslash, c, newline) and the message
  // shows the last three specials as two-character escapes.
  const Case cases[] = {
      {"metadata.name", ""},
      {"metadata.namespace", ""},
      {"spec.regionName", ""},
      {"spec.vpcName", ""},
      {"spec.capacity", R"(field label not supported: "spec.capacity")"},
      {"status.oseEndpoint", R"(field label not supported: "status.oseEndpoint")"},
      {"Metadata.Name", R"(field label not supported: "Metadata.Name")"},
      {"spec.regionname", R"(field label not supported: "spec.regionname")"},
      {"", R"(field label not supported: "")"},
      {"a\"b\\c\n", R"(field label not supported: "a\"b\\c\n")"},
  };
  const kube::GroupVersionKind gvk{"kesa.zorvik.com", "v1alpha1", "ObjectStore"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    base::Result<std::pair<std::string, std::string>> got =
        scheme.ConvertFieldLabel(gvk, c.label, "r1");
    if (*c.error == '\0') {
      ASSERT_TRUE(got.ok()) << got.error().message();
      EXPECT_EQ(got->first, c.label);
      EXPECT_EQ(got->second, "r1");
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), c.error);
    }
  }
}

TEST(ConversionTest, RoundTripThroughTheInternalVersion) {
  kube::Scheme scheme;
  ASSERT_TRUE(AddToScheme(scheme).ok());
  const ObjectStore source = SampleObjectStore();

  internal::ObjectStore hub;
  ASSERT_TRUE(scheme.Convert(source, hub).ok());
  // Conversion leaves kind and version empty in both directions, which is why they are put back by
  // hand before the whole records are compared below.
  EXPECT_EQ(hub.type_meta, kube::TypeMeta{});
  EXPECT_EQ(hub.metadata, source.metadata);
  // 1.5Gi is 1.5 × 1024 = 1536Mi; the quantity prints with the largest unit that needs no
  // fraction.
  EXPECT_EQ(hub.spec.capacity.String(), "1536Mi");
  EXPECT_EQ(hub.status.services, source.status.services);
  ASSERT_TRUE(hub.status.conditions.has_value());
  EXPECT_EQ(hub.status.conditions->size(), 2u);
  EXPECT_EQ((*hub.status.conditions)[1].reason, "Expired");

  ObjectStore back;
  ASSERT_TRUE(scheme.Convert(hub, back).ok());
  EXPECT_EQ(back.type_meta, kube::TypeMeta{});
  back.type_meta = source.type_meta;
  EXPECT_EQ(back, source);
}

TEST(ConversionTest, ListAndPartsRoundTrip) {
  ObjectStoreList list;
  list.metadata.continue_token = "c";
  list.metadata.remaining_item_count = 4;
  // The second item is all defaults, so the conversion also meets unset optional fields inside a
  // list.
  list.items = std::vector<ObjectStore>{SampleObjectStore(), ObjectStore{}};
  internal::ObjectStoreList hub;
  ASSERT_TRUE(ConvertToInternal(list, hub).ok());
  ObjectStoreList back;
  ASSERT_TRUE(ConvertFromInternal(hub, back).ok());
  EXPECT_EQ(back.metadata, list.metadata);
  ASSERT_TRUE(back.items.has_value());
  ASSERT_EQ(back.items->size(), 2u);
  EXPECT_EQ((*back.items)[0].spec, (*list.items)[0].spec);
  EXPECT_EQ((*back.items)[0].status, (*list.items)[0].status);
  // Items keep no kind of their own through a conversion.
  EXPECT_EQ((*back.items)[0].type_meta, kube::TypeMeta{});

  ObjectStoreList absent;
  internal::ObjectStoreList absent_hub;
  // The target starts with an empty list on purpose: the conversion has to overwrite it with
  // absent. A default target would pass even if the field were never assigned.
  absent_hub.items = std::vector<internal::ObjectStore>{};
  ASSERT_TRUE(ConvertToInternal(absent, absent_hub).ok());
  EXPECT_FALSE(absent_hub.items.has_value());

  // The opposite case: a list that is present but empty must not become absent.
  ObjectStoreStatus empty_conditions;
  empty_conditions.conditions = std::vector<Condition>{};
  internal::ObjectStoreStatus status_hub;
  ASSERT_TRUE(ConvertToInternal(empty_conditions, status_hub).ok());
  EXPECT_EQ(status_hub.conditions,
            std::optional<std::vector<internal::Condition>>(std::vector<internal::Condition>{}));
}

// Nothing is registered here, so `Convert` fails even though conversion functions for this pair
// exist: it goes by the scheme's registry alone.
TEST(ConversionTest, UnregisteredPairFails) {
  kube::Scheme scheme;
  ObjectStore in;
  internal::ObjectStore out;
  base::Status st = scheme.Convert(in, out);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(),
            "converting (apis::objectstore::v1alpha1::ObjectStore) to "
            "(apis::objectstore::ObjectStore): unknown conversion");
}

// A copy owns all it holds: it stays whole after the object it was made from
// and the reply text that object was decoded from are gone (a view into
// either shows up as changed text, or under the address sanitizer).
TEST(DeepCopyTest, CopyOutlivesItsSourceAndTheReplyText) {
  // The expected text is taken up front, since the source is gone by the time the copy is checked.
  const std::string want = EncodeObjectStore(SampleObjectStore());
  std::unique_ptr<kube::Object> copy;
  {
    auto text = std::make_unique<std::string>(want);
    base::Result<ObjectStore> decoded = DecodeObjectStore(*text);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message();
    auto source = std::make_unique<ObjectStore>(std::move(decoded).value());
    copy = source->DeepCopyObject();
    // Overwrites the text in place, at the same length and address, so a view into it would read
    // as x's. The two edits after it do the same for a map or list shared with the source.
    std::fill(text->begin(), text->end(), 'x');
    source->metadata.labels->at("team") = "changed";
    source->status.services->at("s3")->push_back("extra");
  }
  auto* store = dynamic_cast<ObjectStore*>(copy.get());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(EncodeObjectStore(*store), want);
  // A service without a list stays without one, not an empty list.
  ASSERT_TRUE(store->status.services.has_value());
  ASSERT_EQ(store->status.services->count("none"), 1u);
  EXPECT_FALSE(store->status.services->at("none").has_value());
}

TEST(DeepCopyTest, ObjectsAndLists) {
  const ObjectStore source = SampleObjectStore();
  std::unique_ptr<kube::Object> generic = source.DeepCopyObject();
  auto* copy = dynamic_cast<ObjectStore*>(generic.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(*copy, source);
  // Edits reach into a map, a vector and the quantity, the places where a shallow copy could still
  // share state with the source.
  copy->metadata.labels->at("team") = "b";
  copy->status.conditions->at(0).status = "False";
  copy->spec.capacity = Q("1");
  EXPECT_EQ(source.metadata.labels->at("team"), "a");
  EXPECT_EQ(source.status.conditions->at(0).status, "True");
  EXPECT_EQ(source.spec.capacity.String(), "1536Mi");

  ObjectStoreList list;
  list.items = std::vector<ObjectStore>{source};
  ObjectStoreList into;
  DeepCopyInto(list, into);
  into.items->at(0).metadata.name = "other";
  EXPECT_EQ(list.items->at(0).metadata.name, "my-store");

  // A null source gives a null copy. The type is spelled out because `nullptr` gives the template
  // nothing to deduce it from.
  EXPECT_EQ(DeepCopy<ObjectStore>(nullptr), nullptr);
  EXPECT_EQ(DeepCopy<ObjectStoreList>(nullptr), nullptr);
  EXPECT_EQ(DeepCopy<internal::ObjectStoreSpec>(nullptr), nullptr);
  EXPECT_EQ(DeepCopyObject(nullptr), nullptr);
  ObjectStoreList empty;
  std::unique_ptr<kube::Object> empty_copy = DeepCopyObject(&empty);
  ASSERT_NE(dynamic_cast<ObjectStoreList*>(empty_copy.get()), nullptr);
  // A list without items is copied as absent, not as an empty vector.
  EXPECT_FALSE(dynamic_cast<ObjectStoreList*>(empty_copy.get())->items.has_value());
}

}  // namespace
}  // namespace apis::objectstore::v1alpha1
