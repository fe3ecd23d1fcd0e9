// Loads libcurl (and through it libssl and libcrypto) on first use instead of
// at process start. Linking them normally makes the dynamic loader map about
// forty shared libraries before main runs, which multiplies the start-up time
// of `info` and `--help`, commands that never touch the network.
//
// This file is linked only into the executable: it defines the handful of
// libcurl, libssl and libcrypto entry points the program calls, each forwarding to
// the real function resolved from the library loaded on demand. Test binaries
// link the real libraries instead.
//
// The variadic curl_easy_setopt / curl_easy_getinfo / curl_share_setopt take exactly one extra
// argument (a long, a curl_off_t, a pointer or a function pointer); on the
// supported 64-bit targets each travels in one integer register, so it is
// forwarded as a pointer-sized value.
//
// Each entry point resolves its target once and keeps it; a failed load is
// final, so keeping the null it then resolves to is right too.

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

#include "base/huge_heap.h"
#include "http/lazy/load_failure.h"

static_assert(sizeof(void*) == sizeof(long) && sizeof(curl_off_t) == sizeof(void*),
              "argument forwarding assumes 64-bit longs and pointers");

namespace {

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
    // Loading these libraries, initialising TLS and a handshake touch some
    // 200 pages of fresh heap: one huge page instead of 200 page faults
    // takes about 3 ms off an `instance get`.
    base::MoveHeapOntoHugePage();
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

template <typename Fn>
Fn Curl(const char* name) {
  return Resolve<Fn>(Loaded().curl, name);
}

template <typename Fn>
Fn Ssl(const char* name) {
  return Resolve<Fn>(Loaded().ssl, name);
}

template <typename Fn>
Fn Crypto(const char* name) {
  return Resolve<Fn>(Loaded().crypto, name);
}

}  // namespace

