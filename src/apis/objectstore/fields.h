#ifndef OBJECTSTORE_APIS_OBJECTSTORE_FIELDS_H_
#define OBJECTSTORE_APIS_OBJECTSTORE_FIELDS_H_

// The fields of the ObjectStore records, each once: its member, its JSON
// key, and whether an empty value is left out of the JSON form. The JSON
// encoder and decoder (v1alpha1/json.cc), the list path's direct reader and
// writer (v1alpha1/json_direct.cc) and the conversions between the wire and
// the internal version (v1alpha1/conversion.cc) are built from these tables,
// in their order, which is the order keys are written in. A new field is a
// member in each version's types.h and a row here; the value's type, if it
// is a new one, also needs its overloads in those three files.
//
// The tables are templates over the record type, so that both versions use
// the same rows. Equality is each record's defaulted operator==, which
// takes every member by itself; conversion.cc checks that every member has
// a row.

#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

namespace apis::objectstore::fields {

/// Whether the JSON form writes the field when its value is empty (an
/// empty text, an absent or empty list or map).
enum class Empty { kWritten, kLeftOut };

template <typename Record, typename T>
struct Field {
  std::string_view key;  // the JSON key, in its exact case
  T Record::*member;
  Empty empty = Empty::kWritten;
};

// Spelled out for compilers that do not deduce an aggregate's arguments.
template <typename Record, typename T>
Field(std::string_view, T Record::*) -> Field<Record, T>;
template <typename Record, typename T>
Field(std::string_view, T Record::*, Empty) -> Field<Record, T>;

template <typename C>
inline constexpr auto kCondition = std::tuple{
    Field{"type", &C::type},
    Field{"status", &C::status},
    Field{"reason", &C::reason, Empty::kLeftOut},
    Field{"message", &C::message, Empty::kLeftOut},
};

template <typename S>
inline constexpr auto kSpec = std::tuple{
    Field{"regionName", &S::region_name},   Field{"regionID", &S::region_id, Empty::kLeftOut},
    Field{"vpcName", &S::vpc_name},         Field{"capacity", &S::capacity},
    Field{"enableTLS", &S::enable_tls},     Field{"cert", &S::cert, Empty::kLeftOut},
    Field{"key", &S::key, Empty::kLeftOut}, Field{"performanceClass", &S::performance_class},
};

template <typename S>
inline constexpr auto kStatus = std::tuple{
    Field{"conditions", &S::conditions, Empty::kLeftOut},
    Field{"certStatus", &S::cert_status, Empty::kLeftOut},
    Field{"services", &S::services, Empty::kLeftOut},
    Field{"oseEndpoint", &S::ose_endpoint, Empty::kLeftOut},
};

/// Calls f(field) for each row, in order.
template <typename Fields, typename F>
constexpr void ForEach(const Fields& fields, F&& f) {
  std::apply([&f](const auto&... field) { (f(field), ...); }, fields);
}

/// Calls f(field, index) for the row whose key is exactly `key`; false,
/// with no call, when there is none. Whatever f returns is dropped.
template <typename Fields, typename F>
constexpr bool ForKey(const Fields& fields, std::string_view key, F&& f) {
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return ((std::get<I>(fields).key == key && (f(std::get<I>(fields), I), true)) || ...);
  }
  (std::make_index_sequence<std::tuple_size_v<Fields>>{});
}

/// Calls f(in_field, out_field) for the rows of two versions' tables, pair
/// by pair.
template <typename InFields, typename OutFields, typename F>
constexpr void ForEachPair(const InFields& in, const OutFields& out, F&& f) {
  static_assert(std::tuple_size_v<InFields> == std::tuple_size_v<OutFields>);
  [&]<size_t... I>(std::index_sequence<I...>) { (f(std::get<I>(in), std::get<I>(out)), ...); }
  (std::make_index_sequence<std::tuple_size_v<InFields>>{});
}

namespace detail {
struct AnyValue {
  template <typename T>
  operator T() const;  // never defined: only looked at in unevaluated code
};
template <size_t>
using Any = AnyValue;
template <typename T, size_t... I>
constexpr bool TakesInitializers(std::index_sequence<I...>) {
  return requires { T{Any<I>{}...}; };
}
}  // namespace detail

/// How many members an aggregate record has: the most initializers it
/// takes.
template <typename T, size_t N = 0>
constexpr size_t MemberCount() {
  if constexpr (detail::TakesInitializers<T>(std::make_index_sequence<N + 1>{})) {
    return MemberCount<T, N + 1>();
  } else {
    return N;
  }
}

/// Whether a table has a row for every member of its record.
template <typename Record, typename Fields>
constexpr bool CoversEveryMember(const Fields&) {
  return std::tuple_size_v<Fields> == MemberCount<Record>();
}

}  // namespace apis::objectstore::fields

#endif  // OBJECTSTORE_APIS_OBJECTSTORE_FIELDS_H_
