#ifndef OBJECTSTORE_OBJECTSTORE_CLOUD_CLOUD_CALL_H_
#define OBJECTSTORE_OBJECTSTORE_CLOUD_CLOUD_CALL_H_

// The one request `service version`, `internal get` and `internal set`
// make to the cloud API, shared so that the three send the same headers
// and print replies and dry runs alike.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "objectstore/clients/api_client.h"

namespace objectstore::cloud {

/// The API version the three commands ask for, in the media type they send
/// and accept.
inline constexpr std::string_view kCloudAPIVersion = "40.0";

/// How a successful reply body is printed.
enum class ReplyForm {
  /// clients::WriteReplyBody: re-indented JSON, else the text made safe.
  kFormatted,
  /// The body as received, unable to drive the terminal, and a line break.
  kAsReceived,
};

struct CloudCall {
  std::string_view method;
  std::string_view path;
  /// Absent: no body.
  std::optional<base::Json> payload;
  /// Print the equivalent curl command instead of sending anything.
  bool dry_run = false;
  ReplyForm reply_form = ReplyForm::kFormatted;
};

/// Sends `call` through `client` (or prints its curl command) and prints
/// the reply on `out`. A failed request: "Request failed: <cause>".
base::Status RunCloudCall(const CloudCall& call, const clients::APIClient& client,
                          std::ostream& out);

}  // namespace objectstore::cloud

#endif  // OBJECTSTORE_OBJECTSTORE_CLOUD_CLOUD_CALL_H_
