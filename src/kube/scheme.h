#ifndef OBJECTSTORE_KUBE_SCHEME_H_
#define OBJECTSTORE_KUBE_SCHEME_H_

// A small type registry: which record types are the kinds of which group
// versions, how field labels of a kind are converted, and the conversion
// functions between record types. Registrations happen once at start-up;
// afterwards the registry is only read.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/error.h"
#include "kube/meta.h"

namespace kube {

class Scheme {
 public:
  /// Makes an empty record of a registered kind; empty for records that are
  /// not generic API objects (such as option records).
  using Factory = std::function<std::unique_ptr<Object>()>;
  /// (label, value) → (label, value), or an error for a label the kind
  /// cannot be filtered by.
  using FieldLabelConversionFunc = std::function<base::Result<std::pair<std::string, std::string>>(
      const std::string& label, const std::string& value)>;
  /// Converts *in (of the registered source type) into the existing *out
  /// (of the registered target type).
  using ConversionFunc = std::function<base::Status(const void* in, void* out)>;

  /// Registers `type` as `kind` of `gv`. A kind already registered for
  /// another type is an error; registering the same pair again is not.
  base::Status AddKnownType(const GroupVersion& gv, const std::string& kind, std::type_index type,
                            Factory factory);
  template <typename T>
  base::Status AddKnownType(const GroupVersion& gv, const std::string& kind) {
    Factory factory;
    if constexpr (std::is_base_of_v<Object, T>) {
      factory = [] { return std::unique_ptr<Object>(std::make_unique<T>()); };
    }
    return AddKnownType(gv, kind, typeid(T), std::move(factory));
  }

  bool Recognizes(const GroupVersionKind& gvk) const;
  /// The kinds a type is registered as, in registration order.
  std::vector<GroupVersionKind> ObjectKinds(std::type_index type) const;
  /// The kind of `type` in `gv`, if it is registered there.
  std::optional<GroupVersionKind> KindFor(std::type_index type, const GroupVersion& gv) const;
  /// A new empty object of a registered kind, with its kind set.
  base::Result<std::unique_ptr<Object>> New(const GroupVersionKind& gvk) const;

  base::Status AddFieldLabelConversionFunc(const GroupVersionKind& gvk,
                                           FieldLabelConversionFunc func);
  /// The kind's own function, else only metadata.name and
  /// metadata.namespace are accepted.
  base::Result<std::pair<std::string, std::string>> ConvertFieldLabel(
      const GroupVersionKind& gvk, const std::string& label, const std::string& value) const;

  /// Registers the conversion of the ordered pair (from, to), replacing any
  /// earlier one.
  base::Status AddConversionFunc(std::type_index from, std::type_index to, ConversionFunc func);
  template <typename In, typename Out>
  base::Status AddConversionFunc(std::function<base::Status(const In&, Out&)> func) {
    return AddConversionFunc(typeid(In), typeid(Out),
                             [func = std::move(func)](const void* in, void* out) {
                               return func(*static_cast<const In*>(in), *static_cast<Out*>(out));
                             });
  }
  bool HasConversion(std::type_index from, std::type_index to) const;

  /// Runs the registered conversion of (from, to); an unregistered pair
  /// fails with "converting (<from>) to (<to>): unknown conversion".
  base::Status Convert(const void* in, std::type_index from, void* out, std::type_index to) const;
  template <typename In, typename Out>
  base::Status Convert(const In& in, Out& out) const {
    return Convert(&in, typeid(In), &out, typeid(Out));
  }

 private:
  struct KnownType {
    std::type_index type;
    Factory factory;
  };
  std::map<GroupVersionKind, KnownType> known_types_;
  std::vector<std::pair<std::type_index, GroupVersionKind>> type_kinds_;
  std::map<GroupVersionKind, FieldLabelConversionFunc> field_label_funcs_;
  std::map<std::pair<std::type_index, std::type_index>, ConversionFunc> conversions_;
};

/// An ordered list of registration steps.
class SchemeBuilder {
 public:
  using Step = std::function<base::Status(Scheme&)>;

  SchemeBuilder() = default;
  explicit SchemeBuilder(std::vector<Step> steps) : steps_(std::move(steps)) {}

  void Register(Step step) { steps_.push_back(std::move(step)); }
  size_t size() const { return steps_.size(); }

  /// Applies the steps in order, stopping at the first error.
  base::Status AddToScheme(Scheme& scheme) const;

 private:
  std::vector<Step> steps_;
};

}  // namespace kube

#endif  // OBJECTSTORE_KUBE_SCHEME_H_
