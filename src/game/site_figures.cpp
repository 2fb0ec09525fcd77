#include "game/site_figures.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "db/database.h"
#include "game/game.h"

namespace jade {

namespace {

// What this process wrote last, so that a tick writes only what changed.
struct WrittenFigures {
  std::map<int, int> room_visitors;
  int32_t logins = -1;
  int32_t online = -1;
};


bool ServesEveryRoom(Game& game) {
  return !game.SharesDatabase() || game.served.rooms.size() >= static_cast<size_t>(game.RoomCount());
}

std::string FreshSince(const Database& db) { return DbNowSeconds(db) + "-" + std::to_string(kStaleSeconds); }

// The histogram of page times as a row keeps it: the counts within each bound, comma-separated.
std::string WithinText(const StatementStats& pages) {
  std::string text;
  for (uint64_t n : pages.within) text += (text.empty() ? "" : ",") + std::to_string(n);
  return text;
}

void ReadWithin(const std::string& text, StatementStats& pages) {
  size_t i = 0, at = 0;
  while (i < pages.within.size() && at <= text.size()) {
    size_t end = text.find(',', at);
    pages.within[i++] = std::strtoull(text.substr(at, end - at).c_str(), nullptr, 10);
    if (end == std::string::npos) break;
    at = end + 1;
  }
}

}  // namespace

std::vector<RoomFigure> ReadRoomFigures(Game& game) {
  std::vector<RoomFigure> figures;
  for (int k = 1; k <= game.RoomCount(); ++k) {
    bool ours = game.served.ServesRoom(k);
    figures.push_back({k, ours ? game.served.holder : "", ours ? game.RoomAt(k)->VisitorCount() : 0});
  }
  if (ServesEveryRoom(game)) return figures;
  Database& db = game.Db();
  auto rows = db.Query("select Number,Holder,Visitors from jade_room where Updated>" + FreshSince(db));
  for (; !rows.Eof(); rows.Next()) {
    int k = rows.Int(size_t{0});
    if (k < 1 || k > game.RoomCount() || game.served.ServesRoom(k)) continue;
    figures[static_cast<size_t>(k - 1)].holder = rows.Text(size_t{1});
    figures[static_cast<size_t>(k - 1)].visitors = rows.Int(size_t{2});
  }
  return figures;
}

int32_t SiteVisitors(Game& game) {
  int32_t total = 0;
  for (const RoomFigure& room : ReadRoomFigures(game)) total += room.visitors;
  return total;
}

int32_t SiteLogins(Game& game) {
  int32_t total = game.stats.login_counter;
  if (!game.SharesDatabase()) return total;
  Database& db = game.Db();
  auto others = db.Query("select coalesce(sum(Logins),0) from jade_process_stats where Holder<>? and Updated>" +
                             FreshSince(db),
                         {game.served.holder});
  if (!others.Eof()) total += static_cast<int32_t>(others.Int64(size_t{0}));
  return total;
}

ProcessCounts OwnCounts(Game& game) {
  ProcessCounts counts;
  for (int k = 1; k <= game.RoomCount(); ++k) counts.lines_pushed += game.RoomAt(k)->LinesPushed();
  if (game.HasDatabase()) counts.db_failures = game.Db().Stats().failures;
  for (const StatementStats& kind : game.page_stats.kinds) {
    counts.pages.count += kind.count;
    counts.pages.seconds += kind.seconds;
    for (size_t i = 0; i < kind.within.size(); ++i) counts.pages.within[i] += kind.within[i];
  }
  return counts;
}

std::map<std::string, ProcessCounts> SiteCounts(Game& game) {
  std::map<std::string, ProcessCounts> site{{game.served.holder, OwnCounts(game)}};
  if (!game.SharesDatabase()) return site;
  Database& db = game.Db();
  auto rows = db.Query("select Holder,LinesPushed,DbFailures,Pages,PageSeconds,PagesWithin from jade_process_stats"
                       " where Holder<>? and Updated>" + FreshSince(db),
                       {game.served.holder});
  for (; !rows.Eof(); rows.Next()) {
    ProcessCounts& counts = site[rows.Text(size_t{0})];
    counts.lines_pushed = static_cast<uint64_t>(rows.Int64(size_t{1}));
    counts.db_failures = static_cast<uint64_t>(rows.Int64(size_t{2}));
    counts.pages.count = static_cast<uint64_t>(rows.Int64(size_t{3}));
    counts.pages.seconds = rows.Double(size_t{4});
    ReadWithin(rows.Text(size_t{5}), counts.pages);
  }
  return site;
}

void WriteSiteFigures(Game& game, bool every) {
  if (!game.SharesDatabase()) return;
  Database& db = game.Db();
  WrittenFigures& written = game.ModuleState<WrittenFigures>();
  const std::string& holder = game.served.holder;
  std::string now = DbNowSeconds(db);
  int32_t online = 0;
  for (int k : game.served.rooms) {
    int visitors = game.RoomAt(k)->VisitorCount();
    online += visitors;
    auto last = written.room_visitors.find(k);
    if (!every && last != written.room_visitors.end() && last->second == visitors) continue;
    db.Execute("insert into jade_room(Number,Holder,Visitors,Updated) values(?,?,?," + now +
                   ") on conflict (Number) do update set Holder=excluded.Holder,Visitors=excluded.Visitors,"
                   "Updated=excluded.Updated",
               {k, holder, visitors});
    written.room_visitors[k] = visitors;
  }
  if (!every && written.logins == game.stats.login_counter && written.online == online) return;
  // The dashboard's counts go with the full writes only: a few seconds old is fresh enough.
  ProcessCounts counts = every ? OwnCounts(game) : ProcessCounts{};
  db.Execute("insert into jade_process_stats(Holder,Logins,Online,Updated,LinesPushed,DbFailures,Pages,PageSeconds,"
                 "PagesWithin) values(?,?,?," + now + ",?,?,?,?,?) on conflict (Holder) do update set "
                 "Logins=excluded.Logins,Online=excluded.Online,Updated=excluded.Updated" +
                 std::string(every ? ",LinesPushed=excluded.LinesPushed,DbFailures=excluded.DbFailures,"
                                     "Pages=excluded.Pages,PageSeconds=excluded.PageSeconds,"
                                     "PagesWithin=excluded.PagesWithin"
                                   : ""),
             {holder, game.stats.login_counter, online, static_cast<long long>(counts.lines_pushed),
              static_cast<long long>(counts.db_failures), static_cast<long long>(counts.pages.count),
              counts.pages.seconds, WithinText(counts.pages)});
  written.logins = game.stats.login_counter;
  written.online = online;
}

void ClearSiteFigures(Game& game) {
  if (!game.SharesDatabase()) return;
  Database& db = game.Db();
  const std::string& holder = game.served.holder;
  db.Execute("delete from jade_room where Holder=?", {holder});
  db.Execute("delete from jade_process_stats where Holder=?", {holder});
  db.Execute("delete from jade_presence where Holder=?", {holder});
  game.ModuleState<WrittenFigures>() = {};
}

}  // namespace jade
