#include "objectstore/instance/confirmation.h"

namespace objectstore::instance {

namespace {

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

base::Result<std::string> ReadConfirmationWord(std::istream& in) {
  // Byte by byte, so nothing after the answer's line is consumed.
  int c = in.get();
  while (c != std::char_traits<char>::eof() && IsBlank(c)) c = in.get();
  if (c == std::char_traits<char>::eof()) return base::Error("EOF");
  if (c == '\n') return base::Error("unexpected newline");
  std::string word;
  while (c != std::char_traits<char>::eof() && c != '\n' && !IsBlank(c)) {
    word += static_cast<char>(c);
    c = in.get();
  }
  while (c != std::char_traits<char>::eof() && IsBlank(c)) c = in.get();
  if (c != std::char_traits<char>::eof() && c != '\n') return base::Error("expected newline");
  return word;
}

}  // namespace objectstore::instance
