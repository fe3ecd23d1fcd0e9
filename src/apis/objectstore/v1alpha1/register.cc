/*
 * Collects what a kube::Scheme must be told about this version into one SchemeBuilder: kinds,
 * field labels and conversions. AddToScheme is the single entry point; it hands the scheme to the
 * builder, whose three steps each return a Status. The steps share the group and version from
 * SchemeGroupVersion.
 */
#include "apis/objectstore/v1alpha1/register.h"

#include <fmt/format.h>

#include <functional>
#include <vector>

#include "apis/objectstore/register.h"
#include "apis/objectstore/types.h"
#include "apis/objectstore/v1alpha1/conversion.h"
#include "apis/objectstore/v1alpha1/types.h"
#include "base/text_format.h"
#include "kube/options.h"

namespace apis::objectstore::v1alpha1 {

// Made on the first call and shared afterwards, so it can be used during static initialisation
// elsewhere without depending on its order.
const kube::GroupVersion& SchemeGroupVersion() {
  static const kube::GroupVersion gv{objectstore::kGroupName, "v1alpha1"};
  return gv;
}

base::Status AddKnownTypes(kube::Scheme& scheme) {
  // Each registration returns early on error; kinds registered before it are not taken back here.
  if (base::Status st = scheme.AddKnownType<ObjectStore>(SchemeGroupVersion(), "ObjectStore");
      !st.ok()) {
    return st;
  }
  if (base::Status st =
          scheme.AddKnownType<ObjectStoreList>(SchemeGroupVersion(), "ObjectStoreList");
      !st.ok()) {
    return st;
  }
  return kube::AddMetaToGroupVersion(scheme, SchemeGroupVersion());
}

base::Result<std::pair<std::string, std::string>> ObjectStoreFieldLabelConversion(
    const std::string& label, const std::string& value) {
  // Matching is exact and the value is not examined. A label accepted here passes through
  // unchanged, so both versions must know it by the same name.
  if (label == "metadata.name" || label == "metadata.namespace" || label == "spec.regionName" ||
      label == "spec.vpcName") {
    return std::make_pair(label, value);
  }
  return base::Error("field label not supported: " + base::Quote(label));
}

base::Status AddConversionFuncs(kube::Scheme& scheme) {
  return scheme.AddFieldLabelConversionFunc(
      {SchemeGroupVersion().group, SchemeGroupVersion().version, "ObjectStore"},
      ObjectStoreFieldLabelConversion);
}

namespace {

template <typename In, typename Out>
std::function<base::Status(kube::Scheme&)> Conversion(base::Status (*convert)(const In&, Out&)) {
  // ConvertToInternal and ConvertFromInternal are overloaded, so a bare name does not say which
  // function is meant. Giving In and Out explicitly fixes the pointer type and thereby picks the
  // overload. The lambda keeps the pointer by value and can outlive this call.
  return [convert](kube::Scheme& scheme) { return scheme.AddConversionFunc<In, Out>(convert); };
}

}  // namespace

base::Status RegisterConversions(kube::Scheme& scheme) {
  const std::vector<std::function<base::Status(kube::Scheme&)>> steps = {
      Conversion<Condition, objectstore::Condition>(ConvertToInternal),
      Conversion<objectstore::Condition, Condition>(ConvertFromInternal),
      Conversion<ObjectStore, objectstore::ObjectStore>(ConvertToInternal),
      Conversion<objectstore::ObjectStore, ObjectStore>(ConvertFromInternal),
      Conversion<ObjectStoreList, objectstore::ObjectStoreList>(ConvertToInternal),
      Conversion<objectstore::ObjectStoreList, ObjectStoreList>(ConvertFromInternal),
      Conversion<ObjectStoreSpec, objectstore::ObjectStoreSpec>(ConvertToInternal),
      Conversion<objectstore::ObjectStoreSpec, ObjectStoreSpec>(ConvertFromInternal),
      Conversion<ObjectStoreStatus, objectstore::ObjectStoreStatus>(ConvertToInternal),
      Conversion<objectstore::ObjectStoreStatus, ObjectStoreStatus>(ConvertFromInternal),
  };
  for (const auto& step : steps) {
    // Stops at the first failure, with the conversions of earlier steps left registered.
    if (base::Status st = step(scheme); !st.ok()) return st;
  }
  return base::Ok();
}

const kube::SchemeBuilder& SchemeBuilder() {
  // The known types come first; the manual conversions and then the
  // generated ones are appended after them.
  static const kube::SchemeBuilder builder = [] {
    // The type is written kube::SchemeBuilder because the plain name here means this function. The
    // builder is filled inside the lambda so that it can be const and is complete before any
    // caller sees it.
    kube::SchemeBuilder b({AddKnownTypes});
    b.Register(AddConversionFuncs);
    b.Register(RegisterConversions);
    return b;
  }();
  return builder;
}

base::Status AddToScheme(kube::Scheme& scheme) { return SchemeBuilder().AddToScheme(scheme); }

}  // namespace apis::objectstore::v1alpha1
