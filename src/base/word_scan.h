#ifndef OBJECTSTORE_BASE_WORD_SCAN_H_
#define OBJECTSTORE_BASE_WORD_SCAN_H_

// Scanning text many bytes at a time for the first byte of a kind, for the
// string scans of long JSON replies and outputs. A flag function maps a
// little-endian word to the high bit of each byte of the kind; bits above
// the first such byte may be set wrongly (borrows), the lowest is exact.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace base {

inline constexpr uint64_t kWordOnes = 0x0101010101010101;
inline constexpr uint64_t kWordHighBits = 0x8080808080808080;

/// The bytes of `word` equal to `c`.
inline uint64_t WordBytesEqual(uint64_t word, char c) {
  const uint64_t x = word ^ (static_cast<unsigned char>(c) * kWordOnes);
  return (x - kWordOnes) & ~x & kWordHighBits;
}

/// The bytes of `word` below 0x20 (control bytes) or from 0x80 up.
inline uint64_t WordBytesNotAscii7Printable(uint64_t word) {
  return ((word - 0x20 * kWordOnes) & ~word & kWordHighBits) | (word & kWordHighBits);
}

/// Skips the whole words from `p` in which `flag` finds nothing: returns
/// the first flagged byte, or where fewer than eight bytes are left (the
/// caller goes on byte by byte from there). On a big-endian machine it
/// skips nothing.
template <typename Flag>
const char* SkipUnflaggedWords(const char* p, const char* end, Flag flag) {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const uint64_t flagged = flag(word);
      if (flagged != 0) return p + std::countr_zero(flagged) / 8;
      p += 8;
    }
  }
  return p;
}

/// Skips the bytes from `p` that are printable 7-bit ASCII (0x20 to 0x7f)
/// and none of `kStops`: returns the first other byte, or a point where
/// fewer than eight bytes are left (the caller goes on byte by byte from
/// there). Sixteen bytes at a time where SSE2 is there (every x86-64),
/// eight otherwise.
template <char... kStops>
const char* SkipAsciiPrintableExcept(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A signed comparison: bytes from 0x80 up are negative, below the space.
    __m128i stop = _mm_cmplt_epi8(v, space);
    ((stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8(kStops)))), ...);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  return SkipUnflaggedWords(p, end, [](uint64_t word) {
    return (WordBytesNotAscii7Printable(word) | ... | WordBytesEqual(word, kStops));
  });
}

/// Copies `n` bytes by fixed-size moves, as few as the length needs (two
/// overlapping words for 8 to 16 bytes): for the short texts of a record a
/// call to memcpy, or the string instruction a compiler puts in its place,
/// costs more than the bytes themselves.
[[gnu::always_inline]] inline void CopyShort(char* dst, const char* src, size_t n) {
  if (n >= 8) {
    size_t i = 0;
    for (; i + 8 < n; i += 8) std::memcpy(dst + i, src + i, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);  // the last word, overlapping
  } else if (n >= 4) {
    uint32_t head;
    uint32_t tail;
    std::memcpy(&head, src, 4);
    std::memcpy(&tail, src + n - 4, 4);
    std::memcpy(dst, &head, 4);
    std::memcpy(dst + n - 4, &tail, 4);
  } else if (n > 0) {
    dst[0] = src[0];
    dst[n / 2] = src[n / 2];
    dst[n - 1] = src[n - 1];
  }
}

}  // namespace base

#endif  // OBJECTSTORE_BASE_WORD_SCAN_H_
