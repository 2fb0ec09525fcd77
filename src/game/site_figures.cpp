#include "game/site_figures.h"

#include <algorithm>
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

bool SplitSite(Game& game) { return game.HasDatabase() && game.Db().Dialect() == DbEngine::kPostgresql; }

bool ServesEveryRoom(Game& game) {
  return !SplitSite(game) || game.served.rooms.size() >= static_cast<size_t>(game.RoomCount());
}

std::string FreshSince(const Database& db) { return DbNowSeconds(db) + "-" + std::to_string(kStaleSeconds); }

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
  if (!SplitSite(game)) return total;
  Database& db = game.Db();
  auto others = db.Query("select coalesce(sum(Logins),0) from jade_process_stats where Holder<>? and Updated>" +
                             FreshSince(db),
                         {game.served.holder});
  if (!others.Eof()) total += static_cast<int32_t>(others.Int64(size_t{0}));
  return total;
}

void WriteSiteFigures(Game& game, bool every) {
  if (!SplitSite(game)) return;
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
  db.Execute("insert into jade_process_stats(Holder,Logins,Online,Updated) values(?,?,?," + now +
                 ") on conflict (Holder) do update set Logins=excluded.Logins,Online=excluded.Online,"
                 "Updated=excluded.Updated",
             {holder, game.stats.login_counter, online});
  written.logins = game.stats.login_counter;
  written.online = online;
}

void ClearSiteFigures(Game& game) {
  if (!SplitSite(game)) return;
  Database& db = game.Db();
  const std::string& holder = game.served.holder;
  db.Execute("delete from jade_room where Holder=?", {holder});
  db.Execute("delete from jade_process_stats where Holder=?", {holder});
  db.Execute("delete from jade_presence where Holder=?", {holder});
  game.ModuleState<WrittenFigures>() = {};
}

}  // namespace jade
