#include "kube/rest_rate_limiter.h"

#include <algorithm>
#include <thread>

namespace kube {

TokenBucket::TokenBucket(double qps, int burst)
    : qps_(qps), burst_(burst), tokens_(burst), last_(Clock::now()) {}

void TokenBucket::Refill(Clock::time_point now) {
  double elapsed = std::chrono::duration<double>(now - last_).count();
  tokens_ = std::min<double>(burst_, tokens_ + elapsed * qps_);
  last_ = now;
}

void TokenBucket::Wait() {
  std::chrono::duration<double> wait{0};
  {
    std::lock_guard<std::mutex> lock(mu_);
    Refill(Clock::now());
    tokens_ -= 1;  // may go below zero: the debt is this caller's wait
    if (tokens_ < 0 && qps_ > 0) wait = std::chrono::duration<double>(-tokens_ / qps_);
  }
  if (wait.count() > 0) std::this_thread::sleep_for(wait);
}

bool TokenBucket::TryAccept() {
  std::lock_guard<std::mutex> lock(mu_);
  Refill(Clock::now());
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

}  // namespace kube
