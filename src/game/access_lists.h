// Who may come in, and from where: the banned addresses and the allied net bars logged in.
// Both are the site's (tables of site_lists.h, one for all its processes); since every
// connection asks, each process keeps a copy, read again when it changes them itself, when
// another process tells of a change (topic kAccessTopic of the site bus) and every minute
// (in case a word was lost with the listening connection).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/site_lists.h"

namespace jade {

class Game;

// The site bus's topic of these lists and of the session guard's shut-outs, and its events.
inline constexpr const char* kAccessTopic = "access";
inline constexpr const char* kBansChangedEvent = "bans";
inline constexpr const char* kNetBarsChangedEvent = "net bars";
inline constexpr const char* kSessionShutOutEvent = "session";

struct BannedAddress {
  std::string address;    // dotted text; empty = free entry
  std::string banned_by;  // who and when
};

// This process's copy of the lists.
struct AccessLists {
  std::vector<std::string> net_bars;  // addresses of allied net bars logged in
  std::array<BannedAddress, BanTable::kSlots> banned;
  bool IsBanned(const std::string& address) const;
  // On the allied net bars' list (more connections per address, membership in rooms).
  bool IsNetBar(const std::string& address) const;
  bool HasFreeBanEntry() const;
};

// The changes, on the game's database, each in one transaction with its word to the other
// processes; the copy follows. banned_by says who and when.
bool AddBan(Game& game, const std::string& address, const std::string& banned_by);  // false: no free entry
bool LiftBan(Game& game, const std::string& address);                               // false: not banned
void MoveNetBar(Game& game, const std::string& before, const std::string& now);

// The copies read again: the bans, the net bars and the session guard's shut-outs (all when
// event is empty, else the list the event names). A failing database leaves them as they were.
void ReloadAccessLists(Game& game, std::string_view event = {});
// At housekeeping: one address of the recent registrations is forgotten for the whole
// site, and the throttles' spent records go.
void ForgetOldAccessRecords(Game& game);
// A process that serves the whole site starts with empty lists, as the lists of one process
// always did; a site's other processes keep theirs.
void ClearSiteLists(Game& game);

}  // namespace jade
