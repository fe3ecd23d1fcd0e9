#ifndef OBJECTSTORE_KUBE_TIME_H_
#define OBJECTSTORE_KUBE_TIME_H_

// The timestamps of API objects: RFC 3339 text on the wire, whole seconds in
// UTC when written back, as API servers do.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kube {

/// A point in time with nanoseconds, UTC. The default value is the zero
/// time (0001-01-01T00:00:00Z), which encoders leave out.
class Time {
 public:
  Time() = default;
  static Time FromUnix(int64_t seconds, int32_t nanos = 0);
  /// RFC 3339 with optional fraction and a "Z" or "+hh:mm" offset.
  static base::Result<Time> Parse(std::string_view text);

  bool IsZero() const { return unix_seconds_ == kZeroUnix && nanos_ == 0; }
  int64_t unix_seconds() const { return unix_seconds_; }
  int32_t nanos() const { return nanos_; }
  /// RFC 3339 in UTC with whole seconds: "2024-01-02T03:04:05Z".
  std::string String() const;

  friend auto operator<=>(const Time&, const Time&) = default;

 private:
  static constexpr int64_t kZeroUnix = -62135596800;  // 0001-01-01T00:00:00Z
  int64_t unix_seconds_ = kZeroUnix;
  int32_t nanos_ = 0;
};

}  // namespace kube

#endif  // OBJECTSTORE_KUBE_TIME_H_
