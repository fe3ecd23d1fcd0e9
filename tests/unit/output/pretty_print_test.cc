/*
 * Checks that a JSON array printed one element at a time has the same bytes as the array printed
 * in one call. Each row of the first table goes through two helpers, one that builds the array and
 * prints it, and one that feeds a PrettyArrayPrinter with Add and closes it with Finish. A second
 * table pins exact texts, so a mistake shared by both ways would still be seen. The last test
 * covers an element that Add refuses.
 */
#include "objectstore/output/pretty_print.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "apis/objectstore/v1alpha1/json.h"

namespace objectstore::output {
namespace {

namespace v1alpha1 = apis::objectstore::v1alpha1;

// An absent list leaves the default Json value in place, which prints as null, while an empty list
// becomes an empty array.
std::string WholeArray(const std::optional<std::vector<base::Json>>& elements) {
  base::Json array;
  if (elements) array = base::Json::Array(*elements);
  std::ostringstream out;
  PrettyPrint(out, array);
  return out.str();
}

// Absent and empty lists both add no element, so the flag passed to Finish is what tells them
// apart: false ends in null, true in [].
std::string OneAtATime(const std::optional<std::vector<base::Json>>& elements) {
  std::ostringstream out;
  PrettyArrayPrinter printer(out);
  // value_or returns a temporary vector, which the range-based for keeps alive for the whole loop.
  for (const base::Json& e : elements.value_or(std::vector<base::Json>{})) {
    base::Status st = printer.Add(e);
    EXPECT_TRUE(st.ok()) << st.error().message();
  }
  printer.Finish(elements.has_value());
  return out.str();
}

// A text that does not parse is reported and replaced by a default value, so the result is not
// dereferenced without a value.
base::Json Parse(const std::string& text) {
  base::Result<base::Json> json = base::ParseJson(text);
  EXPECT_TRUE(json.ok()) << text;
  return json.ok() ? *json : base::Json();
}

/// An item as `list -o json` prints it: decoded, then turned back to JSON.
base::Json Store(const std::string& text) {
  base::Result<v1alpha1::ObjectStore> store = v1alpha1::DecodeObjectStore(text);
  EXPECT_TRUE(store.ok()) << text;
  return store.ok() ? v1alpha1::ToJson(*store) : base::Json();
}

TEST(PrettyArrayPrinter, SameBytesAsPrettyPrintOfTheWholeArray) {
  // Adjacent raw literals join into one JSON text, and the \n inside them are JSON escapes, not
  // line breaks. The item mixes filled, empty and null service lists, and its second condition has
  // neither reason nor message.
  const std::string full =
      R"({"kind":"ObjectStore","apiVersion":"kesa.zorvik.com/v1alpha1",)"
      R"("metadata":{"name":"store-a","labels":{"org":"acme"},"annotations":{"note":""}},)"
      R"("spec":{"regionName":"region-1","regionID":"r-1","vpcName":"vpc-1","capacity":"100Gi",)"
      R"("enableTLS":true,"cert":"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n",)"
      R"("key":"k","performanceClass":"Standard"},)"
      R"("status":{"conditions":[{"type":"Ready","status":"False","reason":"Provisioning",)"
      R"("message":"waiting"},{"type":"Other","status":"True"}],"certStatus":"Valid",)"
      R"("oseEndpoint":"https://ose.example:8443",)"
      R"("services":{"s3":["https://s3.example:443","http://s3.example"],"iam":[],"sts":null}}})";
  const struct {
    std::string what;
    std::optional<std::vector<base::Json>> elements;
  } cases[] = {
      {"absent items", std::nullopt},
      {"empty list", std::vector<base::Json>{}},
      {"one bare item", std::vector<base::Json>{Store(R"({"metadata":{"name":"a"}})")}},
      {"one full item", std::vector<base::Json>{Store(full)}},
      {"several items with services and conditions",
       std::vector<base::Json>{
           Store(full), Store(R"({"metadata":{"name":"b"},"spec":{"capacity":"1Ti"}})"),
           Store(
               R"({"metadata":{"name":"c"},"status":{"conditions":[{"type":"Ready","status":"True"}],)"
               R"("services":{"s3":["x"]}}})")}},
      {"HTML-escaped characters",
       std::vector<base::Json>{
           Store(R"({"metadata":{"name":"<a&b>"},"spec":{"regionName":"\u2028\u2029"}})"),
           Store(R"({"metadata":{"name":"tab\tquote\"back\\slash\nline"}})")}},
      {"non-ASCII text",
       std::vector<base::Json>{Store(R"({"metadata":{"name":"größe"},"spec":{"vpcName":"日本"}})"),
                               Store(R"({"metadata":{"name":"😀"}})")}},
      {"nested empty and non-empty arrays and objects",
       std::vector<base::Json>{Parse(R"({"a":[],"b":{},"c":[[],{}],"d":[{"e":[1,[2]]}]})"),
                               Parse("[]"), Parse("{}"), Parse(R"([[[]]])"), Parse("null"),
                               Parse(R"("s")"), Parse("1.5e300")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OneAtATime(c.elements), WholeArray(c.elements));
  }
}

// Pins two blanks per level, empty arrays on one line and a final line break. In the nested row
// the number 1 sits four levels deep and so has eight blanks before it.
TEST(PrettyArrayPrinter, ExactText) {
  const struct {
    std::string what;
    std::optional<std::vector<base::Json>> elements;
    std::string want;
  } cases[] = {
      {"absent", std::nullopt, "null\n"},
      {"empty", std::vector<base::Json>{}, "[]\n"},
      {"scalars", std::vector<base::Json>{Parse("1"), Parse(R"("<")")},
       "[\n  1,\n  \"\\u003c\"\n]\n"},
      {"nested", std::vector<base::Json>{Parse(R"({"a":[],"b":{"c":[1]}})")},
       "[\n  {\n    \"a\": [],\n    \"b\": {\n      \"c\": [\n        1\n      ]\n    }\n  }\n]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OneAtATime(c.elements), c.want);
  }
}

TEST(PrettyArrayPrinter, UnencodableElementIsRefusedAndNotWritten) {
  std::ostringstream out;
  PrettyArrayPrinter printer(out);
  // One element is already written, so a separator left behind by the refused second element would
  // show in the output.
  ASSERT_TRUE(printer.Add(Parse("1")).ok());
  // The literal holds a text that JSON has no number for; the refusal comes when it is added.
  base::Status st = printer.Add(base::Json::NumberLiteral("NaN"));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "json: unsupported value: NaN");
  // The printer stays usable after a refusal: the array closes as if the second element had not
  // been offered.
  printer.Finish(true);
  EXPECT_EQ(out.str(), "[\n  1\n]\n");
}

}  // namespace
}  // namespace objectstore::output
