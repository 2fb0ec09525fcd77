// Prop cards (道具): a carried card is spent, then a roll decides; each card is a row of a
// table with its effect.
#pragma once

#include <cstdint>
#include <string>

#include "chat/commands.h"

namespace jade {

class Game;
class Room;

// With its own error guard; a refusal or an error is for the actor alone.
Outcome UsePropCard(Room& room, Game& game, int actor_slot, int target_slot, int goods_id);

// The rules the command row checks first.
extern const RefusalRules kPropCardRules;

Outcome PropCardCommand(const CommandLine& line);

}  // namespace jade
