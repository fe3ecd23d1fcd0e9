#include "objectstore/instance/confirmation.h"

#include "base/file.h"

namespace objectstore::instance {

namespace {

constexpr int kEof = std::char_traits<char>::eof();

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

base::Error LineTooLong() {
  return base::Error("answer is longer than " + base::FormatSize(kMaxConfirmationLineBytes));
}

}  // namespace

base::Result<std::string> ReadConfirmationWord(std::istream& in) {
  // Byte by byte, so nothing after the answer's line is consumed. A line
  // past the bound reads as ended there, and is then refused.
  size_t taken = 0;
  bool too_long = false;
  auto next = [&in, &taken, &too_long]() {
    int c = in.get();
    if (c != kEof && c != '\n' && ++taken > kMaxConfirmationLineBytes) {
      too_long = true;
      return kEof;
    }
    return c;
  };
  int c = next();
  while (c != kEof && IsBlank(c)) c = next();
  if (too_long) return LineTooLong();
  if (c == kEof) return base::Error("EOF");
  if (c == '\n') return base::Error("unexpected newline");
  std::string word;
  while (c != kEof && c != '\n' && !IsBlank(c)) {
    word += static_cast<char>(c);
    c = next();
  }
  while (c != kEof && IsBlank(c)) c = next();
  if (too_long) return LineTooLong();
  if (c != kEof && c != '\n') return base::Error("expected newline");
  return word;
}

}  // namespace objectstore::instance
