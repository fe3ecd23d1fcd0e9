// In-memory X.509 material for local TLS servers and their tests: a CA, leaf
// certificates it issues, and self-signed server certificates, all as PEM text.
// Keys are EC P-256; certificates are valid from one hour ago for one year.
#ifndef OBJECTSTORE_TOOLS_EMULATOR_CERTS_H_
#define OBJECTSTORE_TOOLS_EMULATOR_CERTS_H_

#include <optional>
#include <string>
#include <vector>

namespace certs {

/// A certificate and its private key (PKCS#8), both PEM.
struct CertKey {
  std::string cert_pem;
  std::string key_pem;
};

/// A CertKey or the reason none could be made.
struct Result {
  std::optional<CertKey> value;
  std::string error;  // set when value is empty

  bool ok() const { return value.has_value(); }
  const CertKey& operator*() const { return *value; }
  const CertKey* operator->() const { return &*value; }
};

/// A self-signed certificate authority (basicConstraints CA:TRUE).
Result CreateCA(const std::string& common_name);

/// A server certificate signed by `ca`, with the given subject alternative names
/// (IP addresses as text, v4 or v6; DNS names).
Result IssueServerCert(const CertKey& ca, const std::string& common_name,
                       const std::vector<std::string>& ip_sans,
                       const std::vector<std::string>& dns_sans);

/// A client certificate signed by `ca`; each organization becomes one O entry of
/// the subject (Kubernetes reads them as groups).
Result IssueClientCert(const CertKey& ca, const std::string& common_name,
                       const std::vector<std::string>& organizations);

/// A self-signed server certificate that can serve as its own trust anchor.
Result SelfSignedServerCert(const std::string& common_name, const std::vector<std::string>& ip_sans,
                            const std::vector<std::string>& dns_sans);

}  // namespace certs

#endif  // OBJECTSTORE_TOOLS_EMULATOR_CERTS_H_
