// A refusal from the API server: the error it becomes is the message of a
// Failure Status as sent (nlohmann-json reads the Status for comparison),
// else the text for its code with at most a bounded piece of the body; and
// a Status record writes out as JSON that reads back as the same record
// (an empty cause list is left out when written, as omitempty does, so it
// reads back absent).
// The first byte of an input picks the status code and the content type,
// the rest is the body.
#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "fuzz/fuzz_check.h"
#include "http/http.h"
#include "kube/meta.h"
#include "kube/rest_client.h"

namespace {

// The message nlohmann-json finds in a Failure Status body.
// (nlohmann stops at a NUL byte; no JSON text holds one.)
std::optional<std::string> ReferenceMessage(const std::string& body) {
  if (body.find('\0') != std::string::npos) return std::nullopt;
  const nlohmann::json ref = nlohmann::json::parse(body, nullptr, false);
  if (ref.is_discarded() || !ref.is_object()) return std::nullopt;
  const auto kind = ref.find("kind");
  const auto status = ref.find("status");
  if (kind == ref.end() || *kind != "Status" || status == ref.end() || *status != "Failure") {
    return std::nullopt;
  }
  const auto message = ref.find("message");
  return message != ref.end() && message->is_string() ? message->get<std::string>() : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  constexpr std::array<int, 16> kCodes = {400, 401, 403, 404, 405, 409, 410, 422,
                                          429, 500, 502, 503, 504, 418, 599, 300};
  constexpr std::array<std::string_view, 4> kTypes = {"", "text/plain", " Text/HTML ",
                                                      "application/json"};
  http::Response response;
  response.status = kCodes[data[0] % kCodes.size()];
  if (const std::string_view type = kTypes[data[0] / kCodes.size() % kTypes.size()];
      !type.empty()) {
    response.headers.Add("Content-Type", std::string(type));
  }
  response.body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);

  kube::RestRequest request;
  request.verb = "GET";
  request.resource = "objectstores";
  request.name = "x";
  const std::string message = kube::ResponseError(request, "g", response).message();
  if (std::optional<std::string> sent = ReferenceMessage(response.body)) {
    fuzz::Require(message == *sent, "a Failure Status's message is the error");
  } else {
    // The code's text, the body at most kMaxErrorBodyShown bytes of it
    // (quoted, each byte at most four), and the request.
    fuzz::Require(message.size() <= 200 + 4 * http::kMaxErrorBodyShown,
                  "the error shows a bounded piece of the body");
  }

  base::Result<base::Json> json = base::ParseJson(response.body);
  if (!json.ok()) return 0;
  base::Result<kube::Status> status = kube::StatusFromJson(*json);
  if (!status.ok()) return 0;
  if (status->details && status->details->causes && status->details->causes->empty()) {
    status->details->causes.reset();
  }
  base::Result<base::Json> written = base::ParseJson(base::EncodeCompact(kube::ToJson(*status)));
  fuzz::Require(written.ok(), "a Status writes JSON");
  base::Result<kube::Status> again = kube::StatusFromJson(*written);
  fuzz::Require(again.ok() && *again == *status, "a Status reads back as it was");
  return 0;
}
