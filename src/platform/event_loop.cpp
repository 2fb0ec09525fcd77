/*
 * Runs queued handlers on one Asio context and catches what they throw, so that Run can resume.
 */
#include "platform/event_loop.h"

#include <asio/post.hpp>

namespace jade {

void EventLoop::Post(std::function<void()> fn) { asio::post(context_, std::move(fn)); }

void EventLoop::Run() {
  // Without the guard, run() would return as soon as no work was pending.
  auto guard = asio::make_work_guard(context_);
  for (;;) {
    try {
      context_.run();
      return;
    } catch (const std::exception& e) {
      ReportFailure(e);
    }
  }
}

void EventLoop::ReportFailure(const std::exception& e) {
  // A bare throw needs an exception being handled, so without a report this may only be called
  // from a catch block.
  if (!report_) throw;
  report_(e.what());
}

size_t EventLoop::Poll() {
  if (context_.stopped()) context_.restart();
  return context_.poll();
}

void EventLoop::Stop() { context_.stop(); }

}  // namespace jade
