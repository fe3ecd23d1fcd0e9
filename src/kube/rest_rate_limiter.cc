/*
 * Paces callers by arithmetic on a token count: no timer runs, and each Wait or TryAccept first
 * credits the time since the last call, under the mutex.
 */
#include "kube/rest_rate_limiter.h"

#include <algorithm>
#include <utility>

namespace kube {

TokenBucket::TokenBucket(double qps, int burst, std::shared_ptr<const base::Clock> clock)
    : qps_(qps),
      burst_(burst),
      clock_(clock ? std::move(clock) : std::shared_ptr<const base::Clock>(base::RealClock())),
      tokens_(burst),
      last_(clock_->Now()) {}

// The caller must hold mu_. Capping at burst_ keeps a long idle spell from saving up more.
void TokenBucket::Refill(base::Clock::TimePoint now) {
  double elapsed = std::chrono::duration<double>(now - last_).count();
  tokens_ = std::min<double>(burst_, tokens_ + elapsed * qps_);
  last_ = now;
}

void TokenBucket::Wait() {
  std::chrono::duration<double> wait{0};
  {
    std::lock_guard<std::mutex> lock(mu_);
    Refill(clock_->Now());
    tokens_ -= 1;  // may go below zero: the debt is this caller's wait
    // At 5 qps and an empty bucket, the first caller reaches -1 and waits 0.2 s, the next -2 and
    // 0.4 s.
    if (tokens_ < 0 && qps_ > 0) wait = std::chrono::duration<double>(-tokens_ / qps_);
  }
  // Sleeps after the lock is released, so others can reserve meanwhile.
  if (wait.count() > 0) clock_->Sleep(std::chrono::duration_cast<base::Clock::Duration>(wait));
}

bool TokenBucket::TryAccept() {
  std::lock_guard<std::mutex> lock(mu_);
  Refill(clock_->Now());
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

}  // namespace kube
