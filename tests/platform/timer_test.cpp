/*
 * Runs timers on a real loop and counts their ticks. The handlers run on the test's thread, either
 * inside the loop or directly through Fire, so plain counters are enough. A tick that throws goes
 * to the loop's failure report if one is set, and otherwise to the caller.
 */
#include "platform/timer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace jade {
namespace {

TEST(Timer, TicksUntilStoppedAndTakesNewIntervalsFromItsOwnTick) {
  EventLoop loop;
  int ticks = 0;
  // The handler needs its own timer, which does not exist yet when the lambda is made. The pointer
  // is set before Start, so no tick finds it null.
  Timer* self = nullptr;
  Timer timer(loop, 1, [&] {
    ++ticks;
    if (ticks == 2) self->SetInterval(2);
    if (ticks == 4) {
      self->Stop();
      loop.Stop();
    }
  });
  self = &timer;
  timer.Start();
  loop.Context().run_for(std::chrono::seconds(5));
  EXPECT_EQ(ticks, 4);
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 2);
}

TEST(Timer, IntervalZeroNeverTicksAndStopBeforeExpiryCancels) {
  EventLoop loop;
  int ticks = 0;
  Timer zero(loop, 0, [&] { ++ticks; });
  Timer stopped(loop, 1, [&] { ++ticks; });
  zero.Start();
  stopped.Start();
  stopped.Stop();
  loop.Context().run_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ticks, 0);
  stopped.Fire();  // a tick run by hand still runs the handler
  EXPECT_EQ(ticks, 1);
}

TEST(Timer, ATickThatThrowsIsReportedAndTheTimerAndTheLoopGoOn) {
  EventLoop loop;
  std::vector<std::string> reports;
  loop.SetFailureReport([&](const std::string& error) { reports.push_back(error); });
  int ticks = 0;
  Timer timer(loop, 1, [&] {
    // Ticks 1 and 2 throw and the third stops the loop, so Run returns only if the timer is armed
    // again after a failure.
    if (++ticks < 3) throw std::runtime_error("tick " + std::to_string(ticks));
    loop.Stop();
  });
  timer.Start();
  // Posted work is ready at once while the first tick has to wait out its interval, so "posted" is
  // reported first.
  loop.Post([] { throw std::runtime_error("posted"); });
  loop.Run();
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(reports, (std::vector<std::string>{"posted", "tick 1", "tick 2"}));
}

TEST(Timer, WithoutAReportAFailingTickIsThrownOn) {
  EventLoop loop;
  Timer timer(loop, 1, [] { throw std::runtime_error("tick"); });
  EXPECT_THROW(timer.Fire(), std::runtime_error);
}

}  // namespace
}  // namespace jade
