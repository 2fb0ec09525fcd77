// The operators' dashboard (Dashboard.xsl): the site sampled once a minute into a ring of
// the last 24 hours, drawn as one plot each: players online, lines pushed a minute, pages a
// second and their p99 time, database failures a minute. On a site of several processes the
// counts are every live process's together (site_figures.h); /metrics has this process's.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "admin/admin_pages.h"
#include "db/statement_stats.h"
#include "game/site_figures.h"
#include "platform/timer.h"

namespace jade {

class Game;

struct DashboardSample {
  int64_t at_seconds = 0;  // the end of its minute (the game's clock)
  int32_t players_online = 0;
  uint64_t lines_pushed = 0;    // in the minute, one for each stream a line went to
  double pages_per_second = 0;  // answers of the game's ports, averaged over the minute
  double page_p99_seconds = 0;  // the bound that 99 of 100 of the minute's answers kept; 0 with none
  uint64_t db_failures = 0;     // statements that failed in the minute
};

// Counters since the processes' starts, from which a sample takes its minute's part.
struct DashboardTotals {
  int64_t at_us = 0;
  uint64_t lines_pushed = 0;
  uint64_t db_failures = 0;
  StatementStats pages;  // every kind of answer together
};
DashboardSample SampleBetween(const DashboardTotals& before, const DashboardTotals& now, int32_t players_online);

// The last kSamples samples.
class DashboardRing {
 public:
  static constexpr size_t kSamples = 1440;  // 24 hours of minutes
  void Add(const DashboardSample& sample);
  size_t Size() const { return samples_.size(); }
  const DashboardSample& At(size_t i) const;  // 0 the oldest kept

 private:
  std::vector<DashboardSample> samples_;
  size_t oldest_ = 0;  // once full, where the next sample goes
};

// What the game keeps for the dashboard (Game::ModuleState): the ring, and the counts of each
// process the next sample counts from (a process that came or went since counts from its next
// minute on, not with its whole past at once).
struct DashboardState {
  DashboardRing ring;
  std::optional<int64_t> last_at_us;
  std::map<std::string, ProcessCounts> last;
};

// One minute's sample into the ring; the first call only reads the totals to count from.
void TakeDashboardSample(Game& game);

// Samples every minute on the game's loop while the administration service runs.
class DashboardSampler {
 public:
  explicit DashboardSampler(Game& game);
  void Start();

 private:
  Game& game_;
  Timer timer_;
};

// Dashboard.xsl: an SVG plot for each figure of the ring, with its latest value.
PageAnswer DashboardPage(AdminCall& call);

}  // namespace jade
