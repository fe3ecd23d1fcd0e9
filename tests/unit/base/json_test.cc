/*
 * Pins down JSON parsing, lookup and encoding by comparing exact text, from the formatting of one
 * double up to the indented output of nested values. Most tests walk a table: a row's text goes
 * through ParseJson, the Json that comes back is transformed or not, and an encoder turns it into
 * text to compare with the row. ParseJson hands back a Result, so the loops stop on a failed one
 * before they dereference it. The last tests cover appending to a buffer the caller already uses,
 * and passing large output on in blocks.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace base {
namespace {

// One row of text in and text expected. Both are std::string, so a row can hold NUL bytes, but
// only if built with an explicit length: a plain literal would end at its first NUL.
struct TextCase {
  std::string input;
  std::string want;
};

// The digits are the fewest that read back as the same double, with zeros filling the places they
// do not reach: 123456789012345678.0 gives 123456789012345680. Plain decimal form runs from 1e-6
// up to just below 1e21; outside that range an exponent is written, with its sign and no padding,
// as in 1e-7 and 1e+21. Negative zero keeps its sign. NaN and the infinities get names that are
// not JSON numbers, and the same names turn up in the encoders' errors.
TEST(FormatDoubleTest, ShortestRoundTripInJsonNumberForm) {
  const struct {
    double v;
    std::string want;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-1, "-1"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {100, "100"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {-1.5e-10, "-1.5e-10"},
      {123456789012345678.0, "123456789012345680"},
      {12345678901234567890.0, "12345678901234567000"},
      {1.5e22, "1.5e+22"},
      {1e100, "1e+100"},
      {123.456, "123.456"},
      {0.000123, "0.000123"},
      {1.2345678901234567e19, "12345678901234567000"},
      {9.999999999999999e20, "999999999999999900000"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatDouble(c.v), c.want);
  }
}

TEST(QuoteJsonStringTest, EscapesLikeTheHtmlSafeEncoder) {
  const TextCase cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"<b>", "\"\\u003cb\\u003e\""},
      {"a&b", "\"a\\u0026b\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {"l1\nl2\r\tx", "\"l1\\nl2\\r\\tx\""},
      {std::string("\x00\x01\x08\x0c\x1f", 5), "\"\\u0000\\u0001\\u0008\\u000c\\u001f\""},
      {"\x7f", "\"\x7f\""},
      {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80\""},
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       "\"a\\u2028b\\u2029\""},
      {"x\xffy", "\"x\\ufffdy\""},
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"\xe2\x82", "\"\\ufffd\\ufffd\""},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(QuoteJsonString(c.input), c.want);
  }
  // A byte to escape is found wherever it lies, also in texts scanned
  // sixteen and eight bytes at a time, and plain bytes never stop the scan.
  for (size_t at = 0; at < 41; ++at) {
    // The length 41 is 16 + 16 + 8 + 1, so as the position moves from 0 to 40 the special byte
    // falls in wide blocks, in a shorter one and in a single left-over byte.
    for (char c : {'"', '\\', '<', '>', '&', '\x00', '\x1f', '\x80', '\xff'}) {
      std::string text(41, 'a');
      text[at] = c;
      EXPECT_EQ(JsonVerbatimPrefix(text), at) << at << " " << int{c};
      // Only the opening quote and the plain bytes before the special one are compared, because
      // what follows depends on the byte. With the byte at 3, the first four characters must be a
      // quote and "aaa".
      EXPECT_EQ(QuoteJsonString(text).substr(0, at + 1), "\"" + text.substr(0, at));
    }
    // These sit right beside the bytes that need escaping: space follows 0x1f, '!' comes before
    // the quote, '=' lies between < and >, '?' follows >, and 0x7f is the last byte below 0x80. A
    // range check that is off by one shows up here.
    for (char c : {' ', '!', '=', '?', '~', '\x7f'}) {
      std::string text(41, 'a');
      text[at] = c;
      EXPECT_EQ(JsonVerbatimPrefix(text), text.size()) << at << " " << int{c};
      EXPECT_EQ(QuoteJsonString(text), "\"" + text + "\"");
    }
  }
}

TEST(ParseJsonTest, CompactEncodingKeepsOrderAndLiterals) {
  const TextCase cases[] = {
      {" {\"b\": 1.50, \"a\" : [true, false, null, -0, 1E+2]}\n",
       "{\"b\":1.50,\"a\":[true,false,null,-0,1E+2]}"},
      {"{\"a\":1,\"a\":{\"x\":2}}", "{\"a\":1,\"a\":{\"x\":2}}"},
      {"\"\\u003c\\/\"", "\"\\u003c/\""},
      {"[]", "[]"},
      {"{ }", "{}"},
      {"12345678901234567890", "12345678901234567890"},
      {"\t\"s\"\r\n", "\"s\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Result<Json> j = ParseJson(c.input);
    ASSERT_TRUE(j.ok()) << j.error().message();
    EXPECT_EQ(EncodeCompact(*j), c.want);
  }
}

TEST(ParseJsonTest, DecodesStrings) {
  const TextCase cases[] = {
      {R"("a\"\\\/\b\f\n\r\t")", "a\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u2014")", "\xc3\xa9\xe2\x80\x94"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {R"("\uD83D\uDE00")", "\xf0\x9f\x98\x80"},
      {R"("\ud83d x")", "\xef\xbf\xbd x"},
      {R"("\ud83d\u0041")",
       "\xef\xbf\xbd"
       "A"},
      {R"("\ude00")", "\xef\xbf\xbd"},
      {R"("\ud83d\ud83d\ude00")", "\xef\xbf\xbd\xf0\x9f\x98\x80"},
      {R"("\u0000")", std::string(1, '\0')},
      {"\"a\xff"
       "b\"",
       "a\xef\xbf\xbd"
       "b"},
      {"\"\xed\xa0\x80\"", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\"\xef\xbf\xbd\"", "\xef\xbf\xbd"},
      {"\"\x7f\xc3\xa9\"", "\x7f\xc3\xa9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Result<Json> j = ParseJson(c.input);
    ASSERT_TRUE(j.ok()) << j.error().message();
    ASSERT_TRUE(j->is_string());
    EXPECT_EQ(j->text(), c.want);
  }
}

// The message names the offending character and what the parser was reading at that point. A byte
// of 0x80 or above is shown as the code point of the same value, not as part of a UTF-8 sequence:
// 0xc3 prints as U+00C3, which is the two bytes c3 83. The text 01 fails only at its second digit,
// because 0 is already a whole number and the 1 then follows the top-level value. A lone minus, 1.
// and 1e+ are cut short, not malformed, since more input could complete them.
TEST(ParseJsonTest, SyntaxErrors) {
  const TextCase cases[] = {
      {"", "unexpected end of JSON input"},
      {"  \n", "unexpected end of JSON input"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {"'a'", "invalid character '\\'' looking for beginning of value"},
      {"\x01", "invalid character '\\x01' looking for beginning of value"},
      {"\xc3\xa9", "invalid character '\xc3\x83' looking for beginning of value"},
      {"\x80", "invalid character '\\u0080' looking for beginning of value"},
      {"{} x", "invalid character 'x' after top-level value"},
      {"{\"a\":1}}", "invalid character '}' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"1 2", "invalid character '2' after top-level value"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair"},
      {"[1 2]", "invalid character '2' after array element"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"[,1]", "invalid character ',' looking for beginning of value"},
      {"\"a\tb\"", "invalid character '\\t' in string literal"},
      {"\"a\nb\"", "invalid character '\\n' in string literal"},
      {"\"\\x\"", "invalid character 'x' in string escape code"},
      {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape"},
      {"-", "unexpected end of JSON input"},
      {"-x", "invalid character 'x' in numeric literal"},
      {"+1", "invalid character '+' looking for beginning of value"},
      {".5", "invalid character '.' looking for beginning of value"},
      {"1.x", "invalid character 'x' after decimal point in numeric literal"},
      {"1.", "unexpected end of JSON input"},
      {"1ex", "invalid character 'x' in exponent of numeric literal"},
      {"1e+", "unexpected end of JSON input"},
      {"tru", "unexpected end of JSON input"},
      {"trux", "invalid character 'x' in literal true (expecting 'e')"},
      {"fals3", "invalid character '3' in literal false (expecting 'e')"},
      {"nul1", "invalid character '1' in literal null (expecting 'l')"},
      {"nil", "invalid character 'i' in literal null (expecting 'u')"},
      {"\"abc", "unexpected end of JSON input"},
      {"{\"a\":", "unexpected end of JSON input"},
      {"[1,\n", "unexpected end of JSON input"},
      {"{\"a\":[1,{\"b\" x", "invalid character 'x' after object key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Result<Json> j = ParseJson(c.input);
    ASSERT_FALSE(j.ok());
    EXPECT_EQ(j.error().message(), c.want);
    // Text cut short is told apart by its kind: a reader of a stream waits
    // for more of it, and fails at once on any other error.
    EXPECT_EQ(j.error().kind(),
              c.want == kJsonUnexpectedEnd ? ErrorKind::kUnexpectedEnd : ErrorKind::kOther);
  }
}

TEST(ParseJsonTest, NestingLimit) {
  // The deepest nesting that is accepted. Encoding the result again also shows that the encoder
  // copes with the same depth.
  const int kLimit = 10000;
  const std::string deepest = std::string(kLimit, '[') + std::string(kLimit, ']');
  Result<Json> ok = ParseJson(deepest);
  ASSERT_TRUE(ok.ok()) << ok.error().message();
  EXPECT_EQ(EncodeCompact(*ok), deepest);

  // The object inside 10000 arrays is level 10001, so arrays and objects count towards one limit,
  // and the error names the brace that crossed it.
  const std::string too_deep =
      std::string(kLimit, '[') + "{\"a\":" + "1}" + std::string(kLimit, ']');
  Result<Json> bad = ParseJson(too_deep);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "invalid character '{' exceeded max depth");
}

// Both members named "a" stay in the list at their own places, so encoding can reproduce the
// input, while a lookup by name gives 3, the later value. Keys match by exact case, and a missing
// key gives a null pointer, which callers must check before using it.
TEST(JsonTest, DuplicateKeysKeptInOrderAndFindReturnsTheLast) {
  Result<Json> j = ParseJson(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(j.ok());
  ASSERT_EQ(j->members().size(), 3u);
  EXPECT_EQ(j->members()[0].first, "a");
  EXPECT_EQ(j->members()[2].first, "a");
  ASSERT_NE(j->Find("a"), nullptr);
  EXPECT_EQ(j->Find("a")->text(), "3");
  EXPECT_EQ(j->Find("A"), nullptr);
}

// Each level indents by two spaces and the text ends without a line break. Empty objects and
// arrays stay closed up as {} and [] at whatever depth. Add can be chained, and members come out
// in the order they were added.
TEST(JsonTest, EncodeIndent) {
  Json obj = Json::Object();
  obj.Add("name", Json::String("a<b"))
      .Add("items", Json::Array({Json::Int(1), Json::Object(), Json::Array()}))
      .Add("nested", Json::Object({{"x", Json::Bool(true)}, {"y", Json::Null()}}))
      .Add("empty", Json::Object());
  EXPECT_EQ(EncodeIndent(obj),
            "{\n"
            "  \"name\": \"a\\u003cb\",\n"
            "  \"items\": [\n"
            "    1,\n"
            "    {},\n"
            "    []\n"
            "  ],\n"
            "  \"nested\": {\n"
            "    \"x\": true,\n"
            "    \"y\": null\n"
            "  },\n"
            "  \"empty\": {}\n"
            "}");
  EXPECT_EQ(EncodeCompact(obj),
            "{\"name\":\"a\\u003cb\",\"items\":[1,{},[]],\"nested\":{\"x\":true,\"y\":null},"
            "\"empty\":{}}");
  EXPECT_EQ(EncodeIndent(Json::Array()), "[]");
  EXPECT_EQ(EncodeIndent(Json::String("s")), "\"s\"");
}

// Keys sort by their bytes, so the empty key comes first, "B" (0x42) before "a" (0x61), and a
// non-ASCII key after "z". Sorting reaches objects inside arrays and objects, but array items keep
// their order. Unlike plain parsing, this drops duplicates: of two members "a", only the last
// value survives, and it is sorted inside too.
TEST(JsonTest, SortedKeys) {
  const TextCase cases[] = {
      {R"({"b":{"z":1,"y":2},"a":[{"d":1,"c":2}],"B":0})",
       R"({"B":0,"a":[{"c":2,"d":1}],"b":{"y":2,"z":1}})"},
      {R"({"a":1,"b":2,"a":{"y":1,"x":2}})", R"({"a":{"x":2,"y":1},"b":2})"},
      {"{\"\xc3\xa9\":1,\"z\":2,\"\":3}", "{\"\":3,\"z\":2,\"\xc3\xa9\":1}"},
      {R"([3,{"b":1,"a":2}])", R"([3,{"a":2,"b":1}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Result<Json> j = ParseJson(c.input);
    ASSERT_TRUE(j.ok());
    EXPECT_EQ(EncodeCompact(j->SortedKeys()), c.want);
  }
}

// Each number is read as a double and written again as FormatDouble would, at any depth, so
// precision beyond a double is lost and 1e-400 underflows to 0. The string "1.0" is not a number
// and keeps its text.
TEST(JsonTest, NumbersAsDoubles) {
  const TextCase cases[] = {
      {"1.0", "1"},
      {"1e3", "1000"},
      {"-0.0", "-0"},
      {"0.10", "0.1"},
      {"12345678901234567890", "12345678901234567000"},
      {"1e21", "1e+21"},
      {"1e-400", "0"},
      {R"({"a":[1.50,{"b":2E0}],"c":"1.0"})", R"({"a":[1.5,{"b":2}],"c":"1.0"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Result<Json> j = ParseJson(c.input);
    ASSERT_TRUE(j.ok());
    EXPECT_EQ(EncodeCompact(j->NumbersAsDoubles()), c.want);
  }
}

// EncodeCompact cannot report failure, so it writes null where a number is not finite; the Try
// encoders return an error that names the value. The text 1e400 parses without error, since
// parsing keeps the literal, and becomes infinite only when converted to a double.
TEST(JsonTest, NonFiniteNumbersAreRefusedByTryEncoders) {
  const struct {
    Json value;
    std::string compact;
    std::string error;
  } cases[] = {
      {Json::Array({Json::Double(std::nan("")), Json::Double(1)}), "[null,1]",
       "json: unsupported value: NaN"},
      {Json::Object({{"v", Json::Double(-std::numeric_limits<double>::infinity())}}),
       "{\"v\":null}", "json: unsupported value: -Inf"},
      {ParseJson("1e400")->NumbersAsDoubles(), "null", "json: unsupported value: +Inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.compact);
    EXPECT_EQ(EncodeCompact(c.value), c.compact);
    Result<std::string> compact = TryEncodeCompact(c.value);
    ASSERT_FALSE(compact.ok());
    EXPECT_EQ(compact.error().message(), c.error);
    Result<std::string> indented = TryEncodeIndent(c.value);
    ASSERT_FALSE(indented.ok());
    EXPECT_EQ(indented.error().message(), c.error);
  }
  Result<std::string> fine = TryEncodeIndent(Json::Array({Json::Double(2.5)}));
  ASSERT_TRUE(fine.ok());
  EXPECT_EQ(*fine, "[\n  2.5\n]");
}

// AppendIndent writes what TryEncodeIndent gives, each line moved in by
// the level, after what the buffer holds; a failure leaves the buffer as
// it was.
TEST(JsonTest, AppendIndentNestsTheIndentedTextInPlace) {
  // The \n in the raw literal is a JSON escape, so the encoder writes it as an escape again. Line
  // breaks in the output therefore come from the layout alone, and the padding loop below cannot
  // touch the string's content.
  const Json value = *ParseJson(R"({"a":[1,{"b":"x\ny"},[]],"c":{},"d":null})");
  for (int level : {0, 1, 3}) {
    SCOPED_TRACE(level);
    std::string want = *TryEncodeIndent(value);
    const std::string pad(static_cast<size_t>(level) * 2, ' ');
    // Padding goes after each line break, so the first line gets none: it continues whatever the
    // buffer already holds. The search resumes just past the break, and the inserted spaces
    // contain no break to find twice.
    for (size_t nl = want.find('\n'); nl != std::string::npos; nl = want.find('\n', nl + 1)) {
      want.insert(nl + 1, pad);
    }
    std::string out = "head";
    ASSERT_TRUE(AppendIndent(out, value, level).ok());
    EXPECT_EQ(out, "head" + want);
  }
  // The NaN comes second, after an item that encodes without trouble, so output left over from
  // that first item would show up in the buffer.
  std::string out = "head";
  Status bad = AppendIndent(
      out, Json::Array({Json::Int(1), Json::Double(std::numeric_limits<double>::quiet_NaN())}), 1);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "json: unsupported value: NaN");
  EXPECT_EQ(out, "head");
}

// WriteIndent gives AppendIndent's text, passed to the drain in blocks as it
// is made, so a large text is never held whole; a value that cannot be
// encoded fails before any of it is appended or drained.
TEST(JsonTest, WriteIndentDrainsTheTextAsItIsMade) {
  const struct {
    std::string what;
    Json value;
    // An upper bound on drain calls: 0 for text that must stay in the buffer undrained, SIZE_MAX
    // for no bound. A row with a bound above 0 must also pass the checks on block count and size
    // below.
    size_t most_drains;
  } cases[] = {
      {"small", *ParseJson(R"({"a":[1,{"b":"x\ny"},[]],"c":{},"d":null})"), 0},
      {"deep", *ParseJson(std::string(3000, '[') + std::string(3000, ']')), SIZE_MAX},
      {"long", Json::Array(std::vector<Json>(50000, Json::String("0123456789"))), SIZE_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string want = "head";
    ASSERT_TRUE(AppendIndent(want, c.value, 2).ok());
    std::string got;
    size_t drains = 0;
    size_t largest = 0;
    std::string out = "head";
    // The drain takes the text by copying it out and clearing the buffer. The buffer's earlier
    // content, "head", travels through the same path, so it must arrive first and once.
    ASSERT_TRUE(WriteIndent(out, c.value, 2, [&](std::string& text) {
                  ++drains;
                  largest = std::max(largest, text.size());
                  got += text;
                  text.clear();
                }).ok());
    // What was written after the last drain is still in the buffer; WriteIndent leaves it to the
    // caller, who would lose the tail without this step.
    got += out;
    // Comparing to a bool keeps a mismatch from printing both texts, which run to millions of
    // bytes.
    EXPECT_TRUE(got == want);
    EXPECT_LE(drains, c.most_drains);
    if (c.most_drains > 0) {
      // Blocks must stay below 128 KiB, so their number has a floor: the "long" text of about
      // 1000010 bytes divides to 7, and at least 8 drains are needed.
      EXPECT_GT(drains, want.size() / (size_t{1} << 17));
      EXPECT_LT(largest, size_t{1} << 17);
    }
  }
  // The infinity comes after a good item, and the drain itself reports a failure if called, so the
  // error must be found before any output leaves.
  std::string out = "head";
  Status bad = WriteIndent(
      out, Json::Array({Json::Int(1), Json::Double(std::numeric_limits<double>::infinity())}), 1,
      [](std::string&) { ADD_FAILURE() << "drained"; });
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "json: unsupported value: +Inf");
  EXPECT_EQ(out, "head");
}

// Equality follows the stored form, not the meaning: 1.0 and 1 differ because number text is
// compared, a string never equals a number with the same text, and the same members in another
// order make a different object.
TEST(JsonTest, Equality) {
  EXPECT_EQ(*ParseJson(R"({"a":[1,"x",null]})"),
            Json::Object({{"a", Json::Array({Json::Int(1), Json::String("x"), Json::Null()})}}));
  EXPECT_FALSE(*ParseJson("1.0") == Json::Int(1));
  EXPECT_FALSE(*ParseJson("\"1\"") == Json::Int(1));
  EXPECT_FALSE(*ParseJson(R"({"a":1,"b":2})") == *ParseJson(R"({"b":2,"a":1})"));
}

}  // namespace
}  // namespace base
