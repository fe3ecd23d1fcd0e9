/*
 * Checks the text that output writers produce for JSON, YAML, list tables and plain tables,
 * together with key normalisation and the table renderer's wrapping. Most writer tests describe a
 * listing as data and pass it through one helper, which builds a fresh writer over a string
 * stream, marks dynamic columns, adds the rows, renders and returns the text. The tests that
 * replace keys or marks, or that need a computed long cell, drive a writer directly. Results are
 * compared whole, so tabs, padding and the presence or absence of a final newline are all part of
 * what is fixed here.
 */
#include "component/output_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "component/table.h"

namespace component {
namespace {

// Fields are in the order the brace-initialised cases rely on. The last two have defaults, so a
// case may stop after its rows, or add a third list to mark dynamic columns.
struct Listing {
  std::vector<std::string> keys;
  std::vector<OutputRow> rows;
  std::vector<std::string> dynamic_keys = {};
  std::vector<OutputWriterOption> options = {};
};

// Each call builds its own writer, so no keys, marks or options carry over between cases. The
// stream is declared before the writer and so outlives it, and its text is read only after the
// writer has rendered.
std::string Render(const Listing& setup, std::string_view type) {
  std::ostringstream out;
  auto writer = NewOutputWriterWithOptions(out, type, setup.options, setup.keys);
  if (!setup.dynamic_keys.empty()) writer->MarkDynamicKeys(setup.dynamic_keys);
  for (const auto& row : setup.rows) writer->AddRow(row);
  writer->Render();
  return out.str();
}

// Fixes the plain table layout: each cell is padded to its column's widest text and has two tabs
// on either side, so neighbours are four tabs apart. "Name" makes the first column 4 wide, which
// turns "bob" into "bob " and "a" into "a" plus three blanks.
TEST(OutputWriterTest, AnyUnknownTypeRendersAsTable) {
  const Listing setup{{"Name", "Age"}, {{"a", 3}, {"bob", 10}}};
  const std::string want =
      "\t\tName\t\t\t\tAge\t\t\n"
      "\t\ta   \t\t\t\t3  \t\t\n"
      "\t\tbob \t\t\t\t10 \t\t\n";
  // Type names are matched with case: "JSON" gives a table, not JSON, and so does the empty
  // string.
  for (const char* type : {"table", "", "TABLE", "text", "JSON", "wide"}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(Render(setup, type), want);
  }
}

TEST(OutputWriterTest, EveryTypeOfOneSetup) {
  // Rows need not match the keys in length, and a missing value shows differently by type: JSON
  // leaves the member out, a table prints blanks, and a list table skips it, so "first, third" no
  // longer lines up with "1, 2, 3". List table labels, colon included, fill 13 characters, or the
  // longest key plus 5 if that is more: "Description" gives 11 + 5 = 16. "A B" normalises to "a_b"
  // and so collides with the second key in JSON. "héé" counts as 3 wide although it takes 5 bytes
  // in UTF-8.
  const struct {
    std::string name;
    Listing setup;
    std::string type;
    std::string want;
  } cases[] = {
      {"json normalised sorted keys",
       {{"Name", "Last Updated"}, {{"a", 3}}},
       "json",
       "[\n  {\n    \"last_updated\": 3,\n    \"name\": \"a\"\n  }\n]"},
      {"json empty", {{"Name"}, {}}, "json", "[]"},
      {"yaml empty", {{"Name"}, {}}, "yaml", "[]\n"},
      {"listtable empty", {{"Name"}, {}}, "listtable", "  Name:        \n"},
      {"table empty", {{"Name"}, {}}, "table", "\t\tName\t\t\n"},
      {"json value types and escapes",
       {{"s", "i", "f", "b"}, {{"<a&b>", int64_t{-7}, 0.5, true}}},
       "json",
       "[\n  {\n    \"b\": true,\n    \"f\": 0.5,\n    \"i\": -7,\n    \"s\": "
       "\"\\u003ca\\u0026b\\u003e\"\n  }\n]"},
      {"json later duplicate key wins",
       {{"A B", "a_b"}, {{"first", "second"}}},
       "json",
       "[\n  {\n    \"a_b\": \"second\"\n  }\n]"},
      {"json short row and extra values",
       {{"x", "y"}, {{1}, {1, 2, 3}}},
       "json",
       "[\n  {\n    \"x\": 1\n  },\n  {\n    \"x\": 1,\n    \"y\": 2\n  }\n]"},
      {"json encoding failure writes the error",
       {{"x"}, {{std::nan("")}}},
       "json",
       "json: unsupported value: NaN"},
      {"yaml sequence of mappings",
       {{"Name", "Count", "Ready"}, {{"store-a", 3, true}, {"b", 10, false}}},
       "yaml",
       "-   count: 3\n    name: store-a\n    ready: true\n-   count: 10\n    name: b\n    ready: "
       "false\n"},
      {"yaml quotes text that would read as another type",
       {{"a", "b", "c", "d", "e", "f"}, {{"3", "true", "", "null", "1.5e3", "yes"}}},
       "yaml",
       "-   a:  \"3\"\n    b:  \"true\"\n    c:  \"\"\n    d:  \"null\"\n    e:  \"1.5e3\"\n    f: "
       " \"yes\"\n"},
      {"yaml numbers",
       {{"f", "g", "h"}, {{1.5, 1e6, std::nan("")}}},
       "yaml",
       "-   f:  1.5\n    g:  1e+06\n    h:  .nan\n"},
      {"yaml extra values ignored", {{"k"}, {{"v", "extra"}}}, "yaml", "-   k:  v\n"},
      {"listtable short keys",
       {{"ID", "Name"}, {{1, "x"}, {2, "y"}}},
       "listtable",
       "  ID:          1, 2\n  Name:        x, y\n"},
      {"listtable long key widens labels",
       {{"ID", "Description"}, {{1, "first"}, {2}, {3, "third", "extra"}}},
       "listtable",
       "  ID:             1, 2, 3\n  Description:    first, third\n"},
      {"listtable value forms",
       {{"v"}, {{true}, {2.5}, {1e21}, {0.00001}, {123456.0}}},
       "listtable",
       "  v:           true, 2.5, 1e+21, 1e-05, 123456\n"},
      {"table extra values ignored", {{"k"}, {{"v", "extra"}}}, "table", "\t\tk\t\t\n\t\tv\t\t\n"},
      {"table short row",
       {{"a", "b"}, {{"x"}}},
       "table",
       "\t\ta\t\t\t\tb\t\t\n\t\tx\t\t\t\t \t\t\n"},
      {"table widths in code points", {{"k"}, {{"héé"}}}, "table", "\t\tk  \t\t\n\t\théé\t\t\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Render(c.setup, c.type), c.want);
  }
}

// A marked column goes only when each of its cells is empty text or missing; 0 and false are
// values and keep it. With no rows that condition holds trivially, so marked columns vanish, and
// if none is left the output is empty, without even a newline for the header.
TEST(OutputWriterTest, DynamicColumnsAreDroppedOnlyFromTables) {
  const struct {
    std::string name;
    Listing setup;
    std::string type;
    std::string want;
  } cases[] = {
      {"empty everywhere: dropped",
       {{"name", "note", "size"}, {{"a", "", 1}, {"b", "", 2}}, {"note"}},
       "table",
       "\t\tname\t\t\t\tsize\t\t\n\t\ta   \t\t\t\t1   \t\t\n\t\tb   \t\t\t\t2   \t\t\n"},
      {"missing counts as empty",
       {{"name", "note"}, {{"a", ""}, {"b"}}, {"note"}},
       "table",
       "\t\tname\t\t\n\t\ta   \t\t\n\t\tb   \t\t\n"},
      {"text in one row: kept",
       {{"name", "note"}, {{"a", ""}, {"b", "x"}}, {"note"}},
       "table",
       "\t\tname\t\t\t\tnote\t\t\n\t\ta   \t\t\t\t    \t\t\n\t\tb   \t\t\t\tx   \t\t\n"},
      {"number zero is content",
       {{"name", "n"}, {{"a", 0}}, {"n"}},
       "table",
       "\t\tname\t\t\t\tn\t\t\n\t\ta   \t\t\t\t0\t\t\n"},
      {"false is content",
       {{"name", "n"}, {{"a", false}}, {"n"}},
       "table",
       "\t\tname\t\t\t\tn    \t\t\n\t\ta   \t\t\t\tfalse\t\t\n"},
      {"no rows: every dynamic column dropped",
       {{"name", "note"}, {}, {"note", "name"}},
       "table",
       ""},
      {"no rows: other columns stay", {{"name", "note"}, {}, {"note"}}, "table", "\t\tname\t\t\n"},
      {"non-dynamic empty column stays",
       {{"name", "note"}, {{"a", ""}}, {}},
       "table",
       "\t\tname\t\t\t\tnote\t\t\n\t\ta   \t\t\t\t    \t\t\n"},
      {"json keeps the column",
       {{"name", "note"}, {{"a", ""}}, {"note"}},
       "json",
       "[\n  {\n    \"name\": \"a\",\n    \"note\": \"\"\n  }\n]"},
      {"yaml keeps the column",
       {{"name", "note"}, {{"a", ""}}, {"note"}},
       "yaml",
       "-   name: a\n    note: \"\"\n"},
      {"listtable keeps the column",
       {{"name", "note"}, {{"a", ""}}, {"note"}},
       "listtable",
       "  name:        a\n  note:        \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Render(c.setup, c.type), c.want);
  }
}

TEST(OutputWriterTest, AutoStringifyStoresTextForms) {
  Listing setup{{"n", "b"}, {{3, true}}};
  // With the option set, the number and the boolean reach JSON as quoted strings. The second
  // rendering clears the option to show that the same row otherwise keeps its types.
  setup.options = {WithAutoStringifyFields()};
  EXPECT_EQ(Render(setup, "json"), "[\n  {\n    \"b\": \"true\",\n    \"n\": \"3\"\n  }\n]");
  setup.options = {};
  EXPECT_EQ(Render(setup, "json"), "[\n  {\n    \"b\": true,\n    \"n\": 3\n  }\n]");
}

TEST(OutputWriterTest, SetKeysAndMarkDynamicKeysReplace) {
  std::ostringstream out;
  auto writer = NewOutputWriterWithOptions(out, "listtable", {}, {"old"});
  writer->SetKeys({"a", "b"});
  // List tables ignore dynamic marks, so both empty columns are still printed here; this half
  // shows that the new keys displaced "old".
  writer->MarkDynamicKeys({"a"});
  writer->MarkDynamicKeys({"b"});
  writer->AddRow({"", ""});
  writer->Render();
  EXPECT_EQ(out.str(), "  a:           \n  b:           \n");

  // A plain table does honour the marks and so tells replacing from adding. Both columns are
  // empty, but only "b" is still marked, so "a" stays with a one-blank cell. Had the marks
  // accumulated, both columns would go and the text would be empty.
  std::ostringstream table;
  auto tw = NewOutputWriterWithOptions(table, "table", {}, {"a", "b"});
  tw->MarkDynamicKeys({"a"});
  tw->MarkDynamicKeys({"b"});
  tw->AddRow({"", ""});
  tw->Render();
  EXPECT_EQ(table.str(), "\t\ta\t\t\n\t\t \t\t\n");
}

// Each space becomes its own underscore, with no trimming or merging: " a  B " keeps its leading,
// doubled and trailing spaces as "_a__b_".
TEST(NormalizeKeyTest, SpacesToUnderscoresThenLowerCase) {
  const struct {
    std::string in;
    std::string want;
  } cases[] = {
      {"Last Updated", "last_updated"}, {"ID", "id"}, {" a  B ", "_a__b_"}, {"x_Y", "x_y"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(NormalizeKey(c.in), c.want);
  }
}

TEST(RenderTableTest, WrapsLongCellsAtBlanks) {
  // Visible edge marks make the padding easy to check, and the limit of 10 is small enough to wrap
  // short texts. "one two three" would be 13 wide, so the line breaks after "two", while "three
  // four" fits at exactly 10.
  const TableStyle style{"<", ">", 10};
  // A column is as wide as its longest line after wrapping, and a word over the limit widens it:
  // the 15-letter word pads the header and "xy" to 15. Where one cell wraps and its neighbour does
  // not, the neighbour is filled with blanks on the extra lines.
  const struct {
    std::string name;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::string want;
  } cases[] = {
      {"wrapped at blanks",
       {"k", "v"},
       {{"one two three four", "x"}},
       "<k         ><v>\n<one two   ><x>\n<three four>< >\n"},
      {"long word kept whole",
       {"k"},
       {{"abcdefghijklmno xy"}},
       "<k              >\n<abcdefghijklmno>\n<xy             >\n"},
      {"line feeds split lines", {"k"}, {{"a\nbb"}}, "<k >\n<a >\n<bb>\n"},
      {"exactly the maximum stays", {"k"}, {{"0123456789"}}, "<k         >\n<0123456789>\n"},
      {"no columns", {}, {{"x"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RenderTable(c.header, c.rows, style), c.want);
  }
}

// Shows through the writer that its tables wrap at 80 code points: 16 words take 79, and a 17th
// with its blank would make 84.
TEST(RenderTableTest, OutputWriterWrapsAtEighty) {
  std::string words;
  for (int i = 0; i < 20; ++i) words += (i ? " " : "") + std::string("word");  // 99 code points
  std::ostringstream out;
  auto writer = NewOutputWriterWithOptions(out, "table", {}, {"k"});
  writer->AddRow({words});
  writer->Render();
  std::string line1;
  for (int i = 0; i < 16; ++i) line1 += (i ? " " : "") + std::string("word");  // 79
  std::string line2 = "word word word word";                                   // 19
  EXPECT_EQ(out.str(), "\t\tk" + std::string(78, ' ') + "\t\t\n" + "\t\t" + line1 + "\t\t\n" +
                           "\t\t" + line2 + std::string(60, ' ') + "\t\t\n");
}

}  // namespace
}  // namespace component
