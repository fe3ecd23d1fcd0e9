#include "http/pem.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace http {

int CountPemCertificates(std::string_view pem) {
  // Walk the blocks one by one so that a key block between certificates
  // does not hide the certificates after it.
  int count = 0;
  size_t pos = 0;
  static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  while ((pos = pem.find(kBegin, pos)) != std::string_view::npos) {
    size_t end = pem.find(kEnd, pos);
    if (end == std::string_view::npos) break;
    std::string block(pem.substr(pos, end + kEnd.size() - pos));
    block += "\n";
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(block.data(), static_cast<int>(block.size())), &BIO_free);
    X509* cert = bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (cert != nullptr) {
      ++count;
      X509_free(cert);
    }
    ERR_clear_error();
    pos = end + kEnd.size();
  }
  return count;
}

bool HasPemBlock(std::string_view pem) {
  size_t begin = pem.find("-----BEGIN ");
  if (begin == std::string_view::npos) return false;
  return pem.find("-----END ", begin) != std::string_view::npos;
}

}  // namespace http
