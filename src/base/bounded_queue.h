#ifndef OBJECTSTORE_BASE_BOUNDED_QUEUE_H_
#define OBJECTSTORE_BASE_BOUNDED_QUEUE_H_

// A queue between one producing and one consuming thread that holds at
// most a fixed number of items: the producer waits while it is full, so a
// fast producer never runs ahead of a slow consumer by more than the bound.
// Either side can end it: the producer closes it (the consumer then takes
// what is left), the consumer stops it (the producer's next push fails, and
// what is left is dropped).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace base {

template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  /// Queues `item` once there is room; false, with `item` left as it was,
  /// once the queue is stopped.
  bool Push(T& item) {
    std::unique_lock lock(mu_);
    if (items_.size() >= capacity_ && !stopped_) {
      // Once full, the producer waits until half is taken: one wake-up per
      // half a queue rather than one per item.
      producer_waits_ = true;
      changed_.wait(lock, [&] { return items_.size() <= capacity_ / 2 || stopped_; });
      producer_waits_ = false;
    }
    if (stopped_) return false;
    items_.push_back(std::move(item));
    if (consumer_waits_) changed_.notify_all();
    return true;
  }

  /// The oldest item, once there is one; nothing once the queue is closed
  /// and empty, or stopped.
  std::optional<T> Pop() {
    std::unique_lock lock(mu_);
    if (items_.empty() && !closed_ && !stopped_) {
      consumer_waits_ = true;
      changed_.wait(lock, [&] { return !items_.empty() || closed_ || stopped_; });
      consumer_waits_ = false;
    }
    return Take();
  }

  /// The oldest item when there is one now; never waits.
  std::optional<T> TryPop() {
    std::lock_guard lock(mu_);
    return Take();
  }

  /// No more items come: Pop hands out what is queued, then nothing.
  void Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    changed_.notify_all();
  }

  /// The consumer takes no more: Push fails from now on, Pop gives nothing.
  void Stop() {
    std::lock_guard lock(mu_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  // With the lock held.
  std::optional<T> Take() {
    if (stopped_ || items_.empty()) return std::nullopt;
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    if (producer_waits_ && items_.size() <= capacity_ / 2) changed_.notify_all();
    return item;
  }

  const size_t capacity_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<T> items_;
  bool closed_ = false;
  bool stopped_ = false;
  bool producer_waits_ = false;
  bool consumer_waits_ = false;
};

}  // namespace base

#endif  // OBJECTSTORE_BASE_BOUNDED_QUEUE_H_
