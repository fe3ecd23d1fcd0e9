/*
 * Backs the clock interface with std::chrono::steady_clock and a real thread sleep; callers share
 * one instance, built on the first call of RealClock.
 */
#include "base/clock.h"

#include <thread>

namespace base {
namespace {

class SteadyClock final : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
  void Sleep(Duration d) const override {
    if (d > Duration::zero()) std::this_thread::sleep_for(d);
  }
};

}  // namespace

const std::shared_ptr<const Clock>& RealClock() {
  static const std::shared_ptr<const Clock> clock = std::make_shared<SteadyClock>();
  return clock;
}

}  // namespace base
