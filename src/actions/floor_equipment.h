// What lies on a room's floor and what a visitor wears: picking up (捡起, 拾起, JQ) and
// wearing or taking off equipment (装备, ZB).
//
// Worn equipment counts only while its owner still carries it: KeepEquipmentCarried is the
// one rule, applied where the list changes (wearing, giving away) and where it counts (an
// attack), so that goods sold or given away stop counting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "chat/commands.h"

namespace jade {

class Game;
class Room;

// What a visitor wears (a slot's state): the worn goods' id list and what they add up to.
struct WornEquipment {
  std::string list = "0";
  int32_t attack = 0;
  int32_t defence = 0;
};
WornEquipment& WornBy(Room& room, int slot);

// kind: a resource word, or anything else for the goods whose ID is goods_id.
Outcome PickUpFromFloor(Room& room, Game& game, int picker_slot, const std::string& kind, const std::string& goods_id);
// Puts the carried equipment on, or takes it off when it is worn.
Outcome ToggleEquipment(Room& room, Game& game, int wearer_slot, int goods_id);

// Stops wearing whatever is no longer in the carried goods list and counts the rest again.
void KeepEquipmentCarried(Room& room, Game& game, int wearer_slot, std::string_view carried);

// The rules the command rows check first.
extern const RefusalRules kPickUpRules;

Outcome PickUpCommand(const CommandLine& line);  // 捡起, 拾起, JQ
Outcome EquipCommand(const CommandLine& line);   // 装备, ZB

}  // namespace jade
