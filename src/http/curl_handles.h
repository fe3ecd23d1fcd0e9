#ifndef OBJECTSTORE_HTTP_CURL_HANDLES_H_
#define OBJECTSTORE_HTTP_CURL_HANDLES_H_

// One RAII owner per libcurl resource, so no path can leak a handle.

#include <curl/curl.h>

#include <memory>
#include <string>

namespace http {

struct CurlEasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

class CurlEasy {
 public:
  CurlEasy() : h_(curl_easy_init()) {}
  CURL* get() const { return h_.get(); }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  std::unique_ptr<CURL, CurlEasyDeleter> h_;
};

/// A header list; Append keeps ownership inside.
class CurlSlist {
 public:
  /// False when libcurl could not allocate.
  bool Append(const std::string& line) {
    curl_slist* next = curl_slist_append(l_.get(), line.c_str());
    if (next == nullptr) return false;
    // The old head is now part of `next`, which owns it from here on.
    static_cast<void>(l_.release());
    l_.reset(next);
    return true;
  }
  curl_slist* get() const { return l_.get(); }

 private:
  std::unique_ptr<curl_slist, CurlSlistDeleter> l_;
};

class CurlUrl {
 public:
  CurlUrl() : u_(curl_url()) {}
  CURLU* get() const { return u_.get(); }
  explicit operator bool() const { return u_ != nullptr; }

 private:
  std::unique_ptr<CURLU, CurlUrlDeleter> u_;
};

/// Memory handed to libcurl as a blob. CURL_BLOB_COPY makes libcurl keep its
/// own copy, so the blob only has to live across the setopt call.
inline curl_blob BlobOf(const std::string& s) {
  curl_blob b{};
  b.data = const_cast<char*>(s.data());
  b.len = s.size();
  b.flags = CURL_BLOB_COPY;
  return b;
}

}  // namespace http

#endif  // OBJECTSTORE_HTTP_CURL_HANDLES_H_
