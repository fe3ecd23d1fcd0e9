/*
 * Creates P-256 keys and X.509 certificates with OpenSSL and returns both as PEM text. The four
 * public functions only choose a Kind and fill a Subject; Make does the work, from parsing the
 * issuer through names, extensions and signature to the PEM output. Nothing is kept between calls:
 * a CA travels as the CertKey returned by CreateCA and is parsed again for each certificate it
 * issues. A failure comes back as a Result without a value, its text completed from OpenSSL's
 * error queue.
 */
#include "certs.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace certs {
namespace {

// Turns an OpenSSL free function into a stateless deleter type, so the smart pointers below stay
// the size of a raw pointer and each early return releases what was allocated.
template <auto Fn>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Fn(p);
  }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using Name = std::unique_ptr<X509_NAME, Deleter<X509_NAME_free>>;
using Ext = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;
using Names = std::unique_ptr<GENERAL_NAMES, Deleter<GENERAL_NAMES_free>>;
using GenName = std::unique_ptr<GENERAL_NAME, Deleter<GENERAL_NAME_free>>;
using Octets = std::unique_ptr<ASN1_OCTET_STRING, Deleter<ASN1_OCTET_STRING_free>>;
using Ia5 = std::unique_ptr<ASN1_IA5STRING, Deleter<ASN1_IA5STRING_free>>;
using Big = std::unique_ptr<BIGNUM, Deleter<BN_free>>;

// Validity starts an hour before the current time, so a peer whose clock runs slightly behind does
// not reject a new certificate as not yet valid.
constexpr long kBackdateSeconds = 60L * 60L;
// Counted from now, not from the backdated start, so the whole validity span is 365 days and one
// hour.
constexpr long kLifetimeSeconds = 365L * 24L * 60L * 60L;

// The OpenSSL error queue as text, drained so later calls start clean.
std::string OpenSslError(const std::string& what) {
  std::string text = what;
  unsigned long code = 0;
  bool first = true;
  // ERR_get_error removes the oldest entry on each call. Two queued errors give "what: first;
  // second", and an empty queue leaves just the text passed in.
  while ((code = ERR_get_error()) != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    text += first ? ": " : "; ";
    text += buf;
    first = false;
  }
  return text;
}

Result Fail(const std::string& what) { return Result{std::nullopt, OpenSslError(what)}; }

// Returns null on failure, which Make checks.
PKey NewKey() { return PKey(EVP_EC_gen("P-256")); }

std::optional<std::string> BioText(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  if (len < 0) return std::nullopt;
  // data points into the BIO's own buffer, so the text must be copied before the caller frees the
  // BIO.
  return std::string(data, static_cast<size_t>(len));
}

std::optional<std::string> CertPem(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return std::nullopt;
  return BioText(bio.get());
}

// No cipher is passed, so the key is written unencrypted and ParseKey can read it back without a
// passphrase.
std::optional<std::string> KeyPem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio ||
      PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return std::nullopt;
  }
  return BioText(bio.get());
}

