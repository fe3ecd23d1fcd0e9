#ifndef OBJECTSTORE_HTTP_TLS_ERRORS_H_
#define OBJECTSTORE_HTTP_TLS_ERRORS_H_

// Certificate verification failures in the words Kubernetes clients use
// ("tls: failed to verify certificate: x509: ..."), built from what the TLS
// library saw during the handshake rather than from libcurl's generic text.

#include <ctime>
#include <string>
#include <vector>

namespace http {

/// What the handshake's certificate check saw.
struct PeerCertificate {
  /// OpenSSL's verification error (X509_V_ERR_*), 0 when none.
  int error = 0;
  /// Validity of the certificate the error is about, and when it was checked.
  std::time_t not_before = 0;
  std::time_t not_after = 0;
  std::time_t checked_at = 0;
  /// Names of the server's own certificate, in certificate order.
  std::vector<std::string> dns_names;
  std::vector<std::string> ip_addresses;
  /// The server's certificate named no host (no DNS or IP subjectAltName)
  /// and was refused for it: a name only in the Common Name does not count.
  bool refused_without_names = false;
  /// Whether it had a subjectAltName extension at all, and its Common Name.
  bool has_san_extension = false;
  std::string common_name;
};

/// While alive, the certificate checks of watched handshakes running on
/// this thread record into `*into`.
class CertificateWatch {
 public:
  explicit CertificateWatch(PeerCertificate* into);
  ~CertificateWatch();
  CertificateWatch(const CertificateWatch&) = delete;
  CertificateWatch& operator=(const CertificateWatch&) = delete;
};

/// Has the handshakes on `ssl_ctx` (an OpenSSL SSL_CTX, as libcurl hands it
/// over) watched, and makes their verification refuse a server certificate
/// that names no host in its subjectAltName extension. Without that, the
/// TLS library falls back to the Common Name, which Kubernetes clients have
/// long stopped accepting; a server they refuse is refused here too.
void WatchCertificateCheck(void* ssl_ctx);

/// Which verification failure a hop ended with.
enum class VerifyFailure { kChain, kHostName };

/// The Go-worded reason, "tls: failed to verify certificate: x509: ...", or
/// "" when the failure is not one of those worded here (the caller keeps
/// libcurl's text then). `host` is the name the certificate was checked for.
/// An expired or not yet valid certificate reads "...: current time
/// 2026-12-15T14:06:21Z is after 2026-12-14T14:06:17Z", always in UTC (Go
/// prints the local zone), the time being that of the check.
std::string VerificationFailureText(VerifyFailure kind, long verify_result,
                                    const PeerCertificate& peer, const std::string& host);

}  // namespace http

#endif  // OBJECTSTORE_HTTP_TLS_ERRORS_H_
