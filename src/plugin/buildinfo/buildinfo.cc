/*
 * Serves three strings as views of literals, valid for the whole run; each fallback applies only
 * where the build has not already defined the macro.
 */
#include "plugin/buildinfo/buildinfo.h"

#ifndef OBJECTSTORE_BUILD_VERSION
#define OBJECTSTORE_BUILD_VERSION "v0.0.3"
#endif
#ifndef OBJECTSTORE_BUILD_SHA
#define OBJECTSTORE_BUILD_SHA ""
#endif
#ifndef OBJECTSTORE_RUNTIME_VERSION
#define OBJECTSTORE_RUNTIME_VERSION ""
#endif

namespace plugin::buildinfo {

std::string_view Version() { return OBJECTSTORE_BUILD_VERSION; }

std::string_view SHA() { return OBJECTSTORE_BUILD_SHA; }

std::string_view RuntimeVersion() { return OBJECTSTORE_RUNTIME_VERSION; }

}  // namespace plugin::buildinfo
