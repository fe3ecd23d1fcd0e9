#ifndef OBJECTSTORE_BASE_WORD_SCAN_H_
#define OBJECTSTORE_BASE_WORD_SCAN_H_

// Scanning text eight bytes at a time for the first byte of a kind, for
// the string scans of long JSON replies and outputs. A flag function maps
// a little-endian word to the high bit of each byte of the kind; bits above
// the first such byte may be set wrongly (borrows), the lowest is exact.

#include <bit>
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

}  // namespace base

#endif  // OBJECTSTORE_BASE_WORD_SCAN_H_
