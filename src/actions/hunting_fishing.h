// The peaceful ways of a room: hunting the room's beast (狩猎, 打猎), fishing (钓鱼 casts,
// 收竿 pulls in what the fish-bite timer hooked) and eating carried food (吃, EAT). Each
// operation's statement runs before its outcome is said, a failed one says only its error
// text to the actor, and arithmetic runs in 64 bits with results that must fit the 32-bit
// columns.
#pragma once

#include <cstdint>
#include <string>

#include "chat/commands.h"

namespace jade {

class Game;
class Room;

inline constexpr int64_t kLeastHuntingForce = 100;

// The damage a hunter does: his cultivation (at most max_level) plus the force, less the
// beast's defence, plus the skill of a hunter by profession; never below 0.
int64_t HuntingBlow(int64_t level, int64_t max_level, int64_t force, int64_t defence, int64_t hunter_skill);

// A visitor's fishing line (a slot's state): kWaiting once cast, the time of the bite when a
// fish took the bait, 0 when not fishing.
struct FishingLine {
  static constexpr int64_t kWaiting = -1;
  int64_t state = 0;
};
FishingLine& LineOf(Room& room, int slot);

Outcome HuntBeast(Room& room, Game& game, int hunter_slot, int64_t force);
// Eats count pieces of the kind (神豆, 肉干, 药材, anything else is 玄冰) for the character.
Outcome EatFood(Game& game, int character_id, const std::string& kind, int64_t count);

// The rules the command rows check first.
extern const RefusalRules kHuntRules, kCastLineRules;

Outcome HuntCommand(const CommandLine& line);      // 狩猎, 打猎
Outcome CastLineCommand(const CommandLine& line);  // 钓鱼
Outcome PullLineCommand(const CommandLine& line);  // 收竿
Outcome EatCommand(const CommandLine& line);       // 吃, EAT

}  // namespace jade
