#ifndef OBJECTSTORE_BASE_JSON_VERBATIM_H_
#define OBJECTSTORE_BASE_JSON_VERBATIM_H_

// The bytes a JSON string holds as they are, and copying a text that has
// only those in one pass, the check and the copy a vector or a word at a
// time: a long list writes millions of short strings, nearly all of them
// needing no escape, and checking them first and copying them after cost
// two passes and a call each. Sixteen bytes at a time with SSE2 (every
// x86-64), eight with word arithmetic elsewhere (arm64 included). Measured
// against the two passes, `CPUS=8-13 bench/list_ab.sh 15 100000 build-a
// build-b` (2027-01-04): `instance list -o json` 141.1 -> 113.3 ms (paired
// -23.9 ms), with the short copies of base::CopyShort.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/word_scan.h"

namespace base {

/// Whether AppendJsonString writes the byte as it is: printable ASCII
/// (0x20 to 0x7f) other than the quote, the backslash and the HTML-sensitive
/// <, > and &. Control bytes are escaped; bytes from 0x80 up are looked at
/// as characters (U+2028, U+2029 and invalid UTF-8 are escaped).
constexpr bool IsJsonVerbatimByte(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

/// The bytes of `word` that IsJsonVerbatimByte refuses; exact as a yes or
/// no (a borrow only ever comes from a refused byte), on either byte order.
inline uint64_t WordBytesNotJsonVerbatim(uint64_t word) {
  return WordBytesNotAscii7Printable(word) | WordBytesEqual(word, '"') |
         WordBytesEqual(word, '\\') | WordBytesEqual(word, '<') | WordBytesEqual(word, '>') |
         WordBytesEqual(word, '&');
}

/// Copies `s` to `dst` (room for s.size() bytes) and returns true when every
/// byte of it is verbatim; false when one is not, with some of `dst`
/// written.
inline bool CopyIfJsonVerbatim(char* dst, std::string_view s) {
  const char* p = s.data();
  size_t n = s.size();
#if defined(__SSE2__)
  while (n >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A signed comparison: bytes from 0x80 up are negative, below the space.
    __m128i refused = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    for (char c : {'"', '\\', '<', '>', '&'}) {
      refused = _mm_or_si128(refused, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
    }
    if (_mm_movemask_epi8(refused) != 0) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
    p += 16;
    dst += 16;
    n -= 16;
  }
#endif
  if (n == 0) return true;
  if (s.size() >= 8) {
    while (n > 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (WordBytesNotJsonVerbatim(word) != 0) return false;
      std::memcpy(dst, &word, sizeof word);
      p += 8;
      dst += 8;
      n -= 8;
    }
    // One to eight bytes left: the text's last word, overlapping what was
    // copied before it.
    const size_t back = 8 - n;
    uint64_t word;
    std::memcpy(&word, p - back, sizeof word);
    if (WordBytesNotJsonVerbatim(word) != 0) return false;
    std::memcpy(dst - back, &word, sizeof word);
    return true;
  }
  for (size_t i = 0; i < n; ++i) {
    if (!IsJsonVerbatimByte(static_cast<unsigned char>(p[i]))) return false;
    dst[i] = p[i];
  }
  return true;
}

}  // namespace base

#endif  // OBJECTSTORE_BASE_JSON_VERBATIM_H_
