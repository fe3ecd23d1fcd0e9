// PEM trust material and client keys: the certificates kept are those
// OpenSSL reads from the text, keeping them again changes nothing, and a
// key OpenSSL would ask a passphrase for is one the program calls
// encrypted (it refuses it before OpenSSL could prompt on the terminal).
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "http/pem.h"

namespace {

// The callback OpenSSL calls for an encrypted key's passphrase: records
// that it was asked and gives none.
int NotePassphraseAsked(char* /*buf*/, int /*size*/, int /*rwflag*/, void* asked) {
  *static_cast<bool*>(asked) = true;
  return 0;
}

// Whether OpenSSL, reading every private key of `pem`, asks for a passphrase.
bool OpenSslAsksPassphrase(std::string_view pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  bool asked = false;
  while (!asked) {
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, NotePassphraseAsked, &asked);
    if (key == nullptr) break;
    EVP_PKEY_free(key);
  }
  BIO_free(bio);
  ERR_clear_error();
  return asked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view pem(reinterpret_cast<const char*>(data), size);
  const int count = http::CountPemCertificates(pem);
  const std::string kept = http::PemCertificates(pem);
  fuzz::Require(count >= 0, "a count is not negative");
  fuzz::Require(kept.empty() == (count == 0), "certificates are kept when some parse");
  fuzz::Require(http::CountPemCertificates(kept) == count, "every certificate kept parses");
  fuzz::Require(http::PemCertificates(kept) == kept, "keeping the kept changes nothing");
  if (count > 0) fuzz::Require(http::HasPemBlock(pem), "a certificate is a PEM block");
  if (OpenSslAsksPassphrase(pem)) {
    fuzz::Require(http::IsEncryptedPemKey(pem), "a key OpenSSL asks a passphrase for is encrypted");
  }
  return 0;
}
