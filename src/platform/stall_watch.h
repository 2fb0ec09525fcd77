// How long the loop is kept from its work. A probe timer asks to tick every kProbeMs; any
// lateness beyond that is time the loop spent inside some handler (a stall). The longest
// stall of each of the last 60 seconds is kept, for the operators' metrics.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "platform/timer.h"

namespace jade {

class StallWatch {
 public:
  static constexpr int64_t kProbeMs = 50;
  explicit StallWatch(EventLoop& loop);
  void Start();
  // A tick that came this late (beyond its interval) at this moment; the probe's own.
  void Record(std::chrono::steady_clock::time_point at, std::chrono::microseconds late);
  // The longest stall in the minute up to now, in seconds.
  double LongestInLastMinute(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) const;

 private:
  void Probe();
  Timer timer_;
  std::chrono::steady_clock::time_point last_tick_;
  std::array<int64_t, 60> longest_us_{};  // by second of the steady clock, modulo 60
  std::array<int64_t, 60> second_of_{};   // the second each entry is for
};

}  // namespace jade
