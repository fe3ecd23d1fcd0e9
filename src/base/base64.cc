/*
 * Converts between bytes and base64 text in both directions. Decoding gathers six bits per
 * character and emits a byte whenever eight are ready, then checks the padding in a second loop
 * from the same position; encoding takes three bytes at a time and pads what is left.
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
  std::string out;
  // Only the lowest `bits` bits of acc are still waiting; older ones shift out at the top
  // harmlessly. For "TQ==", T is 19 and Q is 16: acc becomes 1232 with 12 bits, and 1232 >> 4 is
  // 77, the byte 'M'.
  unsigned acc = 0;
  int bits = 0;
  size_t i = 0;
  size_t significant = 0;  // characters other than line breaks
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (c == '=') break;
    int v = value(c);
    // The position counts every byte of the text, line breaks included.
    if (v < 0) return Errorf("illegal base64 data at input byte {}", i);
    ++significant;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // Padding must complete the last group of four.
  size_t pads = 0;
  // Once padding has started, only '=' and line breaks may follow.
  for (; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') continue;
    if (text[i] != '=') return Errorf("illegal base64 data at input byte {}", i);
    ++pads;
  }
  // A single leftover character carries six bits, too few for a byte, so "A===" is refused
  // although its length is a multiple of four.
  if ((significant + pads) % 4 != 0 || (significant % 4 == 1)) {
    return Errorf("illegal base64 data at input byte {}", text.size());
  }
  return out;
}

std::string EncodeBase64(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
  // bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts keep bytes from 0x80 up from being sign-extended over their neighbours.
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte left gives two characters: 'M' becomes "TQ==".
  if (i + 1 == bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    // Two bytes left give three characters, the last holding four data bits and two zeros: "Ma"
    // becomes "TWE=".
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
