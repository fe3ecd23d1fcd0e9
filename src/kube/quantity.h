#ifndef OBJECTSTORE_KUBE_QUANTITY_H_
#define OBJECTSTORE_KUBE_QUANTITY_H_

// A Kubernetes resource quantity: an exact decimal number with a unit
// suffix, such as 500Gi, 1500m or 12e6. Values are kept as a digit string
// with a power of ten, so any size and any precision down to the 1n
// resolution is exact; nothing passes through a fixed-width integer or a
// double.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace kube {

class Quantity {
 public:
  /// The kind of suffix a quantity was written with; the canonical text
  /// keeps it.
  enum class Format {
    kDecimalExponent,  // 12e6, 1.5e-3
    kBinarySI,         // Ki, Mi, Gi, Ti, Pi, Ei
    kDecimalSI,        // n, u, m, none, k, M, G, T, P, E
  };

  /// Zero.
  Quantity() = default;

  /// Parses the quantity text. Non-zero values are rounded away from zero
  /// to a multiple of 1n.
  static base::Result<Quantity> Parse(std::string_view text);

  /// -1, 0 or 1.
  int Sign() const;
  bool IsZero() const { return digits_.empty(); }
  Format format() const { return format_; }

  /// Canonical text: the value in the quantity's suffix kind with the
  /// largest suffix that leaves no fractional digits; "0" for zero; a sign
  /// only when negative.
  std::string String() const;

  /// Same value written with the same suffix kind.
  friend bool operator==(const Quantity&, const Quantity&) = default;

 private:
  // value = (negative_ ? -1 : 1) * digits_ * 10^exponent_, where digits_
  // has no leading or trailing zeros and is empty for zero.
  bool negative_ = false;
  std::string digits_;
  int64_t exponent_ = 0;
  Format format_ = Format::kDecimalSI;
};

/// The JSON form: always a string holding the canonical text.
base::Json ToJson(const Quantity& q);

/// Reads a quantity from a JSON string (blanks around the text ignored),
/// a bare number (its literal text) or null (zero). Any other value is not
/// quantity text and fails with the parser's format message.
base::Result<Quantity> QuantityFromJson(const base::Json& json);

}  // namespace kube

#endif  // OBJECTSTORE_KUBE_QUANTITY_H_
