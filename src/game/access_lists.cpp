#include "game/access_lists.h"

#include <algorithm>

#include "db/leases.h"
#include "game/game.h"

namespace jade {

namespace {

// Recent registrations forget one address per housekeeping tick of the site: on PostgreSQL
// the process that takes this lease (for a little less than the tick, so that a process on
// its own takes every turn) forgets for all.
constexpr const char* kForgetTurnLease = "recent registrations";
constexpr int kForgetTurnSeconds = 590;

void ReloadBans(Game& game) {
  std::array<BannedAddress, BanTable::kSlots> banned{};
  for (auto& e : BanTable(game.Db()).Entries()) {
    if (e.slot >= 0 && e.slot < BanTable::kSlots) banned[static_cast<size_t>(e.slot)] = {e.address, e.banned_by};
  }
  game.access.banned = std::move(banned);
}

void ReloadNetBars(Game& game) { game.access.net_bars = NetBarList(game.Db()).Addresses(); }

void ReloadShutOuts(Game& game) { game.session_guard.Reload(game.Db(), game.GetClock().NowSeconds()); }

struct ListReload {
  const char* event;
  void (*reload)(Game&);
};
const ListReload kListReloads[] = {
    {kBansChangedEvent, ReloadBans},
    {kNetBarsChangedEvent, ReloadNetBars},
    {kSessionShutOutEvent, ReloadShutOuts},
};

bool TakeForgetTurn(Game& game) {
  if (!game.SharesDatabase()) return true;
  return Leases(game.Db()).Take(kForgetTurnLease, game.served.holder, kForgetTurnSeconds).has_value();
}

}  // namespace

bool AccessLists::IsBanned(const std::string& address) const {
  return std::any_of(banned.begin(), banned.end(),
                     [&](const BannedAddress& b) { return !b.address.empty() && b.address == address; });
}

bool AccessLists::IsNetBar(const std::string& address) const {
  return std::find(net_bars.begin(), net_bars.end(), address) != net_bars.end();
}

bool AccessLists::HasFreeBanEntry() const {
  return std::any_of(banned.begin(), banned.end(), [](const BannedAddress& b) { return b.address.empty(); });
}

bool AddBan(Game& game, const std::string& address, const std::string& banned_by) {
  Database& db = game.Db();
  bool added = false;
  {
    DbTransaction tx(db);
    added = BanTable(db).Add(address, banned_by);
    if (added) {
      game.Bus().Publish(db, kAccessTopic, kBansChangedEvent);
      tx.Commit();
    }
  }
  ReloadBans(game);  // also when full: the copy said there was room
  return added;
}

bool LiftBan(Game& game, const std::string& address) {
  Database& db = game.Db();
  DbTransaction tx(db);
  if (BanTable(db).Lift(address) == 0) return false;
  game.Bus().Publish(db, kAccessTopic, kBansChangedEvent);
  tx.Commit();
  ReloadBans(game);
  return true;
}

void MoveNetBar(Game& game, const std::string& before, const std::string& now) {
  Database& db = game.Db();
  DbTransaction tx(db);
  NetBarList(db).Move(before, now);
  game.Bus().Publish(db, kAccessTopic, kNetBarsChangedEvent);
  tx.Commit();
  ReloadNetBars(game);
}

void ReloadAccessLists(Game& game, std::string_view event) {
  try {
    for (const ListReload& r : kListReloads) {
      if (event.empty() || event == r.event) r.reload(game);
    }
  } catch (const std::exception& e) {
    game.LogFailure("access lists", "0", e.what());
  }
}

void ForgetOldAccessRecords(Game& game) {
  try {
    Database& db = game.Db();
    int64_t now = game.GetClock().NowSeconds();
    if (game.settings.Register && TakeForgetTurn(game)) RegistrationList(db).ForgetOldest();
    LoginThrottle(db).ForgetSpent(now);
    game.session_guard.ForgetSpent(db, now);
  } catch (const std::exception& e) {
    game.LogFailure("access lists", "0", e.what());
  }
}

void ClearSiteLists(Game& game) {
  try {
    Database& db = game.Db();
    DbTransaction tx(db);
    BanTable(db).Clear();
    NetBarList(db).Clear();
    RegistrationList(db).Clear();
    ThiefList(db).Clear();
    tx.Commit();
  } catch (const std::exception& e) {
    game.LogFailure("access lists", "0", e.what());
  }
}

}  // namespace jade
