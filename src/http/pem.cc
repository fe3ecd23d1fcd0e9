#include "http/pem.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>
#include <string>

namespace http {
namespace {

// Calls `found` with each certificate block of `pem` (its text and a line
// break) that parses as X.509. Blocks are walked one by one so that a key
// block between certificates does not hide the certificates after it.
template <typename Found>
void ForEachCertificateBlock(std::string_view pem, Found found) {
  static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  size_t pos = 0;
  while ((pos = pem.find(kBegin, pos)) != std::string_view::npos) {
    size_t end = pem.find(kEnd, pos + kBegin.size());
    if (end == std::string_view::npos) break;
    std::string block(pem.substr(pos, end + kEnd.size() - pos));
    block += "\n";
    pos = end + kEnd.size();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(block.data(), static_cast<int>(block.size())), &BIO_free);
    X509* cert = bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    ERR_clear_error();
    if (cert == nullptr) continue;
    X509_free(cert);
    found(block);
  }
}

}  // namespace

int CountPemCertificates(std::string_view pem) {
  // Every client built from one configuration checks the same roots, and an
  // X.509 parse costs about a millisecond: the last answer is kept.
  static std::mutex mu;
  static std::string last_pem;
  static int last_count = -1;
  {
    std::lock_guard<std::mutex> lock(mu);
    if (last_count >= 0 && last_pem == pem) return last_count;
  }
  int count = 0;
  ForEachCertificateBlock(pem, [&count](const std::string&) { ++count; });
  std::lock_guard<std::mutex> lock(mu);
  last_pem = pem;
  last_count = count;
  return count;
}

std::string PemCertificates(std::string_view pem) {
  std::string out;
  ForEachCertificateBlock(pem, [&out](const std::string& block) { out += block; });
  return out;
}

bool HasPemBlock(std::string_view pem) {
  size_t begin = pem.find("-----BEGIN ");
  if (begin == std::string_view::npos) return false;
  return pem.find("-----END ", begin) != std::string_view::npos;
}

bool IsEncryptedPemKey(std::string_view pem) {
  // OpenSSL reads a block's label up to a NUL byte, as a C string: the
  // label may end there instead of at its closing dashes.
  constexpr std::string_view kEncrypted = "-----BEGIN ENCRYPTED PRIVATE KEY";
  for (size_t at = pem.find(kEncrypted); at != std::string_view::npos;
       at = pem.find(kEncrypted, at + 1)) {
    const std::string_view rest = pem.substr(at + kEncrypted.size());
    if (rest.substr(0, 5) == "-----" || rest.substr(0, 1) == std::string_view("\0", 1)) return true;
  }
  // A legacy key says so in a header line inside its block.
  for (size_t at = pem.find("Proc-Type:"); at != std::string_view::npos;
       at = pem.find("Proc-Type:", at + 1)) {
    size_t end = pem.find('\n', at);
    std::string_view line = pem.substr(at, end == std::string_view::npos ? end : end - at);
    if (line.find("ENCRYPTED") != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace http
