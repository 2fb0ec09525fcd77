// Threads for slow, pure work (password hashing) that must not stall the loop. The work
// touches no game state; its continuation runs back on the loop, where the caller re-reads
// whatever it checked before. The queue is bounded, and so is each key's (a client
// address's) share of it, so that one flood cannot delay everyone else's logins; a free
// thread takes the waiting job of the key served longest ago, so a newcomer waits for the
// jobs running and not for a flood's queue. Work of the deferrable lane (registrations)
// waits behind every prompt job (logins), never holds more than half of the queue and
// never runs on every thread, so that a flood of new accounts cannot keep a player out of
// his own: one thread is always there for a login.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/event_loop.h"

namespace jade {

// Threads for a setting: n >= 1 as it is, otherwise the CPUs the loop leaves free, at least
// two (one of them kept from deferrable work).
int WorkerThreadCount(int setting, unsigned cpus);

class Worker {
 public:
  struct Limits {
    size_t waiting = 64;  // jobs not yet started
    size_t per_key = 3;   // jobs of one key from acceptance until their continuation has run
  };

  // run_inline: the work runs at once on the caller's thread (tests); the continuation
  // still waits for the loop, as in production.
  Worker(EventLoop& loop, int threads, bool run_inline = false);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  enum class Lane { kPrompt, kDeferrable };

  // Called on the loop, like TryRun; applies to the jobs offered from then on.
  void SetLimits(Limits limits) { limits_ = limits; }

  // Queues work for key; then_on_loop runs on the loop once it is done. False, and
  // neither runs, when the queue, the key's share or the deferrable lane's half is full.
  bool TryRun(const std::string& key, std::function<void()> work, std::function<void()> then_on_loop,
              Lane lane = Lane::kPrompt);
  // Jobs accepted whose continuation has not run yet (on the loop).
  size_t Pending() const { return pending_; }

 private:
  struct Job {
    std::string key;
    std::function<void()> work;
    std::function<void()> then_on_loop;
    Lane lane = Lane::kPrompt;
  };
  void Main();
  bool Enqueue(Job job);
  bool CanTake() const;  // with mutex_ held
  Job TakeFairest();  // with mutex_ held
  void Release(const std::string& key);

  EventLoop& loop_;
  bool run_inline_;
  Limits limits_;
  std::unordered_map<std::string, size_t> per_key_;  // touched on the loop only
  size_t pending_ = 0;                                // the same
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  size_t deferrable_waiting_ = 0;  // of jobs_, under mutex_
  size_t deferrable_running_ = 0;  // the same
  struct Turns {
    uint64_t last_started = 0;  // 0: none started yet
    int unfinished = 0;         // waiting or running
  };
  std::unordered_map<std::string, Turns> turns_;  // keys with unfinished jobs, under mutex_
  uint64_t starts_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace jade
