#ifndef OBJECTSTORE_BASE_CLOCK_H_
#define OBJECTSTORE_BASE_CLOCK_H_

// The time source and sleeper of code that waits (the request rate limiter,
// retry pauses). The program uses the steady clock; tests hand in a clock
// whose sleeps advance its own time at once, so waits are checked exactly
// and without real delay.

#include <chrono>
#include <memory>

namespace base {

class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
  /// Blocks the calling thread for `d` (returns at once when d <= 0).
  virtual void Sleep(Duration d) const = 0;
};

/// The steady clock and real sleeps; shared, never null.
const std::shared_ptr<const Clock>& RealClock();

}  // namespace base

#endif  // OBJECTSTORE_BASE_CLOCK_H_
