#ifndef OBJECTSTORE_OBJECTSTORE_CLIENTS_EAS_CLIENT_H_
#define OBJECTSTORE_OBJECTSTORE_CLIENTS_EAS_CLIENT_H_

// The facade through which the instance commands reach the extension API
// server, and the two request records the commands read from files: the
// spec file of `instance create` and the patch file of `instance apply`.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "apis/objectstore/v1alpha1/types.h"
#include "base/error.h"
#include "clientset/clientset.h"
#include "kube/rest_config.h"

namespace objectstore::clients {

namespace v1alpha1 = apis::objectstore::v1alpha1;

/// A creation request: the instance name beside the spec fields, all at the
/// top level of one JSON object.
struct CreateObjectStoreRequest {
  std::string name;
  v1alpha1::ObjectStoreSpec spec;

  /// First failure, in the documented order; Ok when valid.
  base::Status Validate() const;
};

/// Decodes a spec file's JSON text (keys matched exactly, else ignoring case;
/// unknown keys ignored; the later duplicate wins; null leaves a field empty;
/// wrong types, a malformed quantity or trailing text fail).
base::Result<CreateObjectStoreRequest> DecodeCreateObjectStoreRequest(std::string_view text);

/// A certificate change: the patch file of `instance apply`.
struct UpdateObjectStoreRequest {
  std::string cert;
  std::string key;

  base::Status Validate() const;
};

base::Result<UpdateObjectStoreRequest> DecodeUpdateObjectStoreRequest(std::string_view text);

/// The merge patch an update sends: {"spec":{"cert":C,"key":K}} with empty
/// members left out, compact, no line break.
base::Result<std::string> EncodeUpdatePatch(const UpdateObjectStoreRequest& request);

class EASClient {
 public:
  /// Reads the kubeconfig by the default rules (in-cluster fallback) as
  /// `where` finds it and builds the clientset. "error loading kubeconfig:
  /// %w" / "error creating clientset: %w".
  static base::Result<EASClient> New(const kube::LoadEnvironment& where = {});
  /// As New, from a configuration already loaded (or its loading error).
  static base::Result<EASClient> FromConfig(const base::Result<kube::RestConfig>& config);

  /// Typed access to the server.
  clientset::Interface& Clientset() const { return *clientset_; }
  /// The static bearer token of the configuration (token or token file);
  /// empty when the user authenticates another way.
  const std::string& Token() const { return token_; }

  base::Status CreateObjectStore(const CreateObjectStoreRequest& request) const;
  base::Status UpdateObjectStore(const std::string& name,
                                 const UpdateObjectStoreRequest& request) const;
  base::Status DeleteObjectStore(const std::string& name) const;
  /// The instances the server lists: each item goes to `visit` in the
  /// server's order as soon as it is decoded, and only that item is held,
  /// so a very large list costs little more than one instance. Listing
  /// failures read "failed to list objectstores: <cause>", also after some
  /// items were visited. An error from `visit` stops the walk and is
  /// returned unwrapped. `had_items` (may be null) tells whether the reply
  /// carried an items array. With `restart` set, the visits may be taken
  /// back (a repeated request or a later items array starts them over after
  /// calling it); without it, a request is not repeated once an item was
  /// visited.
  base::Status ForEachObjectStore(
      const std::function<base::Status(const v1alpha1::ObjectStore&)>& visit, bool* had_items,
      const std::function<void()>& restart = nullptr) const;
  base::Result<v1alpha1::ObjectStore> GetObjectStore(const std::string& name) const;

 private:
  std::shared_ptr<clientset::Interface> clientset_;
  std::string token_;
};

/// Free-function spelling used by the commands.
inline base::Result<EASClient> NewEASClient() { return EASClient::New(); }

}  // namespace objectstore::clients

#endif  // OBJECTSTORE_OBJECTSTORE_CLIENTS_EAS_CLIENT_H_
