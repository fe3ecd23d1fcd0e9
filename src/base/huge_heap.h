// The heap's next allocations on one transparent huge page.
//
// The first touch of every 4 KiB page of heap is a page fault, and in a
// virtual machine a costly one (about 11 µs each on the development
// machine). Loading libcurl with its thirty libraries, initialising TLS and
// one handshake touch some 200 heap pages: over 2 ms of faults, more than
// the rest of an `instance get`. A huge page (2 MiB on x86-64) is faulted in
// once.
//
// glibc only (2.33 or newer, for mallinfo2): the layout of its heap is
// assumed below. The executable calls it from main when built with
// OBJECTSTORE_HUGE_HEAP (CMakeLists.txt), which the build turns on only for
// release builds where mallinfo2 is found.
#pragma once

#include <cstddef>

namespace base {

/// Where the kernel tells the size of its transparent huge pages, in bytes;
/// the file is missing when the kernel has no transparent huge pages.
inline constexpr const char* kHugePageSizeFile =
    "/sys/kernel/mm/transparent_hugepage/hpage_pmd_size";

/// The largest huge page worth its memory: the region costs a whole page of
/// resident memory once touched, and a run's heap stays under 2 MiB. The
/// 32 MiB and 512 MiB pages of arm64 kernels with 16 or 64 KiB base pages
/// would hold far more than a run needs.
inline constexpr size_t kMaxHugePage = size_t{4} << 20;

/// The size of a transparent huge page as `path` (kHugePageSizeFile) gives
/// it; 0 when the file cannot be read, is not a power of two larger than the
/// base page, or is larger than kMaxHugePage. Allocates nothing.
size_t TransparentHugePageSize(const char* path = kHugePageSizeFile);

/// Makes the heap's next allocations come from a region aligned to the huge
/// page size that the kernel backs with one transparent huge page on first
/// touch. Call it once, early, before the work that allocates much and
/// briefly; later calls do nothing.
///
/// How: one block that is never freed (and never touched, so it costs no
/// memory) fills the allocator's free top of the heap up to the next huge
/// page boundary; the heap is made to grow past that boundary by a huge page
/// at least, and the region above it is marked for huge pages before
/// anything touches it. Two allocator settings stay changed: blocks under
/// 4 MiB come from the heap rather than from mappings of their own, and the
/// heap keeps a huge page of free top when it shrinks, so the region is not
/// given back.
///
/// Costs a huge page of resident memory once the region is touched, and
/// saves the 4 KiB pages it replaces. Returns whether the region was set up:
/// false when the kernel has no transparent huge pages or TransparentHugePageSize
/// is 0, when the heap is not where the C library's allocator reports it, in
/// sanitizer builds (their allocator is not the C library's), with another C
/// library or a glibc before 2.33, and on calls after the first. The
/// allocator then works as before, at most with the two settings above.
/// Where huge pages are switched off in the kernel's settings, the region is
/// set up and faults in 4 KiB pages, as the heap did before.
bool MoveHeapOntoHugePage();

}  // namespace base
