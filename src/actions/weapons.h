// Hidden weapons (投掷/暗器) and firearms (火器): the gun, the mine and the thunder bomb,
// used from what the actor carries. Neither kills outright: life may fall below zero.
#pragma once

#include <cstdint>
#include <string>

#include "chat/commands.h"

namespace jade {

class Game;
class Room;

inline constexpr int kBulletGoodsId = 1;  // what a gun (火枪) spends

// Each with its own error guard; a refusal or an error is for the actor alone.
Outcome ThrowHiddenWeapon(Room& room, Game& game, int actor_slot, int target_slot, int goods_id);
Outcome UseFirearm(Room& room, Game& game, int actor_slot, int target_slot, int goods_id);

// The rules the command rows check first.
extern const RefusalRules kHiddenWeaponRules, kFirearmRules;

Outcome HiddenWeaponCommand(const CommandLine& line);
Outcome FirearmCommand(const CommandLine& line);

}  // namespace jade
