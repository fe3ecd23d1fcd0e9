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
#include "support/kubeconfig_files.h"  // TempDir

namespace base {
namespace {

#if defined(OBJECTSTORE_SANITIZED)
constexpr bool kForeignAllocator = true;
#else
constexpr bool kForeignAllocator = false;
#endif

/// The machine's huge page size, read here on its own; 0 without
/// transparent huge pages.
uintptr_t MachineHugePage() {
  std::ifstream in(kHugePageSizeFile);
  unsigned long size = 0;
  return in >> size ? size : 0;
}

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
void MoveAndCheck(HeapBefore before, uintptr_t huge_page) {
  Prepare(before);
  if (!MoveHeapOntoHugePage()) {
    std::fputs("the heap was not moved\n", stderr);
    std::_Exit(2);
  }
  if (MoveHeapOntoHugePage()) {
    std::fputs("a second call moved it again\n", stderr);
    std::_Exit(3);
  }
  // A block the top of the heap serves starts on the boundary of the
  // machine's huge page, in a mapping of its own marked for huge pages.
  auto* block = static_cast<char*>(std::malloc(300000));
  const auto address = reinterpret_cast<uintptr_t>(block);
  if (address % huge_page != 0) {
    std::fprintf(stderr, "the block is at %lx, off the boundary\n",
                 static_cast<unsigned long>(address));
    std::_Exit(4);
  }
  uintptr_t start = 0;
  uintptr_t end = 0;
  const std::string flags = MappingFlags(address, &start, &end);
  if (flags.find(" hg") == std::string::npos || start != address || end - start != huge_page) {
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
  const uintptr_t huge_page = MachineHugePage();
  if (huge_page == 0 || huge_page > kMaxHugePage) {
    EXPECT_FALSE(MoveHeapOntoHugePage());
    GTEST_SKIP() << "no transparent huge pages of a usable size here: " << huge_page;
  }
#if defined(OBJECTSTORE_TESTS_EMULATED)
  GTEST_SKIP() << "qemu-user does not pass MADV_HUGEPAGE on to the kernel: no mapping shows it";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (HeapBefore before : {HeapBefore::kFresh, HeapBefore::kLargeTop, HeapBefore::kFreedBlocks}) {
    SCOPED_TRACE(static_cast<int>(before));
    EXPECT_EXIT(MoveAndCheck(before, huge_page), testing::ExitedWithCode(0), "");
  }
}

// The size comes from the kernel, whatever the machine: an arm64 kernel with
// 64 KiB base pages has 512 MiB huge pages, which the heap must not take.
TEST(HugeHeapTest, HugePageSizeIsTheKernelsWhenUsable) {
  testsupport::TempDir dir;
  const struct {
    const char* text;  // nullptr: no file
    size_t want;
  } cases[] = {
      {"2097152\n", size_t{2} << 20},  // x86-64, arm64 with 4 KiB pages
      {"4194304", size_t{4} << 20},    // no newline, at the bound
      {"33554432\n", 0},               // arm64 with 16 KiB pages: above the bound
      {"536870912\n", 0},              // arm64 with 64 KiB pages
      {"3000000\n", 0},                // not a power of two
      {"4096\n", 0},                   // no larger than a base page
      {"2097152 kB\n", 0},             // not a plain number
      {"", 0},
      {nullptr, 0},  // a kernel without transparent huge pages
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string path =
        c.text != nullptr ? dir.Write("size" + std::to_string(i), c.text) : dir.path() + "/missing";
    ++i;
    EXPECT_EQ(TransparentHugePageSize(path.c_str()), c.want) << (c.text ? c.text : "(no file)");
  }
  EXPECT_EQ(TransparentHugePageSize(), MachineHugePage() <= kMaxHugePage ? MachineHugePage() : 0);
}

}  // namespace
}  // namespace base
