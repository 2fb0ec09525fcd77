// The figures of a site on several processes. Each process writes a row of jade_room for
// every room it serves (its holder and visitors) and one of jade_process_stats for itself
// (logins since its start, visitors online), on a short tick and at once when a count has
// changed; it counts its own rooms and logins from memory and adds the other processes'
// rows. A row not renewed for kStaleSeconds is of a process that died and counts no more;
// a clean stop deletes the process's rows. With SQLite the one process serves every room:
// nothing is written (a disk sync every few seconds for nobody) or read back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/statement_stats.h"

namespace jade {

class Database;
class Game;

// Rows older than this (three lease periods) are dropped from the sums.
inline constexpr int kStaleSeconds = 45;

// One room as the site sees it.
struct RoomFigure {
  int number = 0;
  std::string holder;  // the process that serves it; "" when none does now
  int visitors = 0;
};

// Every room of the site in order, with its process and visitors: this process's rooms from
// memory, the others' from their fresh rows.
std::vector<RoomFigure> ReadRoomFigures(Game& game);
// What a process has counted since its start, for the operators' dashboard: the lines its
// rooms pushed (one for each stream), its failed statements, the answers of its game ports.
struct ProcessCounts {
  uint64_t lines_pushed = 0;
  uint64_t db_failures = 0;
  StatementStats pages;  // every kind of answer together
};
ProcessCounts OwnCounts(Game& game);
// Every live process's counts by holder: this one's from memory, the others' from their rows
// (as fresh as their last full write, a few seconds).
std::map<std::string, ProcessCounts> SiteCounts(Game& game);

// The visitors and the logins of the whole site.
int32_t SiteVisitors(Game& game);
int32_t SiteLogins(Game& game);
// Writes this process's rows: all of them when every is set (the tick every few seconds),
// else only what changed since the last write.
void WriteSiteFigures(Game& game, bool every);
// Deletes this process's rows (a clean stop).
void ClearSiteFigures(Game& game);

}  // namespace jade
