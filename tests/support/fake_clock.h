// A clock for tests of waits: time stands still until a sleep or Advance()
// moves it, and every sleep is recorded, so a test states exactly how long
// the code waited without waiting itself.
#ifndef OBJECTSTORE_TESTS_SUPPORT_FAKE_CLOCK_H_
#define OBJECTSTORE_TESTS_SUPPORT_FAKE_CLOCK_H_

#include <chrono>
#include <mutex>
#include <vector>

#include "base/clock.h"

namespace testsupport {

class FakeClock final : public base::Clock {
 public:
  TimePoint Now() const override {
    std::lock_guard<std::mutex> lock(mu_);
    return now_;
  }
  void Sleep(Duration d) const override {
    std::lock_guard<std::mutex> lock(mu_);
    sleeps_.push_back(d);
    if (d > Duration::zero()) now_ += d;
  }
  void Advance(Duration d) {
    std::lock_guard<std::mutex> lock(mu_);
    now_ += d;
  }
  /// Every sleep asked for, in order.
  std::vector<Duration> sleeps() const {
    std::lock_guard<std::mutex> lock(mu_);
    return sleeps_;
  }

 private:
  mutable std::mutex mu_;
  mutable TimePoint now_{std::chrono::hours(1)};
  mutable std::vector<Duration> sleeps_;
};

}  // namespace testsupport

#endif  // OBJECTSTORE_TESTS_SUPPORT_FAKE_CLOCK_H_
