#ifndef OBJECTSTORE_TESTS_SUPPORT_TARGET_ARCH_H_
#define OBJECTSTORE_TESTS_SUPPORT_TARGET_ARCH_H_

// The architecture name that the `info` record and the default User-Agent of
// the build under test must carry, written out apart from the program's own
// choice so that a test of either one sees a wrong name.

namespace testsupport {

#if defined(__x86_64__)
inline constexpr const char* kTargetArch = "amd64";
#elif defined(__aarch64__)
inline constexpr const char* kTargetArch = "arm64";
#else
#error "the tests know the names of amd64 and arm64 builds only"
#endif

}  // namespace testsupport

#endif  // OBJECTSTORE_TESTS_SUPPORT_TARGET_ARCH_H_
