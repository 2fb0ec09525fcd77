// Detention: an officer's word (逮捕, 刑拘, 拘留, 禁闭) locks a visitor's character away and
// frees his slot.
#pragma once

#include <string>

#include "game/outcome.h"

namespace jade {

class Game;
class Room;

// Applies 逮捕, 刑拘, 拘留 or 禁闭 (any other word: 刑拘) and frees the target's slot; the
// line, already said to the target, for the caller to say to the room.
Outcome DetainVisitor(Room& room, Game& game, int officer_slot, int target_slot, const std::string& kind,
                      const std::string& reason);

}  // namespace jade
