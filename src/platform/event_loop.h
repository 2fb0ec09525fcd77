// The one event loop of the process. Every socket, timer and signal of the server is an
// Asio object on it, and every handler runs to its end before the next one starts, so
// game state needs no locks.
#pragma once

#include <asio/io_context.hpp>
#include <exception>
#include <functional>
#include <string>

namespace jade {

class EventLoop {
 public:
  EventLoop() = default;
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  asio::io_context& Context() { return context_; }
  // Runs fn on the loop after the handlers already queued.
  void Post(std::function<void()> fn);
  // Runs until stopped. A handler that throws is reported and the loop goes on with the
  // next one: one failing tick must not take every room down with it.
  void Run();
  void SetFailureReport(std::function<void(const std::string&)> report) { report_ = std::move(report); }
  // Tells the failure of a handler; without a report set it is thrown on (tests see it).
  void ReportFailure(const std::exception& e);
  // Runs ready handlers without waiting; for tests that drive the loop by hand.
  size_t Poll();
  void Stop();
  bool Stopped() const { return context_.stopped(); }

 private:
  asio::io_context context_{1};
  std::function<void(const std::string&)> report_;
};

}  // namespace jade
