/*
 * Checks that quantity texts are reduced to one canonical spelling without losing their value or
 * their family of suffixes: binary, decimal or exponent. Tables of inputs run through
 * Quantity::Parse or QuantityFromJson, and the outcome is compared as text through String, ToJson
 * or the error message. The tests share the two expected messages and the CanonicalCase pair, and
 * keep no state between them.
 */
#include "kube/quantity.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json.h"

namespace kube {
namespace {

// This message covers text of the wrong shape, including a malformed number such as 1.2.3 that the
// printed pattern itself would let through. The suffix message is for a good number followed by
// letters, signs or digits that form no known unit or exponent.
constexpr char kFormatError[] =
    "quantities must match the regular expression "
    "'^([+-]?[0-9.]+)([eEinumkKMGTP]*[-+]?[0-9]*)$'";
constexpr char kSuffixError[] = "unable to parse quantity's suffix";

// The meaning of out depends on the table: canonical text, error message or encoded JSON.
struct CanonicalCase {
  const char* in;
  const char* out;
};

TEST(QuantityTest, CanonicalText) {
  // The largest unit that leaves a whole number wins: 1025024Mi divides by 1024 into 1001Gi, but
  // 1.5Gi becomes 1536Mi. Exponents move in steps of three, so 1e19 is written 10e18. Anything
  // finer than a billionth is rounded away from zero: 0.00000012345 is 123.45n and becomes 124n.
  // Ei and E are the largest units, so 1024Ei stays as it is.
  const CanonicalCase cases[] = {
      // Binary units.
      {"1024Mi", "1Gi"},
      {"307200Ki", "300Mi"},
      {"1025024Mi", "1001Gi"},
      {"1024Gi", "1Ti"},
      {"1.5Gi", "1536Mi"},
      {"1.5Mi", "1536Ki"},
      {"1.5Ki", "1536"},
      {"1536.0Ki", "1536Ki"},
      {"0.5Ki", "512"},
      {"1Ei", "1Ei"},
      {"0001.5Gi", "1536Mi"},
      // Binary values below 1024 or with fractions fall back to decimal SI.
      {".001Ki", "1024m"},
      {".000000000001Ki", "2n"},
      {"1.0001Ki", "1024102400u"},
      {"0.1Ki", "102400m"},
      {"0.9999Ki", "1023897600u"},
      {"0.0000001Ki", "102400n"},
      {"1023", "1023"},
      {"1024", "1024"},
      {"2048", "2048"},
      // Decimal SI.
      {"5000m", "5"},
      {"0.5", "500m"},
      {"1.08", "1080m"},
      {"1080000000n", "1080m"},
      {"1000u", "1m"},
      {"1000M", "1G"},
      {"0.001T", "1G"},
      {"1000P", "1E"},
      {"1.5E", "1500P"},
      {"1.5", "1500m"},
      {"0.1", "100m"},
      {"1000", "1k"},
      {"1.5k", "1500"},
      {"1050", "1050"},
      {"1050m", "1050m"},
      {"100m", "100m"},
      {"10.0", "10"},
      {"0.000001", "1u"},
      {"1.G", "1G"},
      {"1.", "1"},
      {"+1", "1"},
      {"01", "1"},
      {"1023.5", "1023500m"},
      // Exponents.
      {".001e12", "1e9"},
      {"0.001e0", "1e-3"},
      {"1000e-12", "1e-9"},
      {"1e3", "1e3"},
      {"1E3", "1e3"},
      {"1e+3", "1e3"},
      {"1e0", "1"},
      {"1e01", "10"},
      {"15e2", "1500"},
      {"10e2", "1e3"},
      {"12e6", "12e6"},
      {"1e19", "10e18"},
      {"1e21", "1e21"},
      {"1e100", "10e99"},
      {"1.5e-3", "1500e-6"},
      {"1e-10", "1e-9"},
      {"1e-100", "1e-9"},
      {"1e2147483647", "10e2147483646"},
      {"1e-2147483648", "1e-9"},
      // Rounding away from zero to 1n.
      {"0.1n", "1n"},
      {"1.1n", "2n"},
      {"0.00000012345", "124n"},
      {"0.9999999999", "1"},
      // Zero.
      {"00", "0"},
      {"0", "0"},
      {"-0", "0"},
      {"-0.0", "0"},
      {"0e5", "0"},
      {"0Ki", "0"},
      {"0Gi", "0"},
      {"0m", "0"},
      {"0.", "0"},
      {".0", "0"},
      // Negative values.
      {"-1.5Gi", "-1536Mi"},
      {"-0.1n", "-1n"},
      {"-1023Ki", "-1023Ki"},
      {"-1Ki", "-1Ki"},
      {"-1024", "-1024"},
      {"-1.0Mi", "-1Mi"},
      {"-1023", "-1023"},
      {"-001Mi", "-1Mi"},
      {"-1.5e-3", "-1500e-6"},
      {"-1e-12", "-1e-9"},
      // Beyond 64 bits: no overflow, no cap.
      {"12345678901234567890", "12345678901234567890"},
      {"-12345678901234567890.5", "-12345678901234567890500m"},
      {"99999999999999999999Ei", "99999999999999999999Ei"},
      {"1024Ei", "1024Ei"},
      {"1048576Ei", "1048576Ei"},
      {"8Ei", "8Ei"},
      {"1000E", "1000E"},
      {"1000000E", "1000000E"},
      {"123456789012345678901234567890.123456789123", "123456789012345678901234567890123456790n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    base::Result<Quantity> q = Quantity::Parse(c.in);
    ASSERT_TRUE(q.ok()) << q.error().message();
    EXPECT_EQ(q->String(), c.out);
    // The canonical text reads back as the same quantity.
    base::Result<Quantity> again = Quantity::Parse(q->String());
    ASSERT_TRUE(again.ok()) << again.error().message();
    // Texts are compared rather than quantities, because the format can change on the way: 0.5Ki
    // is binary but prints as 512, which has no unit to say so.
    EXPECT_EQ(again->String(), c.out);
  }
}

TEST(QuantityTest, ParseErrors) {
  // Parse does not trim, so a space at either end is refused. Suffixes depend on letter case,
  // which rules out 1K and 1mi. The largest exponent accepted is 2147483647; one more gives the
  // suffix error, not an overflow.
  const CanonicalCase cases[] = {
      {"", kFormatError},
      {" 1", kFormatError},
      {"1 ", kFormatError},
      {"abc", kFormatError},
      {"ten", kFormatError},
      {"1.2.3", kFormatError},
      {"1..2", kFormatError},
      {"1e3e3", kFormatError},
      {"1KiB", kFormatError},
      {"1e-9Ki", kFormatError},
      {"-", kFormatError},
      {".", kFormatError},
      {"m", kFormatError},
      {"e5", kFormatError},
      {"--1", kFormatError},
      {"1i", kSuffixError},
      {"0.1mi", kSuffixError},
      {"1e", kSuffixError},
      {"1E+", kSuffixError},
      {"1Ki5", kSuffixError},
      {"1Ki1", kSuffixError},
      {"1+1", kSuffixError},
      {"1M2", kSuffixError},
      {"1Ki+1", kSuffixError},
      {"1m+1", kSuffixError},
      {"1Ee3", kSuffixError},
      {"1ee3", kSuffixError},
      {"1K", kSuffixError},
      {"1mi", kSuffixError},
      {"1Kie3", kSuffixError},
      {"1n1", kSuffixError},
      {"1e2147483648", kSuffixError},
      {"1e99999999999999999999", kSuffixError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    base::Result<Quantity> q = Quantity::Parse(c.in);
    ASSERT_FALSE(q.ok()) << q->String();
    EXPECT_EQ(q.error().message(), c.out);
  }
}

TEST(QuantityTest, SignAndFormat) {
  struct Case {
    const char* in;
    int sign;
    Quantity::Format format;
  };
  // Rounding away from zero keeps the sign of tiny values: -0.1n becomes -1n and 1e-20 becomes 1n,
  // so neither reports zero. A zero has no sign, even as -0, but 0Gi still remembers its binary
  // format. The last case is 0.1024, below one, and so switches to decimal.
  const Case cases[] = {
      {"-5Gi", -1, Quantity::Format::kBinarySI},
      {"0", 0, Quantity::Format::kDecimalSI},
      {"-0", 0, Quantity::Format::kDecimalSI},
      {"0Gi", 0, Quantity::Format::kBinarySI},
      {"1m", 1, Quantity::Format::kDecimalSI},
      {"-0.1n", -1, Quantity::Format::kDecimalSI},
      {"12e6", 1, Quantity::Format::kDecimalExponent},
      {"1e-20", 1, Quantity::Format::kDecimalExponent},
      // A binary value below one cannot be written with a binary unit.
      {"0.5Ki", 1, Quantity::Format::kBinarySI},
      {".0001Ki", 1, Quantity::Format::kDecimalSI},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    base::Result<Quantity> q = Quantity::Parse(c.in);
    ASSERT_TRUE(q.ok()) << q.error().message();
    EXPECT_EQ(q->Sign(), c.sign);
    EXPECT_EQ(q->IsZero(), c.sign == 0);
    EXPECT_EQ(q->format(), c.format);
  }
  EXPECT_EQ(Quantity().Sign(), 0);
  EXPECT_EQ(Quantity().String(), "0");
}

TEST(QuantityTest, EqualityIsValueAndSuffixKind) {
  auto parse = [](const char* s) { return Quantity::Parse(s).value(); };
  EXPECT_EQ(parse("1024Mi"), parse("1Gi"));
  EXPECT_EQ(parse("1.5"), parse("1500m"));
  // Rounding happens while parsing, so both sides already hold one billionth when they are
  // compared.
  EXPECT_EQ(parse("0.1n"), parse("1n"));
  // Both sides are worth 1024, but the differing formats make them unequal.
  EXPECT_NE(parse("1Ki"), parse("1024"));
  EXPECT_NE(parse("1e3"), parse("1k"));
  EXPECT_NE(parse("1"), parse("-1"));
  EXPECT_NE(parse("1Mi"), parse("1Gi"));

  // The value is too large for 64 bits. Overwriting the copy must leave the original unchanged,
  // which would fail if the two shared storage for the large number.
  Quantity original = parse("99999999999999999999Ei");
  Quantity copy = original;
  copy = parse("1");
  EXPECT_EQ(original.String(), "99999999999999999999Ei");
}

TEST(QuantityTest, FromJson) {
  struct Case {
    const char* json;
    const char* want;  // canonical text, or the error
    bool ok;
  };
  // Strings are trimmed at both ends, including the Unicode spaces U+00A0 and U+3000, but a space
  // before the unit is refused. Bare numbers keep their written form: 1000 prints as 1k, while 1e3
  // stays 1e3. A null gives zero, whereas an empty string is an error.
  const Case cases[] = {
      {R"("1024Mi")", "1Gi", true},
      {R"("  1.5Gi\t")", "1536Mi", true},
      {"\"\\u00a01k\\u3000\"", "1k", true},
      {"1.5", "1500m", true},
      {"1000", "1k", true},
      {"1e3", "1e3", true},
      {"-2", "-2", true},
      {"1.5E-3", "1500e-6", true},
      {"null", "0", true},
      {R"("0Gi")", "0", true},
      {R"("")", kFormatError, false},
      {R"("ten")", kFormatError, false},
      {R"("1 Gi")", kFormatError, false},
      {R"("1i")", kSuffixError, false},
      {"true", kFormatError, false},
      {"[1]", kFormatError, false},
      {R"({"a":1})", kFormatError, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Checked on its own, so that an expected error can come just from QuantityFromJson and not
    // from malformed JSON.
    base::Result<base::Json> json = base::ParseJson(c.json);
    ASSERT_TRUE(json.ok()) << json.error().message();
    base::Result<Quantity> q = QuantityFromJson(*json);
    if (c.ok) {
      ASSERT_TRUE(q.ok()) << q.error().message();
      EXPECT_EQ(q->String(), c.want);
    } else {
      ASSERT_FALSE(q.ok()) << q->String();
      EXPECT_EQ(q.error().message(), c.want);
    }
  }
}

TEST(QuantityTest, ToJsonIsAlwaysAString) {
  const CanonicalCase cases[] = {
      {"1024Mi", R"("1Gi")"},  {"1000", R"("1k")"},   {"0", R"("0")"},
      {"-1.5", R"("-1500m")"}, {"12e6", R"("12e6")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // The expected text includes the quotes, so a value written as a bare JSON number, such as 0,
    // would fail.
    EXPECT_EQ(base::EncodeCompact(ToJson(Quantity::Parse(c.in).value())), c.out);
  }
  EXPECT_EQ(base::EncodeCompact(ToJson(Quantity())), R"("0")");
}

}  // namespace
}  // namespace kube
