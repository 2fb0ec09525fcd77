// One thread for slow, pure work (password hashing) that must not stall the loop. The
// work touches no game state; its continuation runs back on the loop, where the caller
// re-reads whatever it checked before.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/event_loop.h"

namespace jade {

class Worker {
 public:
  // run_inline: the work runs at once on the caller's thread (tests); the continuation
  // still waits for the loop, as in production.
  Worker(EventLoop& loop, bool run_inline = false);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Run(std::function<void()> work, std::function<void()> then_on_loop);

 private:
  void Main();

  EventLoop& loop_;
  bool run_inline_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace jade
