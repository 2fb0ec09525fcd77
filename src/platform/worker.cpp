/*
 * Runs slow work on a few threads and hands each continuation back to the loop. TryRun, called on
 * the loop, counts the job against its key and passes it to Enqueue, which applies the queue
 * bounds and wakes a thread. Main takes jobs through CanTake and TakeFairest, runs them without
 * the lock and posts the continuation, whose first step is Release. So per_key_ and pending_ need
 * no lock, while jobs_, turns_ and the deferrable counts are touched under mutex_.
 */
#include "platform/worker.h"

#include <algorithm>

namespace jade {

int WorkerThreadCount(int setting, unsigned cpus) {
  if (setting >= 1) return setting;
  // One CPU is left to the loop: 8 give 7 threads, while 1, or a count of 0, still gives 2.
  return std::max(2, static_cast<int>(cpus) - 1);
}

Worker::Worker(EventLoop& loop, int threads, bool run_inline) : loop_(loop), run_inline_(run_inline) {
  if (run_inline_) return;
  for (int i = 0; i < std::max(threads, 1); ++i) threads_.emplace_back([this] { Main(); });
}

Worker::~Worker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

bool Worker::TryRun(const std::string& key, std::function<void()> work, std::function<void()> then_on_loop,
                    Lane lane) {
  size_t& share = per_key_[key];
  bool accepted = share < limits_.per_key && Enqueue({key, std::move(work),
                                                      [this, key, then = std::move(then_on_loop)] {
                                                        Release(key);
                                                        then();
                                                      },
                                                      lane});
  // Counting after Enqueue is early enough: Release runs on the loop, so not before this call has
  // returned.
  if (accepted) {
    ++share;
    ++pending_;
  } else if (share == 0) {
    per_key_.erase(key);
  }
  return accepted;
}

bool Worker::Enqueue(Job job) {
  if (run_inline_) {
    job.work();
    loop_.Post(std::move(job.then_on_loop));
    return true;
  }
  {
    std::lock_guard lock(mutex_);
    if (jobs_.size() >= limits_.waiting) return false;
    if (job.lane == Lane::kDeferrable) {
      // Of 64 places 32 may be deferrable; the maximum with 1 keeps the lane usable when the bound
      // is 1.
      if (deferrable_waiting_ >= std::max<size_t>(limits_.waiting / 2, 1)) return false;
      ++deferrable_waiting_;
    }
    ++turns_[job.key].unfinished;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void Worker::Release(const std::string& key) {
  --pending_;
  auto it = per_key_.find(key);
  if (it != per_key_.end() && --it->second == 0) per_key_.erase(it);
}

void Worker::Main() {
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || CanTake(); });
      if (stopping_) return;
      job = TakeFairest();
      if (job.lane == Lane::kDeferrable) ++deferrable_running_;
    }
    job.work();
    {
      std::lock_guard lock(mutex_);
      auto turns = turns_.find(job.key);
      // A key with nothing unfinished is forgotten, so its next job counts as never served.
      if (--turns->second.unfinished == 0) turns_.erase(turns);
      if (job.lane == Lane::kDeferrable) --deferrable_running_;
    }
    if (job.lane == Lane::kDeferrable) wake_.notify_one();  // a thread may wait for that place
    loop_.Post(std::move(job.then_on_loop));  // asio::post is safe from any thread
  }
}

bool Worker::CanTake() const {
  if (jobs_.size() > deferrable_waiting_) return true;  // a prompt job waits
  // Of 4 threads 3 may run deferrable work; a single thread gets 1, or the lane would never move.
  size_t deferrable_threads = std::max<size_t>(threads_.size(), 2) - 1;
  return deferrable_waiting_ > 0 && deferrable_running_ < deferrable_threads;
}

Worker::Job Worker::TakeFairest() {
  // Prompt jobs first; within a lane, the key served longest ago.
  Lane lane = deferrable_waiting_ < jobs_.size() ? Lane::kPrompt : Lane::kDeferrable;
  auto fairest = jobs_.end();
  uint64_t fairest_start = 0;
  for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
    if (it->lane != lane) continue;
    uint64_t start = turns_.at(it->key).last_started;
    // The strict comparison keeps jobs of one key in queue order.
    if (fairest == jobs_.end() || start < fairest_start) {
      fairest = it;
      fairest_start = start;
      if (start == 0) break;  // never served: nobody comes before it
    }
  }
  turns_.at(fairest->key).last_started = ++starts_;
  if (fairest->lane == Lane::kDeferrable) --deferrable_waiting_;
  Job job = std::move(*fairest);
  jobs_.erase(fairest);
  return job;
}

}  // namespace jade
