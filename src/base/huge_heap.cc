#include "base/huge_heap.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdint>

#include "base/sanitizers.h"

// Sanitizers bring an allocator of their own; mallinfo2 came with glibc 2.33.
#if defined(__GLIBC__) && !defined(OBJECTSTORE_SANITIZED)
#if __GLIBC_PREREQ(2, 33)
#include <malloc.h>
#include <sys/mman.h>
#if defined(MADV_HUGEPAGE) && defined(M_TOP_PAD) && defined(M_MMAP_THRESHOLD)
#define OBJECTSTORE_HEAP_CAN_MOVE 1
#endif
#endif
#endif

namespace base {

size_t TransparentHugePageSize(const char* path) {
  // Plain reads into a stack buffer: a stream would allocate on the heap
  // that is about to be laid out.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[32];
  const ssize_t n = ::read(fd, text, sizeof text);
  ::close(fd);
  if (n <= 0) return 0;
  size_t size = 0;
  const auto [end, ec] = std::from_chars(text, text + n, size);
  if (ec != std::errc() || (end != text + n && *end != '\n')) return 0;
  const auto base_page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  if (size <= base_page || size > kMaxHugePage || (size & (size - 1)) != 0) return 0;
  return size;
}

#if defined(OBJECTSTORE_HEAP_CAN_MOVE)

bool MoveHeapOntoHugePage() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return false;

  const uintptr_t huge_page = TransparentHugePageSize();
  if (huge_page == 0) return false;
  // glibc's block layout: a block's 16-byte header (the size of the block
  // before it and its own) precedes its memory, blocks are 16-aligned, and
  // a request of n bytes takes a block of n + 8 rounded up to 16.
  constexpr uintptr_t kHeader = 2 * sizeof(size_t);
  constexpr uintptr_t kMinBlock = 4 * sizeof(size_t);  // the smallest block

  // The allocator carves new blocks from its top block, the free space that
  // ends at the program break.
  const struct mallinfo2 info = mallinfo2();
  const auto brk_end = reinterpret_cast<uintptr_t>(sbrk(0));
  if (brk_end == UINTPTR_MAX || info.keepcost < kMinBlock || info.keepcost > brk_end) return false;
  const uintptr_t top = brk_end - info.keepcost;
  // The filler block ends one header short of the boundary, so that the
  // header of the next block lies below it and its memory starts on it. The
  // boundary lies 1 MiB or more above the break: the filler is then larger
  // than the top block, so that the heap must grow to serve it, and larger
  // than any block freed this early, which could serve it instead.
  const uintptr_t boundary = (brk_end + (uintptr_t{1} << 20) + huge_page - 1) & ~(huge_page - 1);
  const uintptr_t filler = boundary - kHeader - top;

  // A free top this large is not the young heap this is meant for.
  if (filler > (uintptr_t{16} << 20)) return false;

  // The filler must come from the heap, not from a mapping of its own, and
  // the growth it causes must reach past the region. Later blocks under
  // 4 MiB come from the heap too.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(filler + (uintptr_t{1} << 20)));
  mallopt(M_TOP_PAD, static_cast<int>(huge_page + (128 << 10)));
  void* block = malloc(filler - sizeof(size_t));
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  if (block == nullptr) return false;
  // Not carved from the top (a free block of that size was reused), or the
  // break is not where the region needs it: no region. The filler stays
  // allocated either way; carved from the top, it was never touched and
  // holds no memory.
  if (reinterpret_cast<uintptr_t>(block) != top + kHeader) return false;
  const auto grown = reinterpret_cast<uintptr_t>(sbrk(0));
  if (grown == UINTPTR_MAX || grown < boundary + huge_page) return false;
  void* region = static_cast<char*>(block) + filler;  // the boundary
  return madvise(region, huge_page, MADV_HUGEPAGE) == 0;
}

#else

bool MoveHeapOntoHugePage() { return false; }

#endif

}  // namespace base
