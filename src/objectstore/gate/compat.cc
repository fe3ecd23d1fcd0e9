#include "objectstore/gate/compat.h"

#include <optional>
#include <utility>

#include "base/json.h"
#include "base/semver.h"
#include "clientset/rest.h"

namespace objectstore::gate {
namespace {

/// spec.version of the first item of a generic list reply: an object with
/// a non-empty "kind" and an "items" array of objects. nullopt when the
/// reply is not such a list or the field is not a non-empty string.
std::optional<std::string> FirstItemVersion(const std::string& body) {
  base::Result<base::Json> json = base::ParseJson(body);
  if (!json.ok() || !json->is_object()) return std::nullopt;
  const base::Json* kind = json->Find("kind");
  if (kind == nullptr || !kind->is_string() || kind->text().empty()) return std::nullopt;
  const base::Json* items = json->Find("items");
  if (items == nullptr || !items->is_array() || items->items().empty()) return std::nullopt;
  for (const base::Json& item : items->items()) {
    if (!item.is_object()) return std::nullopt;
  }
  const base::Json* spec = items->items().front().Find("spec");
  if (spec == nullptr || !spec->is_object()) return std::nullopt;
  const base::Json* version = spec->Find("version");
  if (version == nullptr || !version->is_string() || version->text().empty()) return std::nullopt;
  return version->text();
}

}  // namespace

base::Status CheckServerCompatibility(const clients::EASClient& client) {
  clientset::RestRequest request;
  request.resource = "serviceinfos";
  base::Result<clientset::RestResponse> reply =
      client.Clientset().KesaV1alpha1().RESTClient().Do(request);
  if (!reply.ok()) return base::Ok();
  std::optional<std::string> server = FirstItemVersion(reply->body);
  if (!server) return base::Ok();
  std::optional<base::Version> current = base::ParseLenient(*server);
  std::optional<base::Version> min = base::ParseLenient(MinServerVersion);
  std::optional<base::Version> max = base::ParseLenient(MaxServerVersion);
  if (!current || !min || !max) return base::Ok();
  if (base::Compare(*current, *min) < 0) {
    return base::Errorf(
        "WARNING: The ORNA server version ({}) is older than the minimum supported version "
        "({}).\nPlease upgrade your ORNA server or downgrade your orn-objectstore plugin.",
        *server, MinServerVersion);
  }
  if (base::Compare(*current, *max) > 0) {
    return base::Errorf(
        "WARNING: The ORNA server version ({}) is newer than the maximum supported version "
        "({}).\nPlease upgrade your orn-objectstore plugin.",
        *server, MaxServerVersion);
  }
  return base::Ok();
}

cli::RunFunc CompatibilityPreRun(clients::ClientFactory factory) {
  return [factory = std::move(factory)](cli::Command& cmd,
                                        const std::vector<std::string>&) -> base::Status {
    if (!cmd.run) return base::Ok();
    // A dry run contacts no server; a command without the flag is not one.
    // The hook serves every command of its group, hence the look-up by name.
    base::Result<bool> dry_run = cmd.Flags().GetBool("dry-run");
    if (dry_run.ok() && *dry_run) return base::Ok();
    // The command meets the same failure with its own client and reports it.
    base::Result<clients::EASClient> client = factory.eas();
    if (!client.ok()) return base::Ok();
    return CheckServerCompatibility(*client);
  };
}

}  // namespace objectstore::gate
