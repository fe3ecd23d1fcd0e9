/*
 * Trims, compares, splits, joins and replaces text. The trims and Pieces return views into the
 * caller's bytes, which must outlive the results, while AsciiLower, Join and ReplaceAll return
 * strings of their own. The Unicode trims advance by decoded rune instead of by byte, because one
 * white-space character can take several bytes.
 */
#include "base/strings.h"

#include "base/utf8.h"

namespace base {

bool IsAsciiSpace(char c) { return kAsciiSpace.find(c) != std::string_view::npos; }

std::string_view TrimLeftChars(std::string_view s, std::string_view chars) {
  const size_t b = s.find_first_not_of(chars);
  return b == std::string_view::npos ? std::string_view() : s.substr(b);
}

std::string_view TrimRightChars(std::string_view s, std::string_view chars) {
  const size_t e = s.find_last_not_of(chars);
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

std::string_view TrimChars(std::string_view s, std::string_view chars) {
  return TrimRightChars(TrimLeftChars(s, chars), chars);
}

std::string_view TrimAsciiSpace(std::string_view s) { return TrimChars(s, kAsciiSpace); }

std::string_view TrimRightUnicodeSpace(std::string_view s) {
  // Decoding forwards finds the same rune boundaries as decoding from the
  // end would: a lead byte can only begin a sequence, and a malformed byte
  // decodes as one replacement rune, which is not white space.
  size_t keep = 0;
  size_t i = 0;
  while (i < s.size()) {
    const DecodedRune d = DecodeRune(s.substr(i));
    i += d.size;
    // `keep` is the end of the last rune that is not white space, so inner blanks are kept once a
    // later rune passes them: "a b " ends with 3.
    if (!IsUnicodeSpace(d.rune)) keep = i;
  }
  return s.substr(0, keep);
}

std::string_view TrimUnicodeSpace(std::string_view s) {
  while (!s.empty()) {
    const DecodedRune d = DecodeRune(s);
    if (!IsUnicodeSpace(d.rune)) break;
    s.remove_prefix(d.size);
  }
  return TrimRightUnicodeSpace(s);
}

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualFold(std::string_view a, std::string_view b) {
  // Lowering maps one byte to one byte, so texts of different sizes cannot be equal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

std::vector<std::string_view> Pieces(std::string_view text, char sep) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  // Stopping when `start` reaches the size is what drops an empty last part, while inner ones
  // stay: "a,,b," split at ',' gives "a", "" and "b".
  while (start < text.size()) {
    size_t end = text.find(sep, start);
    if (end == std::string_view::npos) end = text.size();
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::string Join(const std::vector<std::string>& words, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += sep;
    out += words[i];
  }
  return out;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // An empty `from` would be found at each position tried, and the loop below would not end.
  if (from.empty()) return text;
  // The step is the size of `to` because the text has already changed: replacing "a" by "aa" in
  // "aba" gives "aaba", and the search resumes at 2 and finds the last "a" at 3.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace base
