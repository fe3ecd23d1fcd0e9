#ifndef OBJECTSTORE_BASE_BUILD_ARCH_H_
#define OBJECTSTORE_BASE_BUILD_ARCH_H_

// The processor architecture this executable was compiled for. The plugin
// host picks a binary per architecture from the `info` record, and the
// default User-Agent names it the way Kubernetes clients do: both read it
// here, so an arm64 build never reports itself as amd64.

#include <string_view>

namespace base {

/// The architecture in the host's and Kubernetes' naming: "amd64" for
/// 64-bit x86, "arm64" for 64-bit Arm, ...; "unknown" for one without a name.
std::string_view BuildArch();

}  // namespace base

#endif  // OBJECTSTORE_BASE_BUILD_ARCH_H_
