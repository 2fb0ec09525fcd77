#include "platform/timer.h"

namespace jade {

Timer::Timer(EventLoop& loop, int64_t interval_ms, std::function<void()> on_tick)
    : loop_(loop), timer_(loop.Context()), interval_ms_(interval_ms), on_tick_(std::move(on_tick)) {}

void Timer::Start() {
  if (enabled_) return;
  enabled_ = true;
  Arm();
}

void Timer::Stop() {
  enabled_ = false;
  ++generation_;
  timer_.cancel();
}

void Timer::SetInterval(int64_t interval_ms) {
  interval_ms_ = interval_ms;
  if (enabled_) Arm();
}

void Timer::Fire() {
  uint64_t before = generation_;
  try {
    on_tick_();
  } catch (const std::exception& e) {
    loop_.ReportFailure(e);
  }
  // Re-arm unless the handler stopped the timer or re-armed it itself.
  if (enabled_ && generation_ == before) Arm();
}

void Timer::Arm() {
  uint64_t generation = ++generation_;
  timer_.cancel();
  if (interval_ms_ <= 0) return;  // like a window timer: an interval of 0 never ticks
  timer_.expires_after(std::chrono::milliseconds(interval_ms_));
  timer_.async_wait([this, generation](const std::error_code& ec) {
    if (ec || generation != generation_ || !enabled_) return;
    Fire();
  });
}

}  // namespace jade
