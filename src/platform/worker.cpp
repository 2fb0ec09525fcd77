#include "platform/worker.h"

namespace jade {

Worker::Worker(EventLoop& loop, bool run_inline) : loop_(loop), run_inline_(run_inline) {
  if (!run_inline_) thread_ = std::thread([this] { Main(); });
}

Worker::~Worker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Worker::Run(std::function<void()> work, std::function<void()> then_on_loop) {
  if (run_inline_) {
    work();
    loop_.Post(std::move(then_on_loop));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    jobs_.emplace_back(std::move(work), std::move(then_on_loop));
  }
  wake_.notify_one();
}

void Worker::Main() {
  while (true) {
    std::pair<std::function<void()>, std::function<void()>> job;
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
