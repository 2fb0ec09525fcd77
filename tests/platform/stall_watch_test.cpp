#include "platform/stall_watch.h"

#include <gtest/gtest.h>

namespace jade {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

TEST(StallWatch, GivesTheLongestStallOfTheLastMinuteAndForgetsOlderOnes) {
  EventLoop loop;
  StallWatch watch(loop);
  auto t0 = std::chrono::steady_clock::time_point(seconds(1000));
  EXPECT_EQ(watch.LongestInLastMinute(t0), 0);
  watch.Record(t0, microseconds(250'000));
  watch.Record(t0 + seconds(10), microseconds(40'000));
  watch.Record(t0 + seconds(10), microseconds(-3'000));  // early ticks are no stall
  EXPECT_DOUBLE_EQ(watch.LongestInLastMinute(t0 + seconds(30)), 0.25);
  EXPECT_DOUBLE_EQ(watch.LongestInLastMinute(t0 + seconds(65)), 0.04);  // the first is over a minute old
  // A second 60 s on takes the same entry: the old figure must not linger in it.
  watch.Record(t0 + seconds(60), microseconds(1'000));
  EXPECT_DOUBLE_EQ(watch.LongestInLastMinute(t0 + seconds(60)), 0.04);
  EXPECT_DOUBLE_EQ(watch.LongestInLastMinute(t0 + seconds(200)), 0);
}

}  // namespace
}  // namespace jade
