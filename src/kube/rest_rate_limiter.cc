/*
 * Tokens are credited lazily, from the time passed since the last call and up to the burst. Wait
 * books its token under the lock, where the balance may go below zero. It sleeps after releasing
 * the lock, so other threads can book meanwhile.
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

void TokenBucket::Refill(base::Clock::TimePoint now) {
  double elapsed = std::chrono::duration<double>(now - last_).count();
  tokens_ = std::min<double>(burst_, tokens_ + elapsed * qps_);
  last_ = now;
}

bool TokenBucket::Wait(std::optional<base::Clock::TimePoint> deadline) {
  base::Clock::Duration wait{0};
  {
    std::lock_guard<std::mutex> lock(mu_);
    const base::Clock::TimePoint now = clock_->Now();
    Refill(now);
    // Below one token the debt is this caller's wait.
    if (tokens_ < 1 && qps_ > 0) {
      // At 5 tokens per second and a balance of 0, this caller waits 0.2 s and leaves -1; another
      // at the same instant waits 0.4 s.
      wait = std::chrono::duration_cast<base::Clock::Duration>(
          std::chrono::duration<double>((1 - tokens_) / qps_));
    }
    if (deadline && now + wait > *deadline) return false;
    tokens_ -= 1;
  }
  if (wait.count() > 0) clock_->Sleep(wait);
  return true;
}

bool TokenBucket::TryAccept() {
  std::lock_guard<std::mutex> lock(mu_);
  Refill(clock_->Now());
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

}  // namespace kube
