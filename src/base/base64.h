#ifndef OBJECTSTORE_BASE_BASE64_H_
#define OBJECTSTORE_BASE_BASE64_H_

// Standard base64 (RFC 4648 alphabet, with padding): kubeconfig data
// fields, the exec plugin's cluster information, basic authentication.

#include <string>

#include "base/error.h"

namespace base {

/// Decodes standard base64 (padding required; line breaks skipped). Errors
/// read "illegal base64 data at input byte <n>".
Result<std::string> DecodeBase64(const std::string& text);

/// Encodes with padding, without line breaks.
std::string EncodeBase64(const std::string& bytes);

}  // namespace base

#endif  // OBJECTSTORE_BASE_BASE64_H_
