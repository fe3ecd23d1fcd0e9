/*
 * Holds the tables that tie C++ types to API kinds and looks up factories, label functions and
 * conversions in them. AddKnownType feeds two tables, one searched by kind and one by type, and
 * the lookups rely on both agreeing. Types travel as std::type_index, and the templates in the
 * header turn static types into these untyped calls. No lock guards the tables, so registration
 * has to be over before threads share a Scheme.
 */
#include "kube/scheme.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdlib>

#include "base/text_format.h"

namespace kube {
namespace {

// A readable type name for error texts ("apis::objectstore::ObjectStore").
std::string TypeName(std::type_index type) {
  int status = 0;
  // __cxa_demangle allocates the name with malloc, hence the free below; on failure the raw name
  // is used, and freeing null does nothing.
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name != nullptr ? name : type.name();
  std::free(name);
  return out;
}

std::string GvkText(const GroupVersionKind& gvk) {
  return fmt::format("{}, Kind={}", gvk.group_version().String(), gvk.kind);
}

}  // namespace

base::Status Scheme::AddKnownType(const GroupVersion& gv, const std::string& kind,
                                  std::type_index type, Factory factory) {
  if (kind.empty()) return base::Error("kind is required on all types: " + TypeName(type));
  GroupVersionKind gvk{gv.group, gv.version, kind};
  auto it = known_types_.find(gvk);
  if (it != known_types_.end()) {
    // A repeat returns before anything is stored, so the first factory stays and type_kinds_ gets
    // no duplicate.
    if (it->second.type == type) return base::Ok();
    return base::Errorf("double registration of different types for {}: old={}, new={}",
                        GvkText(gvk), TypeName(it->second.type), TypeName(type));
  }
  known_types_.emplace(gvk, KnownType{type, std::move(factory)});
  // A list rather than a map, as one type may have several kinds and their registration order
  // counts.
  type_kinds_.emplace_back(type, gvk);
  return base::Ok();
}

bool Scheme::Recognizes(const GroupVersionKind& gvk) const { return known_types_.count(gvk) != 0; }

std::vector<GroupVersionKind> Scheme::ObjectKinds(std::type_index type) const {
  std::vector<GroupVersionKind> out;
  for (const auto& [t, gvk] : type_kinds_) {
    if (t == type) out.push_back(gvk);
  }
  return out;
}

std::optional<GroupVersionKind> Scheme::KindFor(std::type_index type,
                                                const GroupVersion& gv) const {
  for (const auto& [t, gvk] : type_kinds_) {
    // If a type has two kinds in the same group version, the one registered first is returned.
    if (t == type && gvk.group_version() == gv) return gvk;
  }
  return std::nullopt;
}

base::Result<std::unique_ptr<Object>> Scheme::New(const GroupVersionKind& gvk) const {
  auto it = known_types_.find(gvk);
  // A kind registered without a factory fails here too, although Recognizes returns true for it.
  if (it == known_types_.end() || !it->second.factory) {
    return base::Errorf("no kind {} is registered for version {}", base::Quote(gvk.kind),
                        base::Quote(gvk.group_version().String()));
  }
  std::unique_ptr<Object> obj = it->second.factory();
  obj->GetObjectKind().SetGroupVersionKind(gvk);
  return obj;
}

base::Status Scheme::AddFieldLabelConversionFunc(const GroupVersionKind& gvk,
                                                 FieldLabelConversionFunc func) {
  // A later function replaces the earlier one, and the kind need not be registered.
  field_label_funcs_[gvk] = std::move(func);
  return base::Ok();
}

base::Result<std::pair<std::string, std::string>> Scheme::ConvertFieldLabel(
    const GroupVersionKind& gvk, const std::string& label, const std::string& value) const {
  auto it = field_label_funcs_.find(gvk);
  // The kind's own function takes over completely: it must accept metadata.name and
  // metadata.namespace itself if they are to work.
  if (it != field_label_funcs_.end()) return it->second(label, value);
  if (label == "metadata.name" || label == "metadata.namespace") {
    return std::make_pair(label, value);
  }
  return base::Errorf(
      "{} is not a known field selector: only \"metadata.name\", "
      "\"metadata.namespace\"",
      base::Quote(label));
}

base::Status Scheme::AddConversionFunc(std::type_index from, std::type_index to,
                                       ConversionFunc func) {
  if (!func) {
    return base::Errorf("no conversion function given for ({}) to ({})", TypeName(from),
                        TypeName(to));
  }
  conversions_.insert_or_assign(std::make_pair(from, to), std::move(func));
  return base::Ok();
}

bool Scheme::HasConversion(std::type_index from, std::type_index to) const {
  return conversions_.count({from, to}) != 0;
}

base::Status Scheme::Convert(const void* in, std::type_index from, void* out,
                             std::type_index to) const {
  auto it = conversions_.find({from, to});
  if (it == conversions_.end()) {
    return base::Errorf("converting ({}) to ({}): unknown conversion", TypeName(from),
                        TypeName(to));
  }
  // The pointers are passed on unchecked, so from and to must name the real types of *in and *out.
  return it->second(in, out);
}

base::Status SchemeBuilder::AddToScheme(Scheme& scheme) const {
  for (const Step& step : steps_) {
    // Steps already applied are not undone on an error, so the scheme may be left partly filled.
    if (base::Status st = step(scheme); !st.ok()) return st;
  }
  return base::Ok();
}

}  // namespace kube
