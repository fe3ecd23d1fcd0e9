// The OSE adapter's three replies (the caller, a tenant page, a credential
// page), each decoded from one JSON text: what decodes writes out as JSON
// that decodes to the same record, and a credential's creation_date is the
// value the adapter sent, whatever its kind, as it came.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/strings.h"
#include "fuzz/fuzz_check.h"
#include "objectstore/clients/ose_types.h"

namespace {

namespace clients = objectstore::clients;

// A key as the decoder matches it to an ASCII field name: letters without
// case, the Kelvin sign as 'k' and the long s as 's'.
std::string FoldedKey(std::string_view key) {
  std::string out = base::ReplaceAll(std::string(key), "\xE2\x84\xAA", "k");
  return base::AsciiLower(base::ReplaceAll(out, "\xC5\xBF", "s"));
}

// The value of the member that decodes last into the field `name` (every
// member whose key matches decodes, in order), or null when none does.
const base::Json* LastMatch(const base::Json& object, std::string_view name) {
  const base::Json* found = nullptr;
  for (const auto& [key, value] : object.members()) {
    if (FoldedKey(key) == name) found = &value;
  }
  return found;
}

template <typename Record>
void RequireStable(const Record& record, base::Status (*decode)(const base::Json&, Record&),
                   std::string_view what) {
  const std::string once = base::EncodeCompact(clients::ToJson(record));
  base::Result<base::Json> json = base::ParseJson(once);
  fuzz::Require(json.ok(), what);
  Record again;
  fuzz::Require(decode(*json, again).ok(), what);
  fuzz::Require(base::EncodeCompact(clients::ToJson(again)) == once, what);
}

void CheckCreationDates(const base::Json& reply, const clients::S3CredentialPage& page) {
  if (!reply.is_object()) return;
  const base::Json* items = LastMatch(reply, "items");
  if (items == nullptr || !items->is_array()) {
    fuzz::Require(page.items.empty(), "no item list, no items");
    return;
  }
  fuzz::Require(page.items.size() == items->items().size(), "every item is decoded");
  for (size_t i = 0; i < page.items.size(); ++i) {
    const base::Json& item = items->items()[i];
    const base::Json* sent = item.is_object() ? LastMatch(item, "creation_date") : nullptr;
    if (sent == nullptr || sent->is_null()) {
      fuzz::Require(!page.items[i].creation_date, "no creation_date sent, none kept");
    } else {
      fuzz::Require(page.items[i].creation_date == *sent, "creation_date is kept as received");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  base::Result<base::Json> reply = base::ParseJson(text);
  if (!reply.ok()) return 0;

  clients::CurrentUser user;
  if (clients::DecodeCurrentUser(*reply, user).ok()) {
    RequireStable(user, &clients::DecodeCurrentUser, "the caller reads back");
  }
  clients::TenantPage tenants;
  if (clients::DecodeTenantPage(*reply, tenants).ok()) {
    RequireStable(tenants, &clients::DecodeTenantPage, "a tenant page reads back");
  }
  clients::S3CredentialPage credentials;
  if (clients::DecodeS3CredentialPage(*reply, credentials).ok()) {
    CheckCreationDates(*reply, credentials);
    RequireStable(credentials, &clients::DecodeS3CredentialPage, "a credential page reads back");
  }
  return 0;
}
