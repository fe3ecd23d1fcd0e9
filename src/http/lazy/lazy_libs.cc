// Loads libcurl (and through it libssl and libcrypto) on first use instead of
// at process start. Linking them normally makes the dynamic loader map about
// forty shared libraries before main runs, which multiplies the start-up time
// of `info` and `--help`, commands that never touch the network.
//
// This file is linked only into the executable: it defines the handful of
// libcurl, libssl and libcrypto entry points the program calls (listed in
// lazy_calls.inc), each forwarding to the real function resolved from the
// library loaded on demand. Test binaries link the real libraries instead.
//
// The variadic curl_easy_setopt / curl_easy_getinfo / curl_share_setopt take exactly one extra
// argument (a long, a curl_off_t, a pointer or a function pointer); on the
// supported 64-bit targets each travels in one integer register, so it is
// forwarded as a pointer-sized value.
//
// Each entry point resolves its target once and keeps it; a failed load is
// final, so keeping the null it then resolves to is right too.
//
// Switch: OBJECTSTORE_LAZY_LIBS (CMakeLists.txt). Off, the executable is
// linked with the libraries and main initialises libcurl at start. Kept for
// `bench/ab.sh 300` (RelWithDebInfo, taskset to 2 cores of a loaded 15-core
// machine): `info` 0.79 ms and 2.5 MiB with this file, 3.98 ms and
// 10.5 MiB without; `instance get` 11.50 ms against 11.73 ms.

#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdarg>
#include <mutex>
#include <string>

#include "http/lazy/before_load.h"
#include "http/lazy/load_failure.h"

static_assert(sizeof(void*) == sizeof(long) && sizeof(curl_off_t) == sizeof(void*),
              "argument forwarding assumes 64-bit longs and pointers");

namespace {

void (*before_load)() = nullptr;

struct Libs {
  void* curl = nullptr;
  void* ssl = nullptr;
  void* crypto = nullptr;
  /// Why the libraries are not usable; empty when all loaded.
  std::string failure;
};

const Libs& Loaded() {
  static Libs libs;
  static std::once_flag once;
  std::call_once(once, [] {
    if (before_load != nullptr) before_load();
    auto open = [](const char* name, void*& handle) {
      if (!libs.failure.empty()) return;
      // Lazy binding: binding every function of these libraries up front
      // costs some 1,800 symbol lookups that a run never needs, about 7% of
      // the instructions of an `instance get`.
      handle = dlopen(name, RTLD_LAZY | RTLD_GLOBAL);
      if (handle == nullptr) {
        const char* why = dlerror();
        libs.failure = http::lazy::LoadFailureMessage(name, why != nullptr ? why : "");
      }
    };
    // The TLS libraries first: once in the global scope they come before
    // libcurl's other dependencies in every symbol lookup, and most of the
    // 9,000 lookups of loading libcurl are of their symbols. This order
    // saves about a million instructions against libcurl first.
    open("libcrypto.so.3", libs.crypto);
    open("libssl.so.3", libs.ssl);
    open("libcurl.so.4", libs.curl);
    if (libs.failure.empty()) {
      using InitFn = CURLcode (*)(long);
      auto init = reinterpret_cast<InitFn>(dlsym(libs.curl, "curl_global_init"));
      if (init != nullptr) init(CURL_GLOBAL_DEFAULT);
    }
  });
  return libs;
}

}  // namespace

namespace http::lazy {
void SetBeforeLoad(void (*step)()) { before_load = step; }
}  // namespace http::lazy

namespace {

// The text every failing call reports when the libraries could not be
// loaded; it names the library and its package.
const char* Failure() { return Loaded().failure.c_str(); }

// Entry points resolve only when all libraries loaded: some of them would
// fail later with a misleading error.
template <typename Fn>
Fn Resolve(void* lib, const char* name) {
  if (!Loaded().failure.empty() || lib == nullptr) return nullptr;
  return reinterpret_cast<Fn>(dlsym(lib, name));
}

}  // namespace

extern "C" {

// Not forwarded: the loader initialises libcurl once it is loaded, and the
// kernel takes back its tables when the process ends.
CURLcode curl_global_init(long) { return Loaded().failure.empty() ? CURLE_OK : CURLE_FAILED_INIT; }

void curl_global_cleanup(void) {}

// Each forwarder resolves its function once, with the type of the library's
// own declaration. A variadic one reads its one extra argument as a
// pointer-sized value (see above). The name is in parentheses: libcurl's
// header defines its variadic functions as function-like macros too.
#define LAZY_UNPAREN(...) __VA_ARGS__
// The last of two arguments, the one va_start needs.
#define LAZY_LAST(first, last) last
#define LAZY_CALL(lib, ret, name, params, args, fallback)                       \
  ret(name) params { /* NOLINT(bugprone-macro-parentheses): a parameter list */ \
    static const auto fn = Resolve<decltype(&::name)>(Loaded().lib, #name);     \
    return fn != nullptr ? fn args : (fallback);                                \
  }
#define LAZY_CALL_VA(lib, ret, name, params, args, fallback)                        \
  ret(name)(LAZY_UNPAREN params, ...) {                                             \
    va_list ap;                                                                     \
    va_start(ap, LAZY_LAST args); /* NOLINT(clang-diagnostic-varargs): enum last */ \
    void* arg = va_arg(ap, void*);                                                  \
    va_end(ap);                                                                     \
    static const auto fn = Resolve<decltype(&::name)>(Loaded().lib, #name);         \
    return fn != nullptr ? fn(LAZY_UNPAREN args, arg) : (fallback);                 \
  }

#include "http/lazy/lazy_calls.inc"

}  // extern "C"
