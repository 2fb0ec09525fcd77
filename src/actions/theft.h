// Stealing silver (偷钱) and catching recent thieves (捉贼): the thieves who stole lately are
// remembered site-wide (ThiefList, site_lists.h: the last five 小偷 who stole successfully,
// on every process), and a constable who catches one takes the thief's silver.
#pragma once

#include <cstdint>

#include "chat/commands.h"
#include "db/site_lists.h"

namespace jade {

class Game;
class Room;

// The thief's level term, at most 20; no term when TouQianDJC is not positive.
int64_t StealLevelTerm(int64_t thief_level, int64_t victim_level, int touqian_djc);
// The percentage a thief tries for, within 30..99.
int StealPercentage(int asked);

// Each with its own error guard; a refusal or an error is for the actor alone.
Outcome StealSilver(Room& room, Game& game, int thief_slot, int victim_slot, int percentage);
// caught: the suspect was a recent thief and is taken to jail.
Outcome CatchThief(Game& game, int catcher_id, int suspect_id, bool& caught);

// The rules the command rows check first.
extern const RefusalRules kStealRules, kCatchRules;

Outcome StealCommand(const CommandLine& line);
Outcome CatchThiefCommand(const CommandLine& line);

}  // namespace jade
