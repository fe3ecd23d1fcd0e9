#ifndef OBJECTSTORE_KUBE_REST_RATE_LIMITER_H_
#define OBJECTSTORE_KUBE_REST_RATE_LIMITER_H_

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "base/clock.h"

namespace kube {

/// Token bucket: starts full with `burst` tokens and refills at `qps` tokens
/// per second of `clock` (the steady clock by default). Safe to share
/// between threads.
class TokenBucket {
 public:
  TokenBucket(double qps, int burst, std::shared_ptr<const base::Clock> clock = base::RealClock());
  /// Takes one token, first sleeping until one is due. Callers queue up:
  /// each reserves the next token, so waits are fair.
  void Wait() { (void)Wait(std::nullopt); }
  /// As Wait, for a request that must be done by `deadline`: false, taking
  /// nothing and without sleeping, when the token would be due only after
  /// it.
  bool Wait(std::optional<base::Clock::TimePoint> deadline);
  /// Takes one token only when one is available now.
  bool TryAccept();
  double qps() const { return qps_; }
  int burst() const { return burst_; }

 private:
  void Refill(base::Clock::TimePoint now);

  const double qps_;
  const int burst_;
  const std::shared_ptr<const base::Clock> clock_;
  std::mutex mu_;
  double tokens_;
  base::Clock::TimePoint last_;
};

}  // namespace kube

#endif  // OBJECTSTORE_KUBE_REST_RATE_LIMITER_H_
