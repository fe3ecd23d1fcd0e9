#ifndef OBJECTSTORE_OBJECTSTORE_CLIENTS_OSE_CLIENT_H_
#define OBJECTSTORE_OBJECTSTORE_CLIENTS_OSE_CLIENT_H_

// Client of an instance's OSE adapter, the REST service that administers the
// instance's Ceph RGW tenants, users and S3 keys. Only the three reads the
// plugin needs: the caller, the tenants, and one user's S3 credentials.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "http/http.h"
#include "objectstore/clients/ose_types.h"

namespace objectstore::clients {

/// Bound on each whole exchange with an adapter.
inline constexpr std::chrono::milliseconds kOSEExchangeTimeout = std::chrono::seconds(30);

class OSEClient {
 public:
  /// GET /api/v1/core/current-user; an empty context sends no context header.
  base::Result<CurrentUser> GetCurrentUser(std::string_view project_context) const;
  /// GET /api/v1/core/projects, first page only.
  base::Result<TenantPage> ListTenants() const;
  /// GET /api/v1/core/projects/{tenant}/users/{user}/credentials, first page
  /// only. Each ID is escaped as one path segment, so no ID can name another
  /// resource.
  base::Result<S3CredentialPage> ListCredentials(std::string_view tenant_id,
                                                 std::string_view user_id) const;

  const std::string& base_url() const { return base_url_; }

 private:
  friend base::Result<OSEClient> NewOSEClient(std::string base_url, std::string token,
                                              bool insecure, std::string_view cert_pem,
                                              std::chrono::milliseconds exchange_timeout);
  OSEClient() = default;

  /// The one exchange routine: JSON body out (when given), JSON reply into
  /// `decode` (when given).
  base::Status DoRequest(std::string_view method, std::string_view path,
                         std::string_view project_context, const base::Json* body,
                         const std::function<base::Status(const base::Json&)>* decode) const;

  std::string base_url_;
  std::string token_;
  http::TlsSettings tls_;
  std::chrono::milliseconds timeout_{kOSEExchangeTimeout};
};

/// A client for the adapter at `base_url` (used as given, path prefix
/// included), which must be an https URL. A non-empty `cert_pem` holds the only trusted
/// certificates, each trusted by itself; empty: the system roots. `insecure` turns verification off
/// (the PEM text is still checked). `exchange_timeout` exists for tests; callers keep the default.
base::Result<OSEClient> NewOSEClient(
    std::string base_url, std::string token, bool insecure, std::string_view cert_pem,
    std::chrono::milliseconds exchange_timeout = kOSEExchangeTimeout);

}  // namespace objectstore::clients

#endif  // OBJECTSTORE_OBJECTSTORE_CLIENTS_OSE_CLIENT_H_
