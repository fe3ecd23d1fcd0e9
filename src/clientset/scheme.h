#ifndef OBJECTSTORE_CLIENTSET_SCHEME_H_
#define OBJECTSTORE_CLIENTSET_SCHEME_H_

// The clientset's own type registry: the standard metadata kinds of the
// core "v1" and everything kesa.zorvik.com/v1alpha1 registers. Built on
// first use (start-up stays light) and only read afterwards.

#include <string>
#include <typeinfo>

#include "base/error.h"
#include "kube/meta.h"
#include "kube/options.h"
#include "kube/scheme.h"

namespace clientset {

/// The registry, registered in full on first use. A registration error
/// cannot be recovered from and aborts the process.
const kube::Scheme& Scheme();

/// The wire version's registration steps (kesa.zorvik.com/v1alpha1).
base::Status AddToScheme(kube::Scheme& scheme);

/// Turns option records into URL query parameters for a group version.
/// An option kind the registry does not know for that version is refused.
class ParameterCodec {
 public:
  explicit ParameterCodec(const kube::Scheme& scheme) : scheme_(&scheme) {}

  template <typename Options>
  base::Result<kube::QueryParams> EncodeParameters(const Options& options,
                                                   const kube::GroupVersion& gv) const {
    if (base::Status st = Check(typeid(Options), gv); !st.ok()) return st.error();
    return kube::ToQueryParams(options);
  }

 private:
  base::Status Check(const std::type_info& type, const kube::GroupVersion& gv) const;

  const kube::Scheme* scheme_;
};

/// The codec over Scheme().
const ParameterCodec& DefaultParameterCodec();

}  // namespace clientset

#endif  // OBJECTSTORE_CLIENTSET_SCHEME_H_
