/*
 * Hooks into OpenSSL's certificate verification and later turns what was seen there into an error
 * message. WatchCertificateCheck installs OnVerify on a context; during a handshake OnVerify fills
 * the record that a live CertificateWatch has put in the thread-local pointer. Once the handshake
 * has failed, VerificationFailureText reads that record and words either a host name or a chain
 * failure. The watch must therefore be alive, on the thread that runs the transfer, before the
 * handshake starts.
 */
#include "http/tls_errors.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>

namespace http {
namespace {

// The record of the handshake running on this thread. libcurl runs a
// transfer, and so its handshake callbacks, on the thread that performs it.
thread_local PeerCertificate* watched = nullptr;

// A missing or unreadable time gives 0. The fields are in UTC, hence timegm, which ignores the
// local time zone.
std::time_t ToTime(const ASN1_TIME* t) {
  std::tm tm{};
  if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return 0;
  return timegm(&tm);
}

void RecordNames(X509* cert, PeerCertificate& into) {
  // The callback can run more than once for the same leaf certificate, so each run starts from
  // empty lists instead of adding duplicates.
  into.dns_names.clear();
  into.ip_addresses.clear();
  into.common_name.clear();
  char cn[256];
  int cn_len =
      X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, cn, sizeof cn);
  // The result is negative when the subject has no Common Name, which leaves the string empty.
  if (cn_len > 0) into.common_name.assign(cn, static_cast<size_t>(cn_len));
  auto* names =
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  into.has_san_extension = names != nullptr;
  if (names == nullptr) return;
  for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* n = sk_GENERAL_NAME_value(names, i);
    if (n->type == GEN_DNS) {
      const unsigned char* d = ASN1_STRING_get0_data(n->d.dNSName);
      // The length is passed explicitly because ASN.1 string data need not end in a null byte.
      into.dns_names.emplace_back(reinterpret_cast<const char*>(d),
                                  ASN1_STRING_length(n->d.dNSName));
    } else if (n->type == GEN_IPADD) {
      const unsigned char* d = ASN1_STRING_get0_data(n->d.iPAddress);
      int len = ASN1_STRING_length(n->d.iPAddress);
      char text[INET6_ADDRSTRLEN] = {0};
      // An IPv4 address mapped into IPv6 reads as IPv4, as Go prints it.
      static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
      if (len == 4 || (len == 16 && std::memcmp(d, kMapped, 12) == 0)) {
        inet_ntop(AF_INET, len == 4 ? d : d + 12, text, sizeof text);
      } else if (len == 16) {
        inet_ntop(AF_INET6, d, text, sizeof text);
      }
      // An address of neither 4 nor 16 bytes leaves the text empty and is not recorded, so it does
      // not count as a name.
      if (text[0] != '\0') into.ip_addresses.emplace_back(text);
    }
  }
  GENERAL_NAMES_free(names);
}

int OnVerify(int preverify_ok, X509_STORE_CTX* store) {
  X509* cert = X509_STORE_CTX_get_current_cert(store);
  // Depth 0 is the server's own certificate; issuers have higher depths and their names are not
  // recorded.
  const bool leaf = cert != nullptr && X509_STORE_CTX_get_error_depth(store) == 0;
  // The names are checked whether or not anyone watches the handshake.
  PeerCertificate unwatched;
  PeerCertificate& record = watched != nullptr ? *watched : unwatched;
  if (leaf) RecordNames(cert, record);
  // This applies only to a leaf that passed so far; an earlier chain error keeps its own code.
  // Returning 0 turns the pass into a failure, and the flag later selects the host name wording,
  // since `error` is not set on this path.
  if (leaf && preverify_ok && record.dns_names.empty() && record.ip_addresses.empty()) {
    record.refused_without_names = true;
    X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
    return 0;
  }
  if (watched == nullptr) return preverify_ok;
  int error = X509_STORE_CTX_get_error(store);
  // Only the first failure is kept, so the error, the validity dates and the check time all
  // describe the same certificate.
  if (!preverify_ok && watched->error == 0 && error != X509_V_OK) {
    watched->error = error;
    watched->checked_at = std::time(nullptr);
    if (cert != nullptr) {
      watched->not_before = ToTime(X509_get0_notBefore(cert));
      watched->not_after = ToTime(X509_get0_notAfter(cert));
    }
  }
  return preverify_ok;
}

