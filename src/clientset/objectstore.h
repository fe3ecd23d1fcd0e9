#ifndef OBJECTSTORE_CLIENTSET_OBJECTSTORE_H_
#define OBJECTSTORE_CLIENTSET_OBJECTSTORE_H_

// The nine typed operations on the cluster-scoped resource
// /apis/kesa.zorvik.com/v1alpha1/objectstores. Requests carry no deadline
// of their own: only a timeoutSeconds list option bounds List,
// DeleteCollection and Watch. Every returned object has empty kind and
// apiVersion; failures are the REST facility's errors, unchanged.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apis/objectstore/v1alpha1/types.h"
#include "base/error.h"
#include "clientset/list_decode.h"
#include "clientset/rest.h"
#include "kube/options.h"

namespace clientset {

namespace v1alpha1 = apis::objectstore::v1alpha1;

/// Content types of Patch.
inline constexpr char kJSONPatchType[] = "application/json-patch+json";
inline constexpr char kMergePatchType[] = "application/merge-patch+json";
inline constexpr char kStrategicMergePatchType[] = "application/strategic-merge-patch+json";
inline constexpr char kApplyPatchType[] = "application/apply-patch+yaml";

/// A change seen by Watch: ADDED, MODIFIED, DELETED or BOOKMARK with the
/// object as it now is (kind and apiVersion empty, as for every reply).
struct ObjectStoreEvent {
  std::string type;
  v1alpha1::ObjectStore object;
};

class ObjectStoreInterface {
 public:
  virtual ~ObjectStoreInterface() = default;

  virtual base::Result<v1alpha1::ObjectStore> Create(const v1alpha1::ObjectStore& object,
                                                     const kube::CreateOptions& options) const = 0;
  /// PUT to the name in the object's metadata.
  virtual base::Result<v1alpha1::ObjectStore> Update(const v1alpha1::ObjectStore& object,
                                                     const kube::UpdateOptions& options) const = 0;
  virtual base::Result<v1alpha1::ObjectStore> UpdateStatus(
      const v1alpha1::ObjectStore& object, const kube::UpdateOptions& options) const = 0;
  virtual base::Status Delete(const std::string& name,
                              const kube::DeleteOptions& options) const = 0;
  virtual base::Status DeleteCollection(const kube::DeleteOptions& options,
                                        const kube::ListOptions& list_options) const = 0;
  virtual base::Result<v1alpha1::ObjectStore> Get(const std::string& name,
                                                  const kube::GetOptions& options) const = 0;
  virtual base::Result<v1alpha1::ObjectStoreList> List(const kube::ListOptions& options) const = 0;
  /// The request of List, with each item handed to the visitor as soon as
  /// it is decoded instead of being collected, so the list's size costs
  /// nothing. Errors are List's; the visitor's own come back unchanged.
  /// `had_items` (may be null) tells whether the reply carried an items
  /// array.
  virtual base::Status ListEach(const kube::ListOptions& options,
                                const ObjectStoreListVisitor& visitor,
                                bool* had_items = nullptr) const = 0;
  /// Hands each event to `on_event` until the stream ends or it returns
  /// false. An ERROR event ends the watch with its Status message.
  virtual base::Status Watch(
      const kube::ListOptions& options,
      const std::function<bool(const ObjectStoreEvent&)>& on_event) const = 0;
  /// The bytes are sent unchanged with `patch_type` as Content-Type.
  virtual base::Result<v1alpha1::ObjectStore> Patch(
      const std::string& name, const std::string& patch_type, const std::string& data,
      const kube::PatchOptions& options,
      const std::vector<std::string>& subresources = {}) const = 0;
};

/// The typed client over a group client's REST client.
std::unique_ptr<ObjectStoreInterface> NewObjectStores(const RestClient& client);

}  // namespace clientset

#endif  // OBJECTSTORE_CLIENTSET_OBJECTSTORE_H_
