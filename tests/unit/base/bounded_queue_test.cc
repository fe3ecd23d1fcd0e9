// The queue between two threads: every item once and in order, the
// producer never more than the bound ahead of the consumer, a closed queue
// drained, a stopped one refusing more.
#include "base/bounded_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace base {
namespace {

TEST(BoundedQueueTest, HandsOverEveryItemInOrderWithinTheBound) {
  for (size_t capacity : {size_t{1}, size_t{2}, size_t{7}}) {
    SCOPED_TRACE(capacity);
    BoundedQueue<std::string> queue(capacity);
    constexpr int kItems = 2000;
    std::atomic<int> pushed{0};
    std::thread producer([&] {
      for (int i = 0; i < kItems; ++i) {
        std::string item = std::to_string(i);
        ASSERT_TRUE(queue.Push(item));
        pushed.fetch_add(1);
      }
      queue.Close();
    });
    int popped = 0;
    int ahead = 0;
    while (std::optional<std::string> item = queue.Pop()) {
      ASSERT_EQ(*item, std::to_string(popped));
      ++popped;
      ahead = std::max(ahead, pushed.load() - popped);
      if (popped % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    producer.join();
    EXPECT_EQ(popped, kItems);
    EXPECT_LE(ahead, static_cast<int>(capacity));
  }
}

TEST(BoundedQueueTest, AStoppedQueueRefusesAndAClosedOneIsDrained) {
  BoundedQueue<std::string> closed(4);
  for (std::string item : {"a", "b"}) ASSERT_TRUE(closed.Push(item));
  closed.Close();
  EXPECT_EQ(closed.Pop(), "a");
  EXPECT_EQ(closed.TryPop(), "b");
  EXPECT_EQ(closed.Pop(), std::nullopt);

  // A producer waiting for room is let go by the stop, its item kept.
  BoundedQueue<std::string> stopped(1);
  std::string first = "first";
  ASSERT_TRUE(stopped.Push(first));
  std::string second = "second";
  std::atomic<bool> refused{false};
  std::thread producer([&] { refused = !stopped.Push(second); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stopped.Stop();
  producer.join();
  EXPECT_TRUE(refused);
  EXPECT_EQ(second, "second");
  EXPECT_EQ(stopped.Pop(), std::nullopt);
  EXPECT_EQ(stopped.TryPop(), std::nullopt);
}

}  // namespace
}  // namespace base
