#ifndef OBJECTSTORE_BASE_ERROR_H_
#define OBJECTSTORE_BASE_ERROR_H_

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

/// What went wrong, as far as some caller decides on it (retry, fall back,
/// keep reading); the message is for people only and is never compared.
/// Most errors are kOther: nothing branches on them.
enum class ErrorKind {
  kOther,
  /// The connection was refused (nothing listens at the address).
  kConnectionRefused,
  /// The peer reset the connection while the request or reply was under way.
  kConnectionReset,
  /// The connection ended before a whole reply.
  kEarlyEof,
  /// A time limit of the exchange (connect, TLS handshake, whole request).
  kTimeout,
  /// TLS refused: the peer's certificate, our own key or certificate.
  kTls,
  /// A reply body past the exchange's bound.
  kBodyTooLarge,
  /// JSON text that ended inside its value: more of it may still come.
  kUnexpectedEnd,
  /// The kubeconfig files yield no configuration at all (no cluster, no
  /// user problem): the in-cluster configuration may stand in.
  kNoConfiguration,
};

/// An error is a value: its kind and its full message, built by wrapping
/// layer by layer ("failed to get objectstore \"x\": <cause>").
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  ErrorKind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  /// Returns "<context>: <message>", of the same kind.
  Error Wrap(std::string_view context) const {
    return Error(kind_, std::string(context) + ": " + message_);
  }

 private:
  ErrorKind kind_ = ErrorKind::kOther;
  std::string message_;
};

/// fmt-style construction: Errorf("failed to read {}: {}", Quote(p), cause).
template <typename... Args>
Error Errorf(fmt::format_string<Args...> f, Args&&... args) {
  return Error(fmt::format(f, std::forward<Args>(args)...));
}

/// As above, of the given kind.
template <typename... Args>
Error Errorf(ErrorKind kind, fmt::format_string<Args...> f, Args&&... args) {
  return Error(kind, fmt::format(f, std::forward<Args>(args)...));
}

/// A value or an error. Converts implicitly from either. A result must be
/// looked at: one dropped unread is an error nobody hears of.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Result(Error error) : v_(std::move(error)) {}  // NOLINT(google-explicit-constructor)
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const Error& error() const { return std::get<1>(v_); }

  /// This result with its error wrapped as "<context>: <message>" (its
  /// kind kept); a value passes through unchanged.
  Result Wrap(std::string_view context) && {
    if (!ok()) return error().Wrap(context);
    return std::move(*this);
  }

  /// f(value) as a Result<U> when this holds a value; the error otherwise.
  template <typename F>
  auto Transform(F&& f) && -> Result<std::invoke_result_t<F, T&&>> {
    if (!ok()) return error();
    return std::forward<F>(f)(std::move(*this).value());
  }

  /// f(value), itself returning a Result, when this holds a value; the error
  /// otherwise.
  template <typename F>
  auto Then(F&& f) && -> std::invoke_result_t<F, T&&> {
    if (!ok()) return error();
    return std::forward<F>(f)(std::move(*this).value());
  }

 private:
  std::variant<T, Error> v_;
};

/// Success or an error, for operations without a value.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error)
      : err_(std::move(error)), ok_(false) {}  // NOLINT(google-explicit-constructor)
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const { return err_; }

  /// This status with its error wrapped as "<context>: <message>".
  Result Wrap(std::string_view context) && {
    if (!ok_) return err_.Wrap(context);
    return {};
  }

 private:
  Error err_{""};
  bool ok_ = true;
};

using Status = Result<void>;
inline Status Ok() { return Status(); }

}  // namespace base

#endif  // OBJECTSTORE_BASE_ERROR_H_
