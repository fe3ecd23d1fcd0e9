#ifndef OBJECTSTORE_HTTP_STATUS_H_
#define OBJECTSTORE_HTTP_STATUS_H_

// The text of an HTTP status for error messages. A reply may carry no
// reason phrase (HTTP/2 replies never do); the standard phrase of the code
// then stands in for it.

#include <string>
#include <string_view>

namespace http {

/// "404 Not Found": the code and the reason phrase the server sent, or the
/// standard phrase of the code when it sent none, or the code alone when
/// the code has no standard phrase.
std::string StatusText(int status, std::string_view reason);

}  // namespace http

#endif  // OBJECTSTORE_HTTP_STATUS_H_
