/*
 * Returns strings fixed at compile time, each from a macro the build may define and that otherwise
 * gets a default here.
 */
#include "plugin/buildinfo/buildinfo.h"

#ifndef OBJECTSTORE_BUILD_VERSION
#define OBJECTSTORE_BUILD_VERSION "v0.0.3"
#endif
#ifndef OBJECTSTORE_BUILD_SHA
#ifdef OBJECTSTORE_GIT_SHA_HEADER
#include "git_sha.h"  // the checkout's HEAD when built, "" outside a checkout
#else
#define OBJECTSTORE_BUILD_SHA ""
#endif
#endif
#ifndef OBJECTSTORE_RUNTIME_VERSION
#define OBJECTSTORE_RUNTIME_VERSION ""
#endif

namespace plugin::buildinfo {

// The view refers to a string literal, which lives as long as the process.
std::string_view Version() { return OBJECTSTORE_BUILD_VERSION; }

std::string_view SHA() { return OBJECTSTORE_BUILD_SHA; }

std::string_view RuntimeVersion() { return OBJECTSTORE_RUNTIME_VERSION; }

}  // namespace plugin::buildinfo
