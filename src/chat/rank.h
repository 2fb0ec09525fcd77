// Who keeps order in a room, by sect: the site's PowerAdmin sect above the room's Admin
// sect above its Admin2 sect. An empty sect name is no sect, so a setting left empty makes
// nobody an officer. Every test of an officer's rank asks this one function.
#pragma once

#include <string_view>

namespace jade {

struct RoomSettings;
struct Settings;

enum class Rank { kPlayer, kSecondOfficer, kOfficer, kPowerAdmin };

Rank RankOf(std::string_view sect, const RoomSettings& room, const Settings& settings);

}  // namespace jade