extern "C" {

// ---- libcurl ----

CURLcode curl_global_init(long) { return Loaded().failure.empty() ? CURLE_OK : CURLE_FAILED_INIT; }

void curl_global_cleanup(void) {}

CURL* curl_easy_init(void) {
  static const auto fn = Curl<CURL* (*)()>("curl_easy_init");
  return fn != nullptr ? fn() : nullptr;
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  va_list ap;
  // The signature is libcurl's own, enum last parameter included.
  va_start(ap, option);  // NOLINT(clang-diagnostic-varargs)
  void* arg = va_arg(ap, void*);
  va_end(ap);
  static const auto fn = Curl<CURLcode (*)(CURL*, CURLoption, ...)>("curl_easy_setopt");
  return fn != nullptr ? fn(curl, option, arg) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  va_list ap;
  // The signature is libcurl's own, enum last parameter included.
  va_start(ap, info);  // NOLINT(clang-diagnostic-varargs)
  void* arg = va_arg(ap, void*);
  va_end(ap);
  static const auto fn = Curl<CURLcode (*)(CURL*, CURLINFO, ...)>("curl_easy_getinfo");
  return fn != nullptr ? fn(curl, info, arg) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_perform(CURL* curl) {
  static const auto fn = Curl<CURLcode (*)(CURL*)>("curl_easy_perform");
  return fn != nullptr ? fn(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl) {
  static const auto fn = Curl<void (*)(CURL*)>("curl_easy_cleanup");
  if (fn != nullptr) fn(curl);
}

const char* curl_easy_strerror(CURLcode code) {
  static const auto fn = Curl<const char* (*)(CURLcode)>("curl_easy_strerror");
  return fn != nullptr ? fn(code) : Failure();
}

CURLSH* curl_share_init(void) {
  static const auto fn = Curl<CURLSH* (*)()>("curl_share_init");
  return fn != nullptr ? fn() : nullptr;
}

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
  va_list ap;
  // The signature is libcurl's own, enum last parameter included.
  va_start(ap, option);  // NOLINT(clang-diagnostic-varargs)
  void* arg = va_arg(ap, void*);
  va_end(ap);
  static const auto fn = Curl<CURLSHcode (*)(CURLSH*, CURLSHoption, ...)>("curl_share_setopt");
  return fn != nullptr ? fn(share, option, arg) : CURLSHE_NOT_BUILT_IN;
}

CURLSHcode curl_share_cleanup(CURLSH* share) {
  static const auto fn = Curl<CURLSHcode (*)(CURLSH*)>("curl_share_cleanup");
  return fn != nullptr ? fn(share) : CURLSHE_NOT_BUILT_IN;
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* data) {
  static const auto fn = Curl<curl_slist* (*)(curl_slist*, const char*)>("curl_slist_append");
  return fn != nullptr ? fn(list, data) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
  static const auto fn = Curl<void (*)(curl_slist*)>("curl_slist_free_all");
  if (fn != nullptr) fn(list);
}

void curl_free(void* p) {
  static const auto fn = Curl<void (*)(void*)>("curl_free");
  if (fn != nullptr) fn(p);
}

CURLU* curl_url(void) {
  static const auto fn = Curl<CURLU* (*)()>("curl_url");
  return fn != nullptr ? fn() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
  static const auto fn = Curl<void (*)(CURLU*)>("curl_url_cleanup");
  if (fn != nullptr) fn(handle);
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
  static const auto fn =
      Curl<CURLUcode (*)(CURLU*, CURLUPart, char**, unsigned int)>("curl_url_get");
  return fn != nullptr ? fn(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
  static const auto fn =
      Curl<CURLUcode (*)(CURLU*, CURLUPart, const char*, unsigned int)>("curl_url_set");
  return fn != nullptr ? fn(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

const char* curl_url_strerror(CURLUcode code) {
  static const auto fn = Curl<const char* (*)(CURLUcode)>("curl_url_strerror");
  return fn != nullptr ? fn(code) : Failure();
}

// ---- libcrypto (PEM certificate reading) ----

BIO* BIO_new_mem_buf(const void* buf, int len) {
  static const auto fn = Crypto<BIO* (*)(const void*, int)>("BIO_new_mem_buf");
  return fn != nullptr ? fn(buf, len) : nullptr;
}

int BIO_free(BIO* a) {
  static const auto fn = Crypto<int (*)(BIO*)>("BIO_free");
  return fn != nullptr ? fn(a) : 0;
}

X509* PEM_read_bio_X509(BIO* bp, X509** x, pem_password_cb* cb, void* u) {
  static const auto fn =
      Crypto<X509* (*)(BIO*, X509**, pem_password_cb*, void*)>("PEM_read_bio_X509");
  return fn != nullptr ? fn(bp, x, cb, u) : nullptr;
}

void X509_free(X509* a) {
  static const auto fn = Crypto<void (*)(X509*)>("X509_free");
  if (fn != nullptr) fn(a);
}

void ERR_clear_error(void) {
  static const auto fn = Crypto<void (*)()>("ERR_clear_error");
  if (fn != nullptr) fn();
}

// ---- libssl and libcrypto (wording of certificate verification failures) ----

int SSL_CTX_get_verify_mode(const SSL_CTX* ctx) {
  static const auto fn = Ssl<int (*)(const SSL_CTX*)>("SSL_CTX_get_verify_mode");
  return fn != nullptr ? fn(ctx) : SSL_VERIFY_PEER;
}

void SSL_CTX_set_verify(SSL_CTX* ctx, int mode, SSL_verify_cb callback) {
  static const auto fn = Ssl<void (*)(SSL_CTX*, int, SSL_verify_cb)>("SSL_CTX_set_verify");
  if (fn != nullptr) fn(ctx, mode, callback);
}

int X509_STORE_CTX_get_error(const X509_STORE_CTX* ctx) {
  static const auto fn = Crypto<int (*)(const X509_STORE_CTX*)>("X509_STORE_CTX_get_error");
  return fn != nullptr ? fn(ctx) : X509_V_OK;
}

int X509_STORE_CTX_get_error_depth(const X509_STORE_CTX* ctx) {
  static const auto fn = Crypto<int (*)(const X509_STORE_CTX*)>("X509_STORE_CTX_get_error_depth");
  return fn != nullptr ? fn(ctx) : -1;
}

X509* X509_STORE_CTX_get_current_cert(const X509_STORE_CTX* ctx) {
  static const auto fn =
      Crypto<X509* (*)(const X509_STORE_CTX*)>("X509_STORE_CTX_get_current_cert");
  return fn != nullptr ? fn(ctx) : nullptr;
}

const ASN1_TIME* X509_get0_notBefore(const X509* x) {
  static const auto fn = Crypto<const ASN1_TIME* (*)(const X509*)>("X509_get0_notBefore");
  return fn != nullptr ? fn(x) : nullptr;
}

const ASN1_TIME* X509_get0_notAfter(const X509* x) {
  static const auto fn = Crypto<const ASN1_TIME* (*)(const X509*)>("X509_get0_notAfter");
  return fn != nullptr ? fn(x) : nullptr;
}

int ASN1_TIME_to_tm(const ASN1_TIME* s, struct tm* tm) {
  static const auto fn = Crypto<int (*)(const ASN1_TIME*, struct tm*)>("ASN1_TIME_to_tm");
  return fn != nullptr ? fn(s, tm) : 0;
}

void* X509_get_ext_d2i(const X509* x, int nid, int* crit, int* idx) {
  static const auto fn = Crypto<void* (*)(const X509*, int, int*, int*)>("X509_get_ext_d2i");
  return fn != nullptr ? fn(x, nid, crit, idx) : nullptr;
}

void X509_STORE_CTX_set_error(X509_STORE_CTX* ctx, int s) {
  static const auto fn = Crypto<void (*)(X509_STORE_CTX*, int)>("X509_STORE_CTX_set_error");
  if (fn != nullptr) fn(ctx, s);
}

X509_NAME* X509_get_subject_name(const X509* a) {
  static const auto fn = Crypto<X509_NAME* (*)(const X509*)>("X509_get_subject_name");
  return fn != nullptr ? fn(a) : nullptr;
}

int X509_NAME_get_text_by_NID(const X509_NAME* name, int nid, char* buf, int len) {
  static const auto fn =
      Crypto<int (*)(const X509_NAME*, int, char*, int)>("X509_NAME_get_text_by_NID");
  return fn != nullptr && name != nullptr ? fn(name, nid, buf, len) : -1;
}

void GENERAL_NAMES_free(GENERAL_NAMES* a) {
  static const auto fn = Crypto<void (*)(GENERAL_NAMES*)>("GENERAL_NAMES_free");
  if (fn != nullptr) fn(a);
}

int OPENSSL_sk_num(const OPENSSL_STACK* st) {
  static const auto fn = Crypto<int (*)(const OPENSSL_STACK*)>("OPENSSL_sk_num");
  return fn != nullptr ? fn(st) : 0;
}

void* OPENSSL_sk_value(const OPENSSL_STACK* st, int i) {
  static const auto fn = Crypto<void* (*)(const OPENSSL_STACK*, int)>("OPENSSL_sk_value");
  return fn != nullptr ? fn(st, i) : nullptr;
}

const unsigned char* ASN1_STRING_get0_data(const ASN1_STRING* x) {
  static const auto fn =
      Crypto<const unsigned char* (*)(const ASN1_STRING*)>("ASN1_STRING_get0_data");
  return fn != nullptr ? fn(x) : nullptr;
}

int ASN1_STRING_length(const ASN1_STRING* x) {
  static const auto fn = Crypto<int (*)(const ASN1_STRING*)>("ASN1_STRING_length");
  return fn != nullptr ? fn(x) : 0;
}

}  // extern "C"
