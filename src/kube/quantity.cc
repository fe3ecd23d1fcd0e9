/*
 * Parses quantity text into a digit string with a power of ten, and prints such a value back in
 * canonical form. Parsing splits the text into sign, digits and suffix, multiplies a binary suffix
 * out into the digits, then strips zeros and rounds. Printing chooses the suffix afresh from the
 * stored value and format, so the original spelling is not kept. The helpers do schoolbook
 * arithmetic on ASCII digits, most significant first. Zeros must be stripped before rounding,
 * which relies on a nonzero last digit.
 */
#include "kube/quantity.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "base/strings.h"

namespace kube {
namespace {

constexpr std::string_view kFormatError =
    "quantities must match the regular expression "
    "'^([+-]?[0-9.]+)([eEinumkKMGTP]*[-+]?[0-9]*)$'";
constexpr std::string_view kSuffixError = "unable to parse quantity's suffix";

// Values finer than 1n are rounded to it.
constexpr int64_t kNanoExponent = -9;
// Largest base-1024 power with a suffix (Ei).
constexpr int kMaxBinaryPower = 6;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSuffixLetter(char c) {
  return std::string_view("eEinumkKMGTP").find(c) != std::string_view::npos;
}

// At most one of the two powers is nonzero: the binary form leaves the decimal exponent at 0, the
// others leave binary_power at 0.
struct Suffix {
  Quantity::Format format;
  int64_t decimal_exponent;  // power of ten (decimal and exponent forms)
  int binary_power;          // power of 1024 (binary form)
};

// The suffix tables, then an exponent "e<int>" whose value fits 32 bits.
bool InterpretSuffix(std::string_view s, Suffix& out) {
  static constexpr std::pair<std::string_view, int> kDecimal[] = {
      {"", 0},  {"n", -9}, {"u", -6}, {"m", -3}, {"k", 3},
      {"M", 6}, {"G", 9},  {"T", 12}, {"P", 15}, {"E", 18}};
  static constexpr std::string_view kBinary[] = {"Ki", "Mi", "Gi", "Ti", "Pi", "Ei"};
  // The tables go first, so a lone "E" means 10^18, while "E3" matches no entry and is read as an
  // exponent below.
  for (const auto& [name, exponent] : kDecimal) {
    if (s == name) {
      out = {Quantity::Format::kDecimalSI, exponent, 0};
      return true;
    }
  }
  for (int i = 0; i < kMaxBinaryPower; ++i) {
    if (s == kBinary[i]) {
      out = {Quantity::Format::kBinarySI, 0, i + 1};
      return true;
    }
  }
  if (s.size() < 2 || (s[0] != 'e' && s[0] != 'E')) return false;
  std::string_view n = s.substr(1);
  bool negative = false;
  if (n[0] == '+' || n[0] == '-') {
    negative = n[0] == '-';
    n.remove_prefix(1);
  }
  if (n.empty()) return false;
  int64_t value = 0;
  for (char c : n) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
    // Checked after each digit, so the next multiplication cannot overflow however long the text
    // is. 2^31 itself passes here because its negative fits 32 bits; the positive one is refused
    // after the sign is applied.
    if (value > (int64_t{1} << 31)) return false;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return false;
  out = {Quantity::Format::kDecimalExponent, value, 0};
  return true;
}

std::string_view StripLeadingZeros(std::string_view s) {
  size_t i = s.find_first_not_of('0');
  return i == std::string_view::npos ? std::string_view() : s.substr(i);
}

// Moves trailing zeros of `digits` into `exponent`.
void StripTrailingZeros(std::string& digits, int64_t& exponent) {
  // For empty or all-zero digits the search gives npos, and adding 1 wraps to 0, so nothing is
  // kept. "1500" with exponent 0 becomes "15" with exponent 2.
  size_t keep = digits.find_last_not_of('0') + 1;
  exponent += static_cast<int64_t>(digits.size() - keep);
  digits.resize(keep);
}

void MultiplySmall(std::string& digits, int factor) {
  int carry = 0;
  for (size_t i = digits.size(); i-- > 0;) {
    // At most 9 * 1024 + 1023 for the factor used here, so an int is ample. "5" times 1024 leaves
    // '0' and carries 512, giving "5120".
    int v = (digits[i] - '0') * factor + carry;
    digits[i] = static_cast<char>('0' + v % 10);
    carry = v / 10;
  }
  std::string head;
  for (; carry > 0; carry /= 10) head.insert(head.begin(), static_cast<char>('0' + carry % 10));
  digits.insert(0, head);
}

// Divides a non-empty digit string by `divisor` when that leaves no
// remainder; otherwise leaves it unchanged and returns false.
bool DivideExact(std::string& digits, int divisor) {
  std::string quotient;
  int remainder = 0;
  for (char c : digits) {
    remainder = remainder * 10 + (c - '0');
    // The remainder was below the divisor before the next digit came in, so the quotient here is a
    // single digit.
    char q = static_cast<char>('0' + remainder / divisor);
    if (!quotient.empty() || q != '0') quotient.push_back(q);
    remainder %= divisor;
  }
  if (remainder != 0) return false;
  digits = quotient.empty() ? "0" : quotient;
  return true;
}

void Increment(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

// Rounds a non-zero magnitude away from zero to a multiple of 1n.
void RoundToNano(std::string& digits, int64_t& exponent) {
  if (exponent >= kNanoExponent) return;
  // The number of digits finer than 1n. 1.5n is "15" with exponent -10: one digit is cut and "1"
  // goes up to "2".
  int64_t cut = kNanoExponent - exponent;
  exponent = kNanoExponent;
  // The whole value lies below 1n, as 0.5n does, and becomes 1n.
  if (cut >= static_cast<int64_t>(digits.size())) {
    digits = "1";
    return;
  }
  // Trailing zeros were stripped, so the dropped part is never zero.
  digits.resize(digits.size() - static_cast<size_t>(cut));
  // The carry can create new trailing zeros: "19" becomes "20", which is stripped to "2" with the
  // exponent one higher.
  Increment(digits);
  StripTrailingZeros(digits, exponent);
}

}  // namespace

base::Result<Quantity> Quantity::Parse(std::string_view text) {
  size_t pos = 0;
  const size_t end = text.size();
  bool negative = false;
  if (pos < end && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  size_t int_start = pos;
  while (pos < end && IsDigit(text[pos])) ++pos;
  std::string_view whole = text.substr(int_start, pos - int_start);
  std::string_view fraction;
  if (pos < end && text[pos] == '.') {
    size_t frac_start = ++pos;
    while (pos < end && IsDigit(text[pos])) ++pos;
    fraction = text.substr(frac_start, pos - frac_start);
  }
  // One side of the point is enough: "5." and ".5" pass, "." and "+" do not.
  if (whole.empty() && fraction.empty()) return base::Error(std::string(kFormatError));

  // This scan is looser than the suffix rules: "1KK" gets through and fails with the suffix error,
  // while "1x" stops short of the end and fails with the format error.
  size_t suffix_start = pos;
  while (pos < end && IsSuffixLetter(text[pos])) ++pos;
  if (pos < end && (text[pos] == '+' || text[pos] == '-')) ++pos;
  while (pos < end && IsDigit(text[pos])) ++pos;
  if (pos != end) return base::Error(std::string(kFormatError));
  Suffix suffix;
  if (!InterpretSuffix(text.substr(suffix_start), suffix)) {
    return base::Error(std::string(kSuffixError));
  }

  Quantity q;
  q.format_ = suffix.format;
  std::string digits(whole);
  digits.append(fraction);
  digits = std::string(StripLeadingZeros(digits));
  // Zero drops its sign but keeps its format, so "-0Ki" equals "0Ki" but not "0".
  if (digits.empty()) return q;

  int64_t exponent = suffix.decimal_exponent - static_cast<int64_t>(fraction.size());
  // 1.5Ki is "15" with exponent -1; multiplied out it is "15360", then "1536" with exponent 0 once
  // stripped.
  for (int i = 0; i < suffix.binary_power; ++i) MultiplySmall(digits, 1024);
  StripTrailingZeros(digits, exponent);
  RoundToNano(digits, exponent);
  // Below one a binary unit cannot be shown anyway.
  if (q.format_ == Format::kBinarySI && static_cast<int64_t>(digits.size()) + exponent <= 0) {
    q.format_ = Format::kDecimalSI;
  }
  q.negative_ = negative;
  q.digits_ = std::move(digits);
  q.exponent_ = exponent;
  return q;
}

int Quantity::Sign() const {
  if (IsZero()) return 0;
  return negative_ ? -1 : 1;
}

std::string Quantity::String() const {
  if (IsZero()) return "0";
  std::string out = negative_ ? "-" : "";

  // A negative exponent means a fractional part, which goes to the decimal forms: 1.1Ki prints as
  // "1126400m".
  if (format_ == Format::kBinarySI && exponent_ >= 0) {
    std::string whole = digits_ + std::string(static_cast<size_t>(exponent_), '0');
    // Strings of equal length compare as their numbers do, so no conversion is needed.
    bool below_1024 = whole.size() < 4 || (whole.size() == 4 && whole < "1024");
    if (!below_1024) {
      static constexpr std::string_view kBinary[] = {"", "Ki", "Mi", "Gi", "Ti", "Pi", "Ei"};
      int power = 0;
      while (power < kMaxBinaryPower && DivideExact(whole, 1024)) ++power;
      return out + whole + std::string(kBinary[power]);
    }
  }

  // Decimal forms: the exponent rounded down to a multiple of three.
  std::string mantissa = digits_;
  int64_t exponent = exponent_;
  // The remainder of a negative exponent is negative or zero, so stepping down works on both sides
  // of zero: "15" with -1 becomes "1500" with -3, printed "1500m".
  while (exponent % 3 != 0) {
    mantissa.push_back('0');
    --exponent;
  }
  if (format_ == Format::kDecimalExponent) {
    out += mantissa;
    if (exponent != 0) out += "e" + std::to_string(exponent);
    return out;
  }
  static constexpr int64_t kMaxSIExponent = 18;
  // Beyond E there is no suffix, so the excess goes back into the digits: 1000E is stored as "1"
  // with exponent 21 and prints as "1000E" again.
  if (exponent > kMaxSIExponent) {
    mantissa.append(static_cast<size_t>(exponent - kMaxSIExponent), '0');
    exponent = kMaxSIExponent;
  }
  static constexpr std::string_view kDecimal[] = {"n", "u", "m", "", "k", "M", "G", "T", "P", "E"};
  // The exponent is now a multiple of three from -9, the floor set by rounding, to 18, so the
  // index stays within 0 to 9.
  return out + mantissa + std::string(kDecimal[(exponent - kNanoExponent) / 3]);
}

base::Json ToJson(const Quantity& q) { return base::Json::String(q.String()); }

base::Result<Quantity> QuantityFromJson(const base::Json& json) {
  switch (json.kind()) {
    case base::Json::Kind::kNull:
      return Quantity();
    case base::Json::Kind::kString:
      return Quantity::Parse(base::TrimUnicodeSpace(json.text()));
    case base::Json::Kind::kNumber:
      return Quantity::Parse(json.text());
    default:
      return base::Error(std::string(kFormatError));
  }
}

}  // namespace kube
