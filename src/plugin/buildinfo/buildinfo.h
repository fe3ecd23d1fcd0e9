#ifndef OBJECTSTORE_PLUGIN_BUILDINFO_BUILDINFO_H_
#define OBJECTSTORE_PLUGIN_BUILDINFO_BUILDINFO_H_

// Values fixed when the executable is built (CMake cache entries
// OBJECTSTORE_VERSION and OBJECTSTORE_SHA; scripts/package sets the SHA).

#include <string_view>

namespace plugin::buildinfo {

/// The plugin version; "v0.0.3" when the build sets none.
std::string_view Version();

/// The source revision: OBJECTSTORE_SHA; empty when the build sets none.
std::string_view SHA();

/// The version of the plugin runtime (the frame) this executable was built
/// with. The runtime is built from this same source tree, so no separate
/// version is recorded unless the build sets OBJECTSTORE_RUNTIME_VERSION;
/// empty otherwise.
std::string_view RuntimeVersion();

}  // namespace plugin::buildinfo

#endif  // OBJECTSTORE_PLUGIN_BUILDINFO_BUILDINFO_H_
