// OBJECTSTORE_SANITIZED is defined when the build runs under a sanitizer
// that brings its own allocator and runtime (address, thread or memory):
// allocator tuning is then pointless, peak memory is not meaningful, and the
// process must exit normally for leaks to be reported. GCC names the
// sanitizers with predefined macros, clang through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OBJECTSTORE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define OBJECTSTORE_SANITIZED 1
#endif
#endif
