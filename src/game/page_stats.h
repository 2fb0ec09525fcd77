// The answers of the game's ports counted and timed by kind, for the operators' metrics and
// dashboard: how many, and a histogram of the time from the complete request to the answer
// handed over (the statements' histogram, with its bounds). A room's push stream never ends
// and is not counted.
#pragma once

#include <array>
#include <cstdint>

#include "db/statement_stats.h"
#include "http/request.h"
#include "platform/clock.h"

namespace jade {

enum class PageKind {
  kPage,    // a page of the game port's tables
  kStatic,  // a file of WWWDir, on the game port or a room's
  kRoom,    // a room's request: entering, a line, its Info.xsl
};
inline constexpr std::array<const char*, 3> kPageKindNames = {"page", "static", "room"};

struct PageStats {
  std::array<StatementStats, kPageKindNames.size()> kinds;
  void Record(PageKind kind, double seconds) { kinds[static_cast<size_t>(kind)].Record(seconds, false); }
};

// The timing of one answer; Answered() records it (nothing without stats).
struct PageTiming {
  PageStats* stats = nullptr;
  const Clock* clock = nullptr;
  PageKind kind = PageKind::kPage;
  int64_t received_us = 0;
  void Answered() const {
    if (stats) stats->Record(kind, static_cast<double>(clock->NowMicros() - received_us) / 1e6);
  }
};

}  // namespace jade
