#include "platform/worker.h"

#include <algorithm>

namespace jade {

int WorkerThreadCount(int setting, unsigned cpus) {
  if (setting >= 1) return setting;
  return std::max(1, static_cast<int>(cpus) - 1);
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

bool Worker::TryRun(const std::string& key, std::function<void()> work, std::function<void()> then_on_loop) {
  size_t& share = per_key_[key];
  bool accepted = share < limits_.per_key && Enqueue({std::move(work), [this, key, then = std::move(then_on_loop)] {
                    Release(key);
                    then();
                  }});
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
    job.first();
    loop_.Post(std::move(job.second));
    return true;
  }
  {
    std::lock_guard lock(mutex_);
    if (jobs_.size() >= limits_.waiting) return false;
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
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job.first();
    loop_.Post(std::move(job.second));  // asio::post is safe from any thread
  }
}

}  // namespace jade
