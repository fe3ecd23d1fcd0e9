// Options codec and type registry of the kube layer.
#include <gtest/gtest.h>

#include <string>

#include "base/json.h"
#include "kube/options.h"
#include "kube/scheme.h"

namespace kube {
namespace {

const GroupVersion kGv{"kesa.zorvik.com", "v1alpha1"};

TEST(QueryParamsTest, ListOptions) {
  struct Case {
    const char* name;
    ListOptions options;
    QueryParams want;
  };
  ListOptions all;
  all.label_selector = "a=b";
  all.field_selector = "metadata.name=x";
  all.watch = true;
  all.allow_watch_bookmarks = true;
  all.resource_version = "5";
  all.resource_version_match = "NotOlderThan";
  all.timeout_seconds = 30;
  all.limit = 10;
  all.continue_token = "tok";
  all.send_initial_events = false;
  ListOptions zero_timeout;
  zero_timeout.timeout_seconds = 0;
  ListOptions negative_limit;
  negative_limit.limit = -1;
  const Case cases[] = {
      {"empty", ListOptions{}, {}},
      {"every field",
       all,
       {{"labelSelector", "a=b"},
        {"fieldSelector", "metadata.name=x"},
        {"resourceVersion", "5"},
        {"resourceVersionMatch", "NotOlderThan"},
        {"timeoutSeconds", "30"},
        {"limit", "10"},
        {"continue", "tok"},
        {"allowWatchBookmarks", "true"},
        {"sendInitialEvents", "false"},
        {"watch", "true"}}},
      {"set timeout of zero", zero_timeout, {{"timeoutSeconds", "0"}}},
      {"negative limit", negative_limit, {{"limit", "-1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToQueryParams(c.options), c.want);
  }
}

TEST(QueryParamsTest, OtherOptions) {
  EXPECT_EQ(ToQueryParams(GetOptions{}), QueryParams{});
  EXPECT_EQ(ToQueryParams(GetOptions{"7"}), (QueryParams{{"resourceVersion", "7"}}));
  EXPECT_EQ(ToQueryParams(CreateOptions{}), QueryParams{});
  EXPECT_EQ(
      ToQueryParams(CreateOptions{{"All"}, "orn", "Strict"}),
      (QueryParams{{"dryRun", "All"}, {"fieldManager", "orn"}, {"fieldValidation", "Strict"}}));
  EXPECT_EQ(ToQueryParams(UpdateOptions{{"All", "All"}, "", ""}),
            (QueryParams{{"dryRun", "All"}, {"dryRun", "All"}}));
  EXPECT_EQ(ToQueryParams(PatchOptions{}), QueryParams{});
  EXPECT_EQ(ToQueryParams(PatchOptions{{"All"}, true, "orn", "Ignore"}),
            (QueryParams{{"dryRun", "All"},
                         {"fieldManager", "orn"},
                         {"fieldValidation", "Ignore"},
                         {"force", "true"}}));
  EXPECT_EQ(ToQueryParams(PatchOptions{{}, false, "", ""}), (QueryParams{{"force", "false"}}));
}

TEST(DeleteOptionsTest, Body) {
  struct Case {
    const char* name;
    DeleteOptions options;
    GroupVersion gv;
    const char* want;
  };
  DeleteOptions all;
  all.grace_period_seconds = 0;
  all.preconditions = Preconditions{"u-1", "9"};
  all.orphan_dependents = false;
  all.propagation_policy = "Foreground";
  all.dry_run = {"All"};
  all.ignore_store_read_error_with_cluster_breaking_potential = true;
  DeleteOptions empty_preconditions;
  empty_preconditions.preconditions = Preconditions{};
  const Case cases[] = {
      {"empty", DeleteOptions{}, kGv,
       R"({"kind":"DeleteOptions","apiVersion":"kesa.zorvik.com/v1alpha1"})"},
      {"core group", DeleteOptions{}, {"", "v1"}, R"({"kind":"DeleteOptions","apiVersion":"v1"})"},
      {"every field", all, kGv,
       R"({"kind":"DeleteOptions","apiVersion":"kesa.zorvik.com/v1alpha1",)"
       R"("gracePeriodSeconds":0,"preconditions":{"uid":"u-1","resourceVersion":"9"},)"
       R"("orphanDependents":false,"propagationPolicy":"Foreground","dryRun":["All"],)"
       R"("ignoreStoreReadErrorWithClusterBreakingPotential":true})"},
      {"empty preconditions", empty_preconditions, kGv,
       R"({"kind":"DeleteOptions","apiVersion":"kesa.zorvik.com/v1alpha1","preconditions":{}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base::EncodeCompact(ToJson(c.options, c.gv)), c.want);
  }
}

TEST(SchemeTest, KnownTypes) {
  Scheme scheme;
  ASSERT_TRUE(AddMetaToGroupVersion(scheme, kGv).ok());
  ASSERT_TRUE(AddMetaToGroupVersion(scheme, {"", "v1"}).ok());
  // The same registration again is harmless.
  ASSERT_TRUE(AddMetaToGroupVersion(scheme, kGv).ok());

  EXPECT_EQ(scheme.ObjectKinds(typeid(DeleteOptions)),
            (std::vector<GroupVersionKind>{{"kesa.zorvik.com", "v1alpha1", "DeleteOptions"},
                                           {"", "v1", "DeleteOptions"}}));
  EXPECT_EQ(scheme.KindFor(typeid(DeleteOptions), GroupVersion{"", "v1"}),
            (GroupVersionKind{"", "v1", "DeleteOptions"}));
  EXPECT_EQ(scheme.KindFor(typeid(DeleteOptions), GroupVersion{"other", "v1"}), std::nullopt);
  EXPECT_TRUE(scheme.ObjectKinds(typeid(int)).empty());

  // Option records are known kinds but not generic objects.
  base::Result<std::unique_ptr<Object>> made =
      scheme.New({"kesa.zorvik.com", "v1alpha1", "ListOptions"});
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().message(),
            R"(no kind "ListOptions" is registered for version "kesa.zorvik.com/v1alpha1")");
  EXPECT_EQ(scheme.New({"x", "v1", "Nothing"}).error().message(),
            R"(no kind "Nothing" is registered for version "x/v1")");

  base::Status dup = scheme.AddKnownType<GetOptions>(kGv, "ListOptions");
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().message(),
            "double registration of different types for kesa.zorvik.com/v1alpha1, "
            "Kind=ListOptions: old=kube::ListOptions, new=kube::GetOptions");
  EXPECT_EQ(scheme.AddKnownType<GetOptions>(kGv, "").error().message(),
            "kind is required on all types: kube::GetOptions");
}

TEST(SchemeTest, DefaultFieldLabels) {
  Scheme scheme;
  const GroupVersionKind gvk{"g", "v", "K"};
  EXPECT_EQ(scheme.ConvertFieldLabel(gvk, "metadata.name", "x").value(),
            (std::pair<std::string, std::string>{"metadata.name", "x"}));
  EXPECT_EQ(scheme.ConvertFieldLabel(gvk, "metadata.namespace", "").value(),
            (std::pair<std::string, std::string>{"metadata.namespace", ""}));
  EXPECT_EQ(
      scheme.ConvertFieldLabel(gvk, "spec.x", "1").error().message(),
      R"("spec.x" is not a known field selector: only "metadata.name", "metadata.namespace")");

  ASSERT_TRUE(
      scheme
          .AddFieldLabelConversionFunc(gvk,
                                       [](const std::string& l, const std::string& v)
                                           -> base::Result<std::pair<std::string, std::string>> {
                                         return std::make_pair("spec." + l, v + v);
                                       })
          .ok());
  EXPECT_EQ(scheme.ConvertFieldLabel(gvk, "a", "b").value(),
            (std::pair<std::string, std::string>{"spec.a", "bb"}));
}

TEST(SchemeTest, Conversions) {
  Scheme scheme;
  base::Status added = scheme.AddConversionFunc<GetOptions, ListOptions>(
      [](const GetOptions& in, ListOptions& out) -> base::Status {
        out.resource_version = in.resource_version;
        return base::Ok();
      });
  ASSERT_TRUE(added.ok());
  ListOptions out;
  out.limit = 3;
  ASSERT_TRUE(scheme.Convert(GetOptions{"9"}, out).ok());
  EXPECT_EQ(out.resource_version, "9");
  EXPECT_EQ(out.limit, 3);  // conversion writes into the existing target

  // A later registration of the same pair replaces the earlier one.
  added = scheme.AddConversionFunc<GetOptions, ListOptions>(
      [](const GetOptions&, ListOptions&) -> base::Status { return base::Error("refused"); });
  ASSERT_TRUE(added.ok());
  EXPECT_EQ(scheme.Convert(GetOptions{}, out).error().message(), "refused");

  GetOptions back;
  EXPECT_EQ(scheme.Convert(out, back).error().message(),
            "converting (kube::ListOptions) to (kube::GetOptions): unknown conversion");
}

TEST(SchemeBuilderTest, StopsAtTheFirstError) {
  std::vector<std::string> ran;
  SchemeBuilder builder({[&](Scheme&) {
    ran.push_back("first");
    return base::Ok();
  }});
  builder.Register([&](Scheme&) -> base::Status {
    ran.push_back("second");
    return base::Error("second failed");
  });
  builder.Register([&](Scheme&) {
    ran.push_back("third");
    return base::Ok();
  });
  Scheme scheme;
  base::Status st = builder.AddToScheme(scheme);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "second failed");
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(SchemeBuilder().AddToScheme(scheme).ok());
}

}  // namespace
}  // namespace kube
