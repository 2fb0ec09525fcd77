#include "chat/rank.h"

#include "chat/room_settings.h"
#include "game/settings.h"

namespace jade {

Rank RankOf(std::string_view sect, const RoomSettings& room, const Settings& settings) {
  if (sect.empty()) return Rank::kPlayer;
  if (sect == settings.PowerAdmin) return Rank::kPowerAdmin;
  if (sect == room.Admin) return Rank::kOfficer;
  if (sect == room.Admin2) return Rank::kSecondOfficer;
  return Rank::kPlayer;
}

}  // namespace jade
