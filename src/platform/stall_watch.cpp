/*
 * Measures how late each probe tick comes and keeps the worst lateness per second in a ring of 60
 * slots. Each slot also holds the second it stands for, so old entries are recognised without a
 * sweep.
 */
#include "platform/stall_watch.h"

#include <algorithm>

namespace jade {

namespace {

int64_t SecondOf(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

StallWatch::StallWatch(EventLoop& loop) : timer_(loop, kProbeMs, [this] { Probe(); }) { second_of_.fill(-1); }

void StallWatch::Start() {
  last_tick_ = std::chrono::steady_clock::now();
  timer_.Start();
}

void StallWatch::Probe() {
  auto now = std::chrono::steady_clock::now();
  // Ticks 180 ms apart mean 130 ms of lateness.
  auto late = std::chrono::duration_cast<std::chrono::microseconds>(now - last_tick_) -
              std::chrono::milliseconds(kProbeMs);
  last_tick_ = now;
  Record(now, late);
}

void StallWatch::Record(std::chrono::steady_clock::time_point at, std::chrono::microseconds late) {
  int64_t second = SecondOf(at);
  size_t i = static_cast<size_t>(second % 60);
  // Seconds 65 and 125 share slot 5; the first record of the newer one clears the older maximum.
  if (second_of_[i] != second) {
    second_of_[i] = second;
    longest_us_[i] = 0;
  }
  // An early tick gives a negative lateness, which leaves the slot as it was.
  longest_us_[i] = std::max<int64_t>(longest_us_[i], late.count());
}

double StallWatch::LongestInLastMinute(std::chrono::steady_clock::time_point now) const {
  int64_t second = SecondOf(now);
  int64_t longest = 0;
  for (size_t i = 0; i < longest_us_.size(); ++i) {
    // At second 130 the slots for 71 to 130 count; stale ones not yet reused are passed over.
    if (second_of_[i] > second - 60 && second_of_[i] <= second) longest = std::max(longest, longest_us_[i]);
  }
  return static_cast<double>(longest) / 1e6;
}

}  // namespace jade
