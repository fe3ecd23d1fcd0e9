#ifndef OBJECTSTORE_APIS_OBJECTSTORE_REGISTER_H_
#define OBJECTSTORE_APIS_OBJECTSTORE_REGISTER_H_

// Registration of the internal version (kesa.zorvik.com/__internal).

#include "base/error.h"
#include "kube/meta.h"
#include "kube/scheme.h"

namespace apis::objectstore {

inline constexpr char kGroupName[] = "kesa.zorvik.com";

/// kesa.zorvik.com/__internal.
const kube::GroupVersion& SchemeGroupVersion();

/// Registers ObjectStore and ObjectStoreList as the kinds of the internal
/// version; nothing else.
base::Status AddKnownTypes(kube::Scheme& scheme);

/// One step: AddKnownTypes.
const kube::SchemeBuilder& SchemeBuilder();
base::Status AddToScheme(kube::Scheme& scheme);

}  // namespace apis::objectstore

#endif  // OBJECTSTORE_APIS_OBJECTSTORE_REGISTER_H_
