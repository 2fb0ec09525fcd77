// The database's statements counted and timed, for the operators' metrics: how many, how
// many failed, and a histogram of their time with the bounds a metrics scraper expects.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace jade {

struct StatementStats {
  static constexpr std::array<double, 12> kBounds = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                     0.01,   0.025,   0.05,   0.1,   0.25,   1.0};
  std::array<uint64_t, kBounds.size()> within{};  // statements whose time was within each bound
  uint64_t count = 0;
  uint64_t failures = 0;
  double seconds = 0;

  void Record(double statement_seconds, bool failed) {
    ++count;
    if (failed) ++failures;
    seconds += statement_seconds;
    for (size_t i = 0; i < kBounds.size(); ++i) {
      if (statement_seconds <= kBounds[i]) ++within[i];
    }
  }
};

// Times one statement and records it when it goes out of scope: failed unless Succeeded().
class StatementTiming {
 public:
  explicit StatementTiming(StatementStats& stats) : stats_(stats), started_(std::chrono::steady_clock::now()) {}
  ~StatementTiming() {
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - started_;
    stats_.Record(took.count(), !succeeded_);
  }
  StatementTiming(const StatementTiming&) = delete;
  StatementTiming& operator=(const StatementTiming&) = delete;
  void Succeeded() { succeeded_ = true; }

 private:
  StatementStats& stats_;
  std::chrono::steady_clock::time_point started_;
  bool succeeded_ = false;
};

}  // namespace jade
