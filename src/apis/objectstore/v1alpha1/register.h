#ifndef OBJECTSTORE_APIS_OBJECTSTORE_V1ALPHA1_REGISTER_H_
#define OBJECTSTORE_APIS_OBJECTSTORE_V1ALPHA1_REGISTER_H_

// Registration of the wire version kesa.zorvik.com/v1alpha1: its kinds,
// the standard metadata kinds for it, the field-label conversion of
// ObjectStore and the conversions to and from the internal version.

#include <string>
#include <utility>

#include "base/error.h"
#include "kube/meta.h"
#include "kube/scheme.h"

namespace apis::objectstore::v1alpha1 {

/// kesa.zorvik.com/v1alpha1.
const kube::GroupVersion& SchemeGroupVersion();

/// Registers ObjectStore and ObjectStoreList as kinds of
/// kesa.zorvik.com/v1alpha1, then the standard metadata kinds for it.
base::Status AddKnownTypes(kube::Scheme& scheme);

/// The labels an ObjectStore list may be filtered by: metadata.name,
/// metadata.namespace, spec.regionName and spec.vpcName (letter case
/// counts) come back unchanged; any other label fails with
/// "field label not supported: <quoted label>".
base::Result<std::pair<std::string, std::string>> ObjectStoreFieldLabelConversion(
    const std::string& label, const std::string& value);

/// Registers ObjectStoreFieldLabelConversion for the kind ObjectStore.
base::Status AddConversionFuncs(kube::Scheme& scheme);

/// Registers the ten conversions between wire and internal records, in the
/// order Condition, ObjectStore, ObjectStoreList, ObjectStoreSpec,
/// ObjectStoreStatus (each wire→internal, then internal→wire), stopping at
/// the first error.
base::Status RegisterConversions(kube::Scheme& scheme);

/// The steps AddKnownTypes, AddConversionFuncs, RegisterConversions.
const kube::SchemeBuilder& SchemeBuilder();
/// Applies SchemeBuilder() to `scheme`.
base::Status AddToScheme(kube::Scheme& scheme);

}  // namespace apis::objectstore::v1alpha1

#endif  // OBJECTSTORE_APIS_OBJECTSTORE_V1ALPHA1_REGISTER_H_
