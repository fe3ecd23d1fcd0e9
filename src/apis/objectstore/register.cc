/*
 * Registers the internal kinds with a scheme: AddToScheme goes through one shared builder, whose
 * only step is AddKnownTypes.
 */
#include "apis/objectstore/register.h"

#include "apis/objectstore/types.h"

namespace apis::objectstore {

const kube::GroupVersion& SchemeGroupVersion() {
  static const kube::GroupVersion gv{kGroupName, "__internal"};
  return gv;
}

base::Status AddKnownTypes(kube::Scheme& scheme) {
  // A failure here returns at once, so ObjectStoreList is added only after ObjectStore was
  // accepted.
  if (base::Status st = scheme.AddKnownType<ObjectStore>(SchemeGroupVersion(), "ObjectStore");
      !st.ok()) {
    return st;
  }
  return scheme.AddKnownType<ObjectStoreList>(SchemeGroupVersion(), "ObjectStoreList");
}

const kube::SchemeBuilder& SchemeBuilder() {
  static const kube::SchemeBuilder builder({AddKnownTypes});
  return builder;
}

base::Status AddToScheme(kube::Scheme& scheme) { return SchemeBuilder().AddToScheme(scheme); }

}  // namespace apis::objectstore
