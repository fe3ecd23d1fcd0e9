#ifndef OBJECTSTORE_HTTP_PEM_H_
#define OBJECTSTORE_HTTP_PEM_H_

// Checks on PEM text before it is handed to the TLS layer, so callers can
// refuse bad trust material with their own message before any request.

#include <string>
#include <string_view>

namespace http {

/// Number of X.509 certificates that parse in `pem`; other blocks (keys)
/// and text between blocks are skipped.
int CountPemCertificates(std::string_view pem);

/// The certificate blocks of `pem` that parse, one after the other; key
/// blocks, broken blocks and text between blocks are dropped, so the TLS
/// layer only ever sees certificates. Empty when none parses.
std::string PemCertificates(std::string_view pem);

/// Whether `pem` holds at least one PEM block of any type.
bool HasPemBlock(std::string_view pem);

/// Whether `pem` holds a private key encrypted with a passphrase: a PKCS #8
/// "ENCRYPTED PRIVATE KEY" block, or a legacy key block with the header
/// "Proc-Type: 4,ENCRYPTED". Such a key makes the TLS library ask for its
/// passphrase, which a command never does.
bool IsEncryptedPemKey(std::string_view pem);

/// The error for a client key that IsEncryptedPemKey, given before any
/// connection is made. It starts as kubectl's does.
inline constexpr std::string_view kEncryptedKeyError =
    "tls: failed to parse private key: the client key is encrypted; use a key without a "
    "passphrase";

}  // namespace http

#endif  // OBJECTSTORE_HTTP_PEM_H_
