#include "objectstore/clients/ose_types.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/json_decode.h"

namespace objectstore::clients {
namespace {

// The decoder keeps pointers to the fields of `u`, so `u` must outlive it. The same holds for the
// other decoder builders here.
base::ObjectDecoder CurrentUserDecoder(CurrentUser& u) {
  base::ObjectDecoder d("CurrentUser");
  d.Field("id", base::StringField(&u.id))
      .Field("name", base::StringField(&u.name))
      .Field("projectId", base::StringField(&u.project_id))
      .Field("projectName", base::StringField(&u.project_name));
  return d;
}

base::ObjectDecoder TenantDecoder(Tenant& t) {
  base::ObjectDecoder d("Tenant");
  d.Field("id", base::StringField(&t.id))
      .Field("name", base::StringField(&t.name))
      .Field("active", base::OptionalBoolField(&t.active));
  return d;
}

// The first number of `value` (itself or inside it) that no double holds.
const base::Json* NumberPastDouble(const base::Json& value) {
  if (value.is_number()) {
    return std::isinf(std::strtod(value.text().c_str(), nullptr)) ? &value : nullptr;
  }
  for (const base::Json& item : value.items()) {
    if (const base::Json* n = NumberPastDouble(item)) return n;
  }
  for (const auto& member : value.members()) {
    if (const base::Json* n = NumberPastDouble(member.second)) return n;
  }
  return nullptr;
}

// Any JSON value, kept as received; its numbers pass through a double, so
// one that no double holds is a mismatch, as a reader of the value into
// doubles reports it.
base::ObjectDecoder::Handler CreationDateField(std::optional<base::Json>* out) {
  return [out](const base::Json& value, base::DecodeContext& ctx) -> base::Status {
    if (const base::Json* n = NumberPastDouble(value)) {
      ctx.Mismatch("number " + n->text(), "float64");
      return base::Ok();
    }
    return base::OptionalJsonField(out)(value, ctx);
  };
}

base::ObjectDecoder S3CredentialDecoder(S3Credential& c) {
  base::ObjectDecoder d("S3Credential");
  d.Field("accessKey", base::StringField(&c.access_key))
      .Field("secretKey", base::StringField(&c.secret_key))
      .Field("name", base::StringField(&c.name))
      .Field("active", base::OptionalBoolField(&c.active))
      .Field("creation_date", CreationDateField(&c.creation_date))
      .Field("storageProjectId", base::StringField(&c.tenant_id))
      .Field("tenant_name", base::StringField(&c.tenant_name))
      .Field("storageUserId", base::StringField(&c.user_id))
      .Field("username", base::StringField(&c.username));
  return d;
}

base::ObjectDecoder PageInfoDecoder(PageInfo& p) {
  base::ObjectDecoder d("PageInfo");
  d.Field("marker", base::OptionalStringField(&p.marker))
      .Field("truncated", base::BoolField(&p.truncated));
  return d;
}

// An empty value adds no member at all, where a plain Add would write the key with "".
void AddIfNotEmpty(base::Json& object, std::string key, const std::string& value) {
  if (!value.empty()) object.Add(std::move(key), base::Json::String(value));
}

}  // namespace

base::Json ToJson(const CurrentUser& user) {
  base::Json j = base::Json::Object();
  j.Add("id", base::Json::String(user.id));
  j.Add("name", base::Json::String(user.name));
  j.Add("projectId", base::Json::String(user.project_id));
  j.Add("projectName", base::Json::String(user.project_name));
  return j;
}

base::Json ToJson(const Tenant& tenant) {
  base::Json j = base::Json::Object();
  j.Add("id", base::Json::String(tenant.id));
  j.Add("name", base::Json::String(tenant.name));
  // The test asks whether a value is present, not whether it is true: false is written as false,
  // and only an absent flag is left out.
  if (tenant.active) j.Add("active", base::Json::Bool(*tenant.active));
  return j;
}

base::Json ToJson(const S3Credential& c) {
  base::Json j = base::Json::Object();
  j.Add("accessKey", base::Json::String(c.access_key));
  j.Add("secretKey", base::Json::String(c.secret_key));
  AddIfNotEmpty(j, "name", c.name);
  if (c.active) j.Add("active", base::Json::Bool(*c.active));
  // A double holds whole numbers exactly up to 2^53, so 9007199254740993 is written as
  // 9007199254740992. Texts are not affected by this.
  if (c.creation_date) j.Add("creation_date", c.creation_date->NumbersAsDoubles());
  j.Add("storageProjectId", base::Json::String(c.tenant_id));
  AddIfNotEmpty(j, "tenant_name", c.tenant_name);
  j.Add("storageUserId", base::Json::String(c.user_id));
  AddIfNotEmpty(j, "username", c.username);
  return j;
}

base::Json ToJson(const PageInfo& info) {
  base::Json j = base::Json::Object();
  if (info.marker) j.Add("marker", base::Json::String(*info.marker));
  j.Add("truncated", base::Json::Bool(info.truncated));
  return j;
}

base::Json ToJson(const TenantPage& page) {
  // Starting from an array makes a page without tenants print "items": [] and not lose the member.
  base::Json items = base::Json::Array();
  for (const Tenant& t : page.items) items.Push(ToJson(t));
  base::Json j = base::Json::Object();
  j.Add("items", std::move(items));
  j.Add("pageInfo", ToJson(page.page_info));
  return j;
}

base::Json ToJson(const S3CredentialPage& page) {
  base::Json items = base::Json::Array();
  for (const S3Credential& c : page.items) items.Push(ToJson(c));
  base::Json j = base::Json::Object();
  j.Add("items", std::move(items));
  j.Add("pageInfo", ToJson(page.page_info));
  return j;
}

base::Status DecodeCurrentUser(const base::Json& json, CurrentUser& out) {
  return CurrentUserDecoder(out).Decode(json);
}

base::Status DecodeTenantPage(const base::Json& json, TenantPage& out) {
  base::ObjectDecoder d("TenantPage");
  // TenantDecoder is passed as a function, since every list element needs a decoder bound to its
  // own Tenant. The page info exists once, so its decoder is built here and bound to `out`
  // directly.
  d.Field("items", base::RecordListField<Tenant>(&out.items, TenantDecoder))
      .Field("pageInfo", base::RecordField(PageInfoDecoder(out.page_info)));
  return d.Decode(json);
}

base::Status DecodeS3CredentialPage(const base::Json& json, S3CredentialPage& out) {
  base::ObjectDecoder d("S3CredentialPage");
  d.Field("items", base::RecordListField<S3Credential>(&out.items, S3CredentialDecoder))
      .Field("pageInfo", base::RecordField(PageInfoDecoder(out.page_info)));
  return d.Decode(json);
}

}  // namespace objectstore::clients
