#include "base/huge_heap.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/sanitizers.h"

namespace base {
namespace {

#if defined(OBJECTSTORE_SANITIZED)
constexpr bool kForeignAllocator = true;
#else
constexpr bool kForeignAllocator = false;
#endif

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

/// The flags of the mapping holding `address` ("VmFlags:" of
/// /proc/self/smaps), and its bounds; "" when it is not found.
std::string MappingFlags(uintptr_t address, uintptr_t* start, uintptr_t* end) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long lo = 0;
    unsigned long hi = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &lo, &hi) == 2 && line.find(':') > line.find(' ')) {
      inside = lo <= address && address < hi;
      if (inside) {
        *start = lo;
        *end = hi;
      }
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return "";
}

/// Fills blocks of many sizes, some of them larger than the heap's region
/// and than the size the heap now serves, and checks that their contents
/// survive (every 997th byte and the last of each).
bool AllocatorStillSound() {
  std::vector<std::pair<unsigned char*, size_t>> blocks;
  for (size_t size : {size_t{1}, size_t{24}, size_t{4000}, size_t{100000}, size_t{1} << 20,
                      size_t{3} << 20, size_t{6} << 20}) {
    for (int i = 0; i < 3; ++i) {
      auto* p = static_cast<unsigned char*>(std::malloc(size));
      if (p == nullptr) return false;
      std::memset(p, static_cast<int>((size + i) & 0xff), size);
      blocks.emplace_back(p, size);
    }
  }
  bool sound = true;
  for (size_t k = 0; k < blocks.size(); ++k) {
    const auto [p, size] = blocks[k];
    const auto want = static_cast<unsigned char>((size + k % 3) & 0xff);
    for (size_t j = 0; j < size; j += 997) sound = sound && p[j] == want;
    sound = sound && p[size - 1] == want;
    std::free(p);
  }
  return sound;
}

// How the heap looks when the region is set up: as a program starts, with
// a free top of the heap larger than what is left below the next 2 MiB
// boundary, and with freed blocks the filler could be carved from.
enum class HeapBefore { kFresh, kLargeTop, kFreedBlocks };

void Prepare(HeapBefore before) {
  if (before == HeapBefore::kLargeTop) {
    mallopt(M_TOP_PAD, 5 << 19);  // the heap grows by 2.5 MiB at a time
    void* const brk = sbrk(0);
    std::vector<void*> grow;
    while (sbrk(0) == brk) grow.push_back(std::malloc(64 << 10));
    for (void* p : grow) std::free(p);
  } else if (before == HeapBefore::kFreedBlocks) {
    std::vector<void*> blocks;
    for (int i = 0; i < 40; ++i) blocks.push_back(std::malloc(100000));
    for (size_t i = 0; i < blocks.size(); i += 2) std::free(blocks[i]);
  }
}

// Runs in a process of its own (the death-test child re-executes the test
// binary), so the heap is as fresh as at the start of a program.
void MoveAndCheck(HeapBefore before) {
  Prepare(before);
  if (!MoveHeapOntoHugePage()) {
    std::fputs("the heap was not moved\n", stderr);
    std::_Exit(2);
  }
  if (MoveHeapOntoHugePage()) {
    std::fputs("a second call moved it again\n", stderr);
    std::_Exit(3);
  }
  // A block the top of the heap serves starts on the boundary, in a
  // mapping of its own marked for huge pages.
  auto* block = static_cast<char*>(std::malloc(300000));
  const auto address = reinterpret_cast<uintptr_t>(block);
  if (address % kHugePage != 0) {
    std::fprintf(stderr, "the block is at %lx, off the boundary\n",
                 static_cast<unsigned long>(address));
    std::_Exit(4);
  }
  uintptr_t start = 0;
  uintptr_t end = 0;
  const std::string flags = MappingFlags(address, &start, &end);
  if (flags.find(" hg") == std::string::npos || start != address || end - start != kHugePage) {
    std::fprintf(stderr, "mapping %lx-%lx: %s\n", static_cast<unsigned long>(start),
                 static_cast<unsigned long>(end), flags.c_str());
    std::_Exit(5);
  }
  std::memset(block, 7, 300000);
  std::free(block);
  std::_Exit(AllocatorStillSound() ? 0 : 6);
}

TEST(HugeHeapDeathTest, NextBlocksComeFromAnAlignedHugePageRegion) {
  if (kForeignAllocator) {
    EXPECT_FALSE(MoveHeapOntoHugePage());
    GTEST_SKIP() << "the sanitizers' allocator is not the C library's";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (HeapBefore before : {HeapBefore::kFresh, HeapBefore::kLargeTop, HeapBefore::kFreedBlocks}) {
    SCOPED_TRACE(static_cast<int>(before));
    EXPECT_EXIT(MoveAndCheck(before), testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace base
