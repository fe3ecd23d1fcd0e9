/*
 * Pins down how AlignColumns turns tab-separated cells into padded columns. One table test feeds
 * each input string to the function and compares the whole result, so padding, line ends and
 * blanks at the end of a line all count.
 */
#include "base/tabwriter.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

TEST(AlignColumnsTest, Blocks) {
  // A column is as wide as its longest tab-ended cell plus three spaces, counted over neighbouring
  // lines that have such a cell: store-a has 7 letters, so NAME is padded to 10.
  const struct {
    std::string name;
    std::string input;
    std::string want;
  } cases[] = {
      {"table", "NAME\tREGION\tSTATUS\nstore-a\tregion-1\tReady\n",
       "NAME      REGION     STATUS\nstore-a   region-1   Ready\n"},
      {"fewer cells split the blocks of later columns", "a\tb\tc\naaaa\tb\nx\tyyyyyy\tz\n",
       "a      b   c\naaaa   b\nx      yyyyyy   z\n"},
      {"a line without tabs ends every block", "a\tb\n--\nlonger\tc\n", "a   b\n--\nlonger   c\n"},
      {"an empty line ends every block", "a\tb\tc\nd\te\n\nf\tg\n", "a   b   c\nd   e\n\nf   g\n"},
      {"widths count code points", "\xc3\xa9\tx\nab\ty\n", "\xc3\xa9    x\nab   y\n"},
      {"a multi-byte letter after ASCII and a stray byte count one each",
       "ab\xc3\xa9\tx\na\xff"
       "b\ty\nabcd\tz\n",
       "ab\xc3\xa9    x\na\xff"
       "b    y\nabcd   z\n"},
      {"empty cells are padded too", "\tx\nab\t\n", "     x\nab   \n"},
      {"a trailing tab makes the last cell empty", "a\tb\t\n", "a   b   \n"},
      {"text after the last tab is not padded", "k\tshort\nkey\tmuch longer text\n",
       "k     short\nkey   much longer text\n"},
      {"vertical tab ends a cell", "a\vb\n", "a   b\n"},
      {"open last line", "a\tb\ncc\td", "a    b\ncc   d"},
      {"no tabs", "one\ntwo\n", "one\ntwo\n"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AlignColumns(c.input), c.want);
  }
}

}  // namespace
}  // namespace base
