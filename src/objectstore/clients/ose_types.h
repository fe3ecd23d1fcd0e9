#ifndef OBJECTSTORE_OBJECTSTORE_CLIENTS_OSE_TYPES_H_
#define OBJECTSTORE_OBJECTSTORE_CLIENTS_OSE_TYPES_H_

// The OSE adapter's records as the plugin reads and prints them: the
// caller, tenants, S3 credentials and their pages, with their JSON forms.

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace objectstore::clients {

/// The caller behind the bearer token.
struct CurrentUser {
  std::string id;
  std::string name;
  std::string project_id;
  std::string project_name;
};

/// A Ceph RGW account.
struct Tenant {
  std::string id;
  std::string name;
  std::optional<bool> active;
};

/// One S3 access key pair. Empty optional texts are left out when written.
struct S3Credential {
  std::string access_key;
  std::string secret_key;
  std::string name;
  std::optional<bool> active;
  /// Whatever JSON value the adapter sent (text, number, object); a JSON
  /// null counts as absent.
  std::optional<base::Json> creation_date;
  std::string tenant_id;
  std::string tenant_name;
  std::string user_id;
  std::string username;
};

struct PageInfo {
  std::optional<std::string> marker;
  bool truncated = false;
};

struct TenantPage {
  std::vector<Tenant> items;
  PageInfo page_info;
};

struct S3CredentialPage {
  std::vector<S3Credential> items;
  PageInfo page_info;
};

/// JSON forms with the adapter's member names, in its order; numbers of
/// creation_date pass through a double.
base::Json ToJson(const CurrentUser& user);
base::Json ToJson(const Tenant& tenant);
base::Json ToJson(const S3Credential& credential);
base::Json ToJson(const PageInfo& info);
base::Json ToJson(const TenantPage& page);
base::Json ToJson(const S3CredentialPage& page);

/// Decoding of the adapter's replies (keys matched ignoring case, unknown
/// keys ignored).
base::Status DecodeCurrentUser(const base::Json& json, CurrentUser& out);
base::Status DecodeTenantPage(const base::Json& json, TenantPage& out);
base::Status DecodeS3CredentialPage(const base::Json& json, S3CredentialPage& out);

}  // namespace objectstore::clients

#endif  // OBJECTSTORE_OBJECTSTORE_CLIENTS_OSE_TYPES_H_
