// Reading the typed confirmation of `delete`: one word on one line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "objectstore/instance/confirmation.h"

namespace {

using objectstore::instance::ReadConfirmationWord;

TEST(ReadConfirmationWordTest, Table) {
  struct Case {
    std::string input;
    std::string want_word;   // when it succeeds
    std::string want_error;  // empty: it succeeds
    std::string left = "";   // what a successful read leaves unread
  };
  const std::vector<Case> cases = {
      {"my-store\n", "my-store", "", ""},
      {"my-store", "my-store", "", ""},
      {"  \tmy-store  \n", "my-store", "", ""},
      {"my-store\r\n", "my-store", "", ""},
      {"My-Store\n", "My-Store", "", ""},
      {"my-store\nnext line\n", "my-store", "", "next line\n"},
      {"\n", "", "unexpected newline"},
      {"   \n", "", "unexpected newline"},
      {"", "", "EOF"},
      {"   ", "", "EOF"},
      {"my-store extra\n", "", "expected newline"},
      {"my-store\textra", "", "expected newline"},
      // A line is read up to 4 KiB and refused past it, never cut to a
      // word that could match a name of 4 KiB.
      {std::string(4096, 'a') + "\n", std::string(4096, 'a'), "", ""},
      {std::string(4096, 'a'), std::string(4096, 'a'), "", ""},
      {"  " + std::string(4093, 'a') + "\r\nnext", std::string(4093, 'a'), "", "next"},
      {std::string(4097, 'a') + "\n", "", "answer is longer than 4 KiB"},
      {std::string(5000, 'a'), "", "answer is longer than 4 KiB"},
      {"my-store" + std::string(5000, ' ') + "\n", "", "answer is longer than 4 KiB"},
      {std::string(5000, ' ') + "my-store\n", "", "answer is longer than 4 KiB"},
      {std::string(100000, '\0'), "", "answer is longer than 4 KiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("input: \"" + c.input.substr(0, 40) + "\" (" + std::to_string(c.input.size()) +
                 " bytes)");
    std::istringstream in(c.input);
    base::Result<std::string> got = ReadConfirmationWord(in);
    if (c.want_error.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().message();
      EXPECT_EQ(*got, c.want_word);
      std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(rest, c.left);
    } else {
      ASSERT_FALSE(got.ok()) << *got;
      EXPECT_EQ(got.error().message(), c.want_error);
    }
  }
}

}  // namespace
