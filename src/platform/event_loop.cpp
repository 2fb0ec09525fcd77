#include "platform/event_loop.h"

#include <asio/post.hpp>

namespace jade {

void EventLoop::Post(std::function<void()> fn) { asio::post(context_, std::move(fn)); }

void EventLoop::Run() {
  auto guard = asio::make_work_guard(context_);
  context_.run();
}

size_t EventLoop::Poll() {
  if (context_.stopped()) context_.restart();
  return context_.poll();
}

void EventLoop::Stop() { context_.stop(); }

}  // namespace jade
