// A periodic timer in milliseconds, like the game's timers: while enabled it ticks
// every interval; a tick may stop it or change its interval, which then counts from
// the moment of the change.
#pragma once

#include <asio/steady_timer.hpp>
#include <cstdint>
#include <functional>

#include "platform/event_loop.h"

namespace jade {

class Timer {
 public:
  Timer(EventLoop& loop, int64_t interval_ms, std::function<void()> on_tick);
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void Start();
  void Stop();
  bool Enabled() const { return enabled_; }
  // Sets the interval; an enabled timer starts counting it afresh.
  void SetInterval(int64_t interval_ms);
  int64_t Interval() const { return interval_ms_; }
  // Runs the tick handler now, as the loop would (tests, and services that share it). A
  // tick that throws is reported to the loop and the timer keeps ticking.
  void Fire();

 private:
  void Arm();

  EventLoop& loop_;
  asio::steady_timer timer_;
  int64_t interval_ms_;
  std::function<void()> on_tick_;
  bool enabled_ = false;
  uint64_t generation_ = 0;  // a wait armed before the last Arm/Stop is stale
};

}  // namespace jade
