#ifndef OBJECTSTORE_KUBE_REST_RATE_LIMITER_H_
#define OBJECTSTORE_KUBE_REST_RATE_LIMITER_H_

#include <chrono>
#include <mutex>

namespace kube {

/// Token bucket on the real (steady) clock: starts full with `burst` tokens
/// and refills at `qps` tokens per second. Safe to share between threads.
class TokenBucket {
 public:
  TokenBucket(double qps, int burst);
  /// Takes one token, first sleeping until one is due. Callers queue up:
  /// each reserves the next token, so waits are fair.
  void Wait();
  /// Takes one token only when one is available now.
  bool TryAccept();
  double qps() const { return qps_; }
  int burst() const { return burst_; }

 private:
  using Clock = std::chrono::steady_clock;
  void Refill(Clock::time_point now);

  const double qps_;
  const int burst_;
  std::mutex mu_;
  double tokens_;
  Clock::time_point last_;
};

}  // namespace kube

#endif  // OBJECTSTORE_KUBE_REST_RATE_LIMITER_H_
