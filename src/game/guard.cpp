#include "game/guard.h"

#include <string>

#include "game/game.h"

namespace jade {

void LogGuardedFailure(Game& game, const GuardSite& site, const std::exception& error) {
  game.LogFailure(site.what, std::to_string(site.character), error.what(), site.address);
}

}  // namespace jade
