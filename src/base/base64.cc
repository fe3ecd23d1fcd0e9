/*
 * Turns base64 text into bytes and bytes into base64, each by way of a 24-bit integer that holds
 * four 6-bit values or three bytes. The two functions share no state. The decoder stops at its
 * first fault and returns the error in place of the bytes decoded so far.
 */
#include "base/base64.h"

namespace base {

Result<std::string> DecodeBase64(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  auto corrupt = [](size_t at) { return Errorf("illegal base64 data at input byte {}", at); };
  auto skip_line_breaks = [&text](size_t& si) {
    while (si < text.size() && (text[si] == '\r' || text[si] == '\n')) ++si;
  };
  // Group by group of four. A fault is reported where kubeconfig readers
  // report it: a group cut short by the end at the group's first
  // character, a bad character or misplaced padding at itself.
  std::string out;
  size_t si = 0;
  while (si < text.size()) {
    unsigned group[4] = {0, 0, 0, 0};
    int count = 4;
    bool padded = false;
    for (int j = 0; j < 4; ++j) {
      if (si == text.size()) {
        if (j == 0) return out;
        return corrupt(si - static_cast<size_t>(j));
      }
      const char c = text[si++];
      if (int v = value(c); v >= 0) {
        group[j] = static_cast<unsigned>(v);
        continue;
      }
      // Stepping j back cancels the loop's ++j, so a line break takes no place in the group.
      if (c == '\r' || c == '\n') {
        --j;
        continue;
      }
      // Padding can stand only in the third or fourth place: a single character carries 6 bits,
      // less than a byte.
      if (c != '=' || j < 2) return corrupt(si - 1);
      if (j == 2) {
        // "==" is due; the first one is read.
        skip_line_breaks(si);
        if (si == text.size()) return corrupt(text.size());
        if (text[si] != '=') return corrupt(si - 1);
        ++si;
      }
      skip_line_breaks(si);
      if (si < text.size()) return corrupt(si);
      count = j;
      padded = true;
      break;
    }
    const unsigned v = group[0] << 18 | group[1] << 12 | group[2] << 6 | group[3];
    // A group of count characters gives count - 1 bytes: "TQ==" has count 2 and v = 19 << 18 | 16
    // << 12 = 0x4D0000, so only 0x4D, "M", comes out. Lower bits are dropped: "TR==" gives "M"
    // too.
    for (int k = 0; k < count - 1; ++k) out += static_cast<char>((v >> (16 - 8 * k)) & 0xff);
    if (padded) break;
  }
  return out;
}

std::string EncodeBase64(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 because size() - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // Without the cast, a byte from 0x80 up could be negative as a char and set the bits above its
    // own.
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i + 1 == bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace base
