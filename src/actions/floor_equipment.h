// What lies on a room's floor and what a visitor wears: picking up (捡起, 拾起, JQ) and
// wearing or taking off equipment (装备, ZB).
//
// Worn equipment counts only while its owner still carries it: KeepEquipmentCarried is the
// one rule, applied where the list changes (wearing, giving away) and where it counts (an
// attack), so that goods sold or given away stop counting.
#pragma once

#include <string>
#include <string_view>

#include "chat/commands.h"

namespace jade {

class Game;
class Room;
struct Visitor;

// kind: a resource word, or anything else for the goods whose ID is goods_id.
Outcome PickUpFromFloor(Room& room, Game& game, int picker_slot, const std::string& kind, const std::string& goods_id);
// Puts the carried equipment on, or takes it off when it is worn.
Outcome ToggleEquipment(Room& room, Game& game, int wearer_slot, int goods_id);

// Stops wearing whatever is no longer in the carried goods list and counts the rest again.
void KeepEquipmentCarried(Game& game, Visitor& wearer, std::string_view carried);

// The rules the command rows check first.
extern const RefusalRules kPickUpRules;

Outcome PickUpCommand(const CommandLine& line);  // 捡起, 拾起, JQ
Outcome EquipCommand(const CommandLine& line);   // 装备, ZB

}  // namespace jade
