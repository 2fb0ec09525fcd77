// The peaceful ways of a room: hunting the room's beast (狩猎, 打猎), fishing (钓鱼 casts,
// 收竿 pulls in what the fish-bite timer hooked), picking up what lies on the floor (捡起,
// 拾起, JQ), eating carried food (吃, EAT) and wearing equipment (装备, ZB). Each operation's
// statement runs before its outcome is said, a failed one says only its error text to the
// actor, and arithmetic runs in 64 bits with results that must fit the 32-bit columns.
//
// Worn equipment counts only while its owner still carries it: KeepEquipmentCarried is the
// one rule, applied where the list changes (wearing, giving away) and where it counts (an
// attack), so that goods sold or given away stop counting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "actions/social.h"
#include "chat/commands.h"

namespace jade {

class Game;
class Room;
struct Visitor;

inline constexpr int64_t kLeastHuntingForce = 100;

// The damage a hunter does: his cultivation (at most max_level) plus the force, less the
// beast's defence, plus the skill of a hunter by profession; never below 0.
int64_t HuntingBlow(int64_t level, int64_t max_level, int64_t force, int64_t defence, int64_t hunter_skill);

Outcome HuntBeast(Room& room, Game& game, int hunter_slot, int64_t force);
// Eats count pieces of the kind (神豆, 肉干, 药材, anything else is 玄冰) for the character.
Outcome EatFood(Game& game, int character_id, const std::string& kind, int64_t count);
// kind: a resource word, or anything else for the goods whose ID is goods_id.
Outcome PickUpFromFloor(Room& room, Game& game, int picker_slot, const std::string& kind,
                              const std::string& goods_id);
// Puts the carried equipment on, or takes it off when it is worn.
Outcome ToggleEquipment(Room& room, Game& game, int wearer_slot, int goods_id);

// Stops wearing whatever is no longer in the carried goods list and counts the rest again.
void KeepEquipmentCarried(Game& game, Visitor& wearer, std::string_view carried);

// The rules the command rows check first.
extern const RefusalRules kHuntRules, kPickUpRules;

Outcome HuntCommand(const CommandLine& line);      // 狩猎, 打猎
Outcome CastLineCommand(const CommandLine& line);  // 钓鱼
Outcome PullLineCommand(const CommandLine& line);  // 收竿
Outcome PickUpCommand(const CommandLine& line);    // 捡起, 拾起, JQ
Outcome EatCommand(const CommandLine& line);       // 吃, EAT
Outcome EquipCommand(const CommandLine& line);     // 装备, ZB

}  // namespace jade
