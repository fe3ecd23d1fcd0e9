// The heap's next 2 MiB on one transparent huge page.
//
// The first touch of every 4 KiB page of heap is a page fault, and in a
// virtual machine a costly one (about 11 µs each on the development
// machine). Loading libcurl with its thirty libraries, initialising TLS and
// one handshake touch some 200 heap pages: over 2 ms of faults, more than
// the rest of an `instance get`. A 2 MiB huge page is faulted in once.
#pragma once

namespace base {

/// Makes the heap's next allocations come from a 2 MiB-aligned region that
/// the kernel backs with one transparent huge page on first touch. Call it
/// once, before work that allocates much and briefly; later calls do
/// nothing.
///
/// How: one block that is never freed (and never touched, so it costs no
/// memory) fills the allocator's free top of the heap up to the next 2 MiB
/// boundary; the heap is made to grow past that boundary by 2 MiB at least,
/// and the region above it is marked for huge pages before anything touches
/// it. Two allocator settings stay changed: blocks under 4 MiB come from the
/// heap rather than from mappings of their own, and the heap keeps 2 MiB of
/// free top when it shrinks, so the region is not given back.
///
/// Costs 2 MiB of resident memory once the region is touched, and saves the
/// 4 KiB pages it replaces. Returns whether the region was set up: false
/// when the kernel is built without transparent huge pages, when the heap is
/// not where the C library's allocator reports it, in sanitizer builds
/// (their allocator is not the C library's) and on calls after the first.
/// The allocator then works as before, at most with the two settings above.
/// Where huge pages are switched off in the kernel's settings, the region is
/// set up and faults in 4 KiB pages, as the heap did before.
bool MoveHeapOntoHugePage();

}  // namespace base