// RFC 3339 in UTC, whole seconds: "2026-12-15T14:06:21Z".
std::string Rfc3339(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

bool IsIpAddress(const std::string& host) {
  // Sixteen bytes hold either family's result; only the return value is used.
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// Whether a certificate name matches the host as Go's x509 package matches
// them: letter case ignored, a trailing dot of the host dropped, and a "*"
// only as the whole first label.
bool MatchHostnames(std::string pattern, std::string host) {
  auto lower = [](std::string& s) {
    for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  };
  lower(pattern);
  lower(host);
  if (!host.empty() && host.back() == '.') host.pop_back();
  if (pattern.empty() || host.empty()) return false;
  auto labels = [](const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t dot; (dot = s.find('.', start)) != std::string::npos; start = dot + 1) {
      out.push_back(s.substr(start, dot - start));
    }
    out.push_back(s.substr(start));
    return out;
  };
  const std::vector<std::string> p = labels(pattern), h = labels(host);
  // Equal label counts limit "*" to one label: "*.example.com" fits a.example.com, but
  // a.b.example.com has four labels against three.
  if (p.size() != h.size()) return false;
  for (size_t i = 0; i < p.size(); ++i) {
    if (i == 0 && p[i] == "*") continue;
    if (p[i] != h[i]) return false;
  }
  return true;
}

std::string HostNameText(const PeerCertificate& peer, const std::string& host) {
  // This comes first because such a certificate has no names to list, and the Common Name that
  // would have matched is the more useful reason.
  if (!peer.has_san_extension && MatchHostnames(peer.common_name, host)) {
    return "x509: certificate relies on legacy Common Name field, use SANs instead";
  }
  std::string valid;
  // An address is reported against the IP names only and a host name against the DNS names only,
  // as the two kinds are not interchangeable.
  if (IsIpAddress(host)) {
    if (peer.ip_addresses.empty()) {
      return "x509: cannot validate certificate for " + host +
             " because it doesn't contain any IP SANs";
    }
    valid = Join(peer.ip_addresses);
  } else {
    valid = Join(peer.dns_names);
  }
  if (valid.empty())
    return "x509: certificate is not valid for any names, but wanted to match " + host;
  return "x509: certificate is valid for " + valid + ", not " + host;
}

std::string ChainText(long verify_result, const PeerCertificate& peer) {
  switch (verify_result) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return "x509: certificate signed by unknown authority";
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID: {
      std::string text = "x509: certificate has expired or is not yet valid";
      // The recorded dates are used only if they belong to this very error; otherwise the message
      // goes out without times.
      if (peer.error != verify_result || peer.checked_at == 0) return text;
      if (peer.checked_at < peer.not_before) {
        return text + ": current time " + Rfc3339(peer.checked_at) + " is before " +
               Rfc3339(peer.not_before);
      }
      return text + ": current time " + Rfc3339(peer.checked_at) + " is after " +
             Rfc3339(peer.not_after);
    }
    default:
      return "";
  }
}

}  // namespace

// Watches do not nest: a second one on the same thread replaces the first, and the destructor sets
// the pointer to null rather than restoring an earlier value. The record must outlive the watch.
CertificateWatch::CertificateWatch(PeerCertificate* into) { watched = into; }

CertificateWatch::~CertificateWatch() { watched = nullptr; }

void WatchCertificateCheck(void* ssl_ctx) {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  // The verify mode is read back and passed on unchanged, so only the callback is replaced.
  SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx), &OnVerify);
}

std::string VerificationFailureText(VerifyFailure kind, long verify_result,
                                    const PeerCertificate& peer, const std::string& host) {
  // A leaf refused by OnVerify gets the host name wording whatever `kind` says. An empty reason
  // stays empty, without the prefix, so the caller can tell that nothing was worded.
  std::string reason = kind == VerifyFailure::kHostName || peer.refused_without_names
                           ? HostNameText(peer, host)
                           : ChainText(verify_result, peer);
  return reason.empty() ? "" : "tls: failed to verify certificate: " + reason;
}

}  // namespace http