Cert ParseCert(const std::string& pem) {
  // The BIO reads straight from the string without copying it, so pem must outlive it. It does
  // here, as the BIO ends with this function.
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  return Cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

PKey ParseKey(const std::string& pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  return PKey(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

// The -1 and 0 append the value as a new component at the end, so the order of calls is the order
// in the subject. Repeating a field adds another entry instead of replacing the first.
bool AddNameEntry(X509_NAME* name, const char* field, const std::string& value) {
  return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>(value.data()),
                                    static_cast<int>(value.size()), -1, 0) == 1;
}

// A random positive 127-bit serial, so reissued certificates never collide.
bool SetRandomSerial(X509* cert) {
  Big bn(BN_new());
  if (!bn || BN_rand(bn.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1) return false;
  // Writes into the serial object the certificate already owns, so no separate set call is needed.
  return BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert)) != nullptr;
}

// The context tells OpenSSL where to look up derived values: "hash" is computed from the public
// key of cert, and "keyid" is copied from the key identifier of issuer. Both must therefore be in
// place before the call.
bool AddConfExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  Ext ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  // X509_add_ext stores a copy, so ext is still freed here.
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

bool AddSans(X509* cert, const std::vector<std::string>& ips, const std::vector<std::string>& dns) {
  // With no names the extension is left out altogether, and that counts as success.
  if (ips.empty() && dns.empty()) return true;
  Names names(GENERAL_NAMES_new());
  if (!names) return false;
  for (const auto& ip : ips) {
    unsigned char raw[16];
    int len = 0;
    if (inet_pton(AF_INET, ip.c_str(), raw) == 1) {
      len = 4;
    } else if (inet_pton(AF_INET6, ip.c_str(), raw) == 1) {
      len = 16;
    } else {
      // inet_pton leaves nothing in OpenSSL's queue, so the error is raised by hand; otherwise the
      // final message would not say which address was bad.
      ERR_raise_data(ERR_LIB_X509V3, X509V3_R_BAD_IP_ADDRESS, "address %s", ip.c_str());
      return false;
    }
    Octets octets(ASN1_OCTET_STRING_new());
    GenName gen(GENERAL_NAME_new());
    if (!octets || !gen || ASN1_OCTET_STRING_set(octets.get(), raw, len) != 1) return false;
    // The set0 call takes ownership of the octets, hence the release.
    GENERAL_NAME_set0_value(gen.get(), GEN_IPADD, octets.release());
    // The list stores the pointer itself. gen lets go only after a successful push: releasing
    // earlier would leak on failure, and not releasing would free the entry twice.
    if (sk_GENERAL_NAME_push(names.get(), gen.get()) == 0) return false;
    gen.release();
  }
  for (const auto& d : dns) {
    Ia5 ia5(ASN1_IA5STRING_new());
    GenName gen(GENERAL_NAME_new());
    if (!ia5 || !gen || ASN1_STRING_set(ia5.get(), d.data(), static_cast<int>(d.size())) != 1) {
      return false;
    }
    GENERAL_NAME_set0_value(gen.get(), GEN_DNS, ia5.release());
    if (sk_GENERAL_NAME_push(names.get(), gen.get()) == 0) return false;
    gen.release();
  }
  // This encodes the list into the certificate, so names still owns and frees its entries. The
  // extension is not critical, and the call fails if one of this type is already present.
  return X509_add1_ext_i2d(cert, NID_subject_alt_name, names.get(), 0, 0) == 1;
}

// Selects only the extensions in Make. Whether a certificate signs itself depends on the issuer
// argument.
enum class Kind { kCA, kServer, kClient, kSelfSignedServer };

// Addresses stay text until AddSans parses them. Empty lists are valid and leave out the matching
// parts.
struct Subject {
  std::string common_name;
  std::vector<std::string> organizations;
  std::vector<std::string> ip_sans;
  std::vector<std::string> dns_sans;
};

// Builds and signs one certificate. With no issuer the certificate signs itself.
Result Make(Kind kind, const Subject& subject, const CertKey* issuer) {
  // These stay null for a self-signed certificate, and the code below tests them to pick names and
  // signer. They must live until the end of the function, because signer_cert and signer_key may
  // point into them.
  Cert issuer_cert;
  PKey issuer_key;
  if (issuer != nullptr) {
    issuer_cert = ParseCert(issuer->cert_pem);
    if (!issuer_cert) return Fail("failed to parse issuer certificate");
    issuer_key = ParseKey(issuer->key_pem);
    if (!issuer_key) return Fail("failed to parse issuer key");
  }

  PKey key = NewKey();
  if (!key) return Fail("failed to generate key");
  Cert cert(X509_new());
  if (!cert) return Fail("failed to allocate certificate");
  // The version field counts from zero, so 2 means version 3, the one that allows extensions.
  if (X509_set_version(cert.get(), 2) != 1 || !SetRandomSerial(cert.get())) {
    return Fail("failed to set certificate version and serial");
  }
  if (X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kBackdateSeconds) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), kLifetimeSeconds) == nullptr) {
    return Fail("failed to set validity");
  }
  Name name(X509_NAME_new());
  if (!name) return Fail("failed to allocate subject");
  // Organizations go in ahead of the common name: {"a", "b"} with CN "c" gives O=a, O=b, CN=c.
  for (const auto& org : subject.organizations) {
    if (!AddNameEntry(name.get(), "O", org)) return Fail("failed to set organization");
  }
  if (!AddNameEntry(name.get(), "CN", subject.common_name)) {
    return Fail("failed to set common name");
  }
  // Verifiers link a certificate to its CA by comparing the issuer name with the CA's subject, so
  // that subject is used as it stands. Without an issuer both names are the same.
  if (X509_set_subject_name(cert.get(), name.get()) != 1 ||
      X509_set_issuer_name(
          cert.get(), issuer_cert ? X509_get_subject_name(issuer_cert.get()) : name.get()) != 1 ||
      X509_set_pubkey(cert.get(), key.get()) != 1) {
    return Fail("failed to set names and key");
  }

  X509* signer_cert = issuer_cert ? issuer_cert.get() : cert.get();
  // Needs the public key set above, because the identifier is a hash of it.
  bool ok = AddConfExt(cert.get(), signer_cert, NID_subject_key_identifier, "hash");
  // The "always" makes this step fail if the issuer has no key identifier to copy; a CA from
  // CreateCA carries one. Self-signed certificates go without this extension.
  if (ok && issuer_cert) {
    ok = AddConfExt(cert.get(), signer_cert, NID_authority_key_identifier, "keyid:always");
  }
  // Each case starts with ok &&, so an earlier failure skips the remaining additions and is still
  // reported after the switch.
  switch (kind) {
    case Kind::kCA:
      ok = ok && AddConfExt(cert.get(), signer_cert, NID_basic_constraints, "critical,CA:TRUE") &&
           AddConfExt(cert.get(), signer_cert, NID_key_usage,
                      "critical,digitalSignature,keyCertSign,cRLSign");
      break;
    case Kind::kServer:
      ok = ok && AddConfExt(cert.get(), signer_cert, NID_basic_constraints, "critical,CA:FALSE") &&
           AddConfExt(cert.get(), signer_cert, NID_key_usage,
                      "critical,digitalSignature,keyEncipherment") &&
           AddConfExt(cert.get(), signer_cert, NID_ext_key_usage, "serverAuth");
      break;
    case Kind::kClient:
      // Differs from the server case only in the extended key usage, which limits the certificate
      // to the client side of a TLS connection.
      ok = ok && AddConfExt(cert.get(), signer_cert, NID_basic_constraints, "critical,CA:FALSE") &&
           AddConfExt(cert.get(), signer_cert, NID_key_usage,
                      "critical,digitalSignature,keyEncipherment") &&
           AddConfExt(cert.get(), signer_cert, NID_ext_key_usage, "clientAuth");
      break;
    case Kind::kSelfSignedServer:
      // Also a CA, so that verifiers which insist on it accept the certificate
      // as its own trust anchor.
      ok = ok && AddConfExt(cert.get(), signer_cert, NID_basic_constraints, "critical,CA:TRUE") &&
           AddConfExt(cert.get(), signer_cert, NID_key_usage,
                      "critical,digitalSignature,keyEncipherment,keyCertSign") &&
           AddConfExt(cert.get(), signer_cert, NID_ext_key_usage, "serverAuth");
      break;
  }
  if (!ok) return Fail("failed to add certificate extensions");
  if (!AddSans(cert.get(), subject.ip_sans, subject.dns_sans)) {
    return Fail("failed to add subject alternative names");
  }
  // The CA's key signs an issued certificate; otherwise the new key signs its own. The signature
  // covers the names, validity, key and extensions, so it has to come after all of them.
  EVP_PKEY* signer_key = issuer_key ? issuer_key.get() : key.get();
  if (X509_sign(cert.get(), signer_key, EVP_sha256()) == 0)
    return Fail("failed to sign certificate");

  // Only the new certificate and its key are returned, so callers who need the chain must keep the
  // CA's PEM themselves.
  auto cert_pem = CertPem(cert.get());
  auto key_pem = KeyPem(key.get());
  if (!cert_pem || !key_pem) return Fail("failed to encode PEM");
  return Result{CertKey{*cert_pem, *key_pem}, ""};
}

}  // namespace

// A null issuer makes the CA sign itself, so it is a root and can be passed as ca to the two
// issuing functions below.
Result CreateCA(const std::string& common_name) {
  return Make(Kind::kCA, Subject{common_name, {}, {}, {}}, nullptr);
}

Result IssueServerCert(const CertKey& ca, const std::string& common_name,
                       const std::vector<std::string>& ip_sans,
                       const std::vector<std::string>& dns_sans) {
  return Make(Kind::kServer, Subject{common_name, {}, ip_sans, dns_sans}, &ca);
}

// Adds no alternative names, so the client is identified by its common name and organizations
// alone.
Result IssueClientCert(const CertKey& ca, const std::string& common_name,
                       const std::vector<std::string>& organizations) {
  return Make(Kind::kClient, Subject{common_name, organizations, {}, {}}, &ca);
}

// Needs no CA: a client can trust this certificate directly by using its PEM as the trust anchor.
Result SelfSignedServerCert(const std::string& common_name, const std::vector<std::string>& ip_sans,
                            const std::vector<std::string>& dns_sans) {
  return Make(Kind::kSelfSignedServer, Subject{common_name, {}, ip_sans, dns_sans}, nullptr);
}

}  // namespace certs
