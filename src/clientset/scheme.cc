/*
 * Builds the process-wide type registry and the parameter codec that consults it. Both are created
 * on first use, and the codec pulls in the registry, so callers need no set-up order.
 */
#include "clientset/scheme.h"

#include <cstdio>
#include <cstdlib>
#include <typeindex>

#include "apis/objectstore/v1alpha1/register.h"
#include "base/text_format.h"

namespace clientset {

const kube::Scheme& Scheme() {
  // Initialisation of a local static is thread-safe, and the heap object is never deleted, so
  // references stay valid even during process exit.
  static const kube::Scheme* const scheme = [] {
    auto* s = new kube::Scheme();
    base::Status st = kube::AddMetaToGroupVersion(*s, kube::GroupVersion{"", "v1"});
    if (st.ok()) st = AddToScheme(*s);
    if (!st.ok()) {
      // Registrations are fixed at build time: a failure is a program bug.
      std::fprintf(stderr, "clientset registry: %s\n", st.error().message().c_str());
      std::abort();
    }
    return s;
  }();
  return *scheme;
}

base::Status AddToScheme(kube::Scheme& scheme) {
  return apis::objectstore::v1alpha1::AddToScheme(scheme);
}

base::Status ParameterCodec::Check(const std::type_info& type, const kube::GroupVersion& gv) const {
  // Being registered for this exact group version is enough. The lookups after it serve only the
  // error text, which names the type's first known kind, or the raw C++ type name if it has none.
  if (scheme_->KindFor(std::type_index(type), gv)) return base::Ok();
  std::vector<kube::GroupVersionKind> kinds = scheme_->ObjectKinds(std::type_index(type));
  std::string kind = kinds.empty() ? type.name() : kinds.front().kind;
  return base::Errorf("{} is not suitable for converting to {}", kind, base::Quote(gv.String()));
}

const ParameterCodec& DefaultParameterCodec() {
  static const ParameterCodec codec(Scheme());
  return codec;
}

}  // namespace clientset
