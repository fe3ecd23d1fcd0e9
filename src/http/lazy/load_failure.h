#ifndef OBJECTSTORE_HTTP_LAZY_LOAD_FAILURE_H_
#define OBJECTSTORE_HTTP_LAZY_LOAD_FAILURE_H_

// The error shown when the HTTPS libraries cannot be loaded on first use:
// which library is missing or broken, and the package that brings it.
// Without it the first failing call would only report that memory ran out.

#include <string>
#include <string_view>

namespace http::lazy {

/// `wanted` is the library that was being opened ("libcurl.so.4" or
/// "libcrypto.so.3"), `loader_error` what the dynamic loader said (it may
/// name a library that `wanted` depends on; it may be empty). The library
/// named is the loader's culprit when it is one of ours, else `wanted`.
inline std::string LoadFailureMessage(std::string_view wanted, std::string_view loader_error) {
  struct Known {
    std::string_view soname;
    std::string_view package;  // Debian and Ubuntu
  };
  static constexpr Known kKnown[] = {
      {"libcurl.so.4", "libcurl4"},
      {"libssl.so.3", "libssl3"},
      {"libcrypto.so.3", "libssl3"},
  };
  std::string_view soname = wanted;
  for (const Known& k : kKnown) {
    if (loader_error.find(k.soname) != std::string_view::npos) {
      soname = k.soname;
      break;
    }
  }
  // A dependency of libcurl that is not ours comes back with libcurl's package.
  std::string_view package = "libcurl4";
  for (const Known& k : kKnown) {
    if (k.soname == soname) package = k.package;
  }
  std::string out = "cannot load the HTTPS library " + std::string(soname);
  if (!loader_error.empty()) out += ": " + std::string(loader_error);
  out += " (on Debian or Ubuntu install it with: apt-get install " + std::string(package) + ")";
  return out;
}

}  // namespace http::lazy

#endif  // OBJECTSTORE_HTTP_LAZY_LOAD_FAILURE_H_
