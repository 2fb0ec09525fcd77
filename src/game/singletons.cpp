#include "game/singletons.h"

#include <algorithm>

#include "db/leases.h"
#include "game/game.h"

namespace jade {

namespace {

std::vector<Lease>::iterator Find(Game& g, std::string_view name) {
  auto& owned = g.served.singletons;
  return std::find_if(owned.begin(), owned.end(), [name](const Lease& l) { return l.name == name; });
}

void GiveUp(Game& g, std::vector<Lease>::iterator lease) {
  g.AddLogLine(" " + lease->name + " 的租约已归另一进程（" + std::to_string(lease->fence) + "），本进程不再管理。");
  g.served.singletons.erase(lease);
}

}  // namespace

bool OwnsSingleton(Game& g, std::string_view name) { return !g.SharesDatabase() || Find(g, name) != g.served.singletons.end(); }

bool StillOwnsSingleton(Game& g, std::string_view name) {
  if (!g.SharesDatabase()) return true;
  auto lease = Find(g, name);
  if (lease == g.served.singletons.end()) return false;
  if (Leases(g.Db()).StillHeld(*lease)) return true;
  GiveUp(g, lease);
  return false;
}

void TendSingletonLeases(Game& g) {
  if (!g.SharesDatabase()) return;
  for (const char* name : kSingletonLeases) {
    if (name == std::string_view(kQuizLease) && !g.served.admin) continue;  // posed by the operators' service
    try {
      Leases leases(g.Db());
      auto held = Find(g, name);
      if (held != g.served.singletons.end()) {
        if (!leases.Renew(*held, g.LeaseSeconds())) GiveUp(g, held);
      } else if (auto taken = leases.Take(name, g.served.holder, g.LeaseSeconds())) {
        g.served.singletons.push_back(*taken);
        g.AddLogLine(" 本进程取得" + std::string(name) + "的租约（" + std::to_string(taken->fence) + "）。");
      }
    } catch (const std::exception& e) {
      g.LogFailure("lease", "0", e.what());  // the database is away: what is owned runs on
    }
  }
}

}  // namespace jade
