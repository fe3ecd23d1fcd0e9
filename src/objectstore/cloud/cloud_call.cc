/*
 * Builds the options of one cloud API call, then either prints the call as a curl command or sends
 * it and prints the reply in the form asked for.
 */
#include "objectstore/cloud/cloud_call.h"

#include "base/text_format.h"

namespace objectstore::cloud {

base::Status RunCloudCall(const CloudCall& call, const clients::APIClient& client,
                          std::ostream& out) {
  clients::RequestOptions options;
  options.version = std::string(kCloudAPIVersion);
  options.payload = call.payload;
  // The options are complete by now, so the printed command gets the same payload as a real run.
  if (call.dry_run) {
    client.PrintCurl(out, call.method, call.path, options);
    return base::Ok();
  }
  base::Result<std::string> body = client.DoRequest(call.method, call.path, options);
  if (!body.ok()) return body.error().Wrap("Request failed");
  if (call.reply_form == ReplyForm::kAsReceived) {
    out << base::EscapeTerminalText(*body) + "\n";
  } else {
    clients::WriteReplyBody(out, *body);
  }
  return base::Ok();
}

}  // namespace objectstore::cloud
