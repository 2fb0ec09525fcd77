// Acting on a visitor with a skill or with goods: pressing and releasing acupoints (点穴,
// 解穴), antidotes and poisons (解毒, 下毒/投毒), medicines (用药/使用), hidden weapons
// (投掷/暗器), firearms with the mine and the thunder bomb (火器) and prop cards (道具).
// Goods are used only from what the actor carries (Y.C20); number results must fit their
// 32-bit columns; what is written is written before it is announced. Lasting effects (a
// frozen visitor, a lock on Y.D2) run on the game's clock.
#pragma once

#include <string>

#include "chat/commands.h"

namespace jade {

class Game;
class Room;

inline constexpr int64_t kFreezeSeconds = 900;
inline constexpr int kBulletGoodsId = 1;  // what a gun (火枪) spends

Outcome ReleasePoint(Room& room, Game& game, int actor_slot, const std::string& name);
Outcome GiveAntidote(Room& room, Game& game, int actor_slot, int target_slot, int goods_id);
Outcome GivePoison(Room& room, Game& game, int actor_slot, int target_slot, int goods_id);
Outcome UseMedicine(Room& room, Game& game, int actor_slot, int target_slot, int goods_id);
Outcome ThrowHiddenWeapon(Room& room, Game& game, int actor_slot, int target_slot, int goods_id);
Outcome UseFirearm(Room& room, Game& game, int actor_slot, int target_slot, int goods_id);
Outcome UsePropCard(Room& room, Game& game, int actor_slot, int target_slot, int goods_id);

// Freezes a visitor for kFreezeSeconds from now: he cannot post and attacks on him are void.
void FreezeVisitor(Room& room, int slot);

// The rules the command rows check first.
extern const RefusalRules kPressPointRules, kReleasePointRules, kAntidoteRules, kPoisonRules, kMedicineRules,
    kHiddenWeaponRules, kFirearmRules, kPropCardRules;

Outcome PressPointCommand(const CommandLine& line);  // the row re-checks the session with C11,N4
Outcome ReleasePointCommand(const CommandLine& line);
Outcome AntidoteCommand(const CommandLine& line);
Outcome PoisonCommand(const CommandLine& line);
Outcome MedicineCommand(const CommandLine& line);
Outcome HiddenWeaponCommand(const CommandLine& line);
Outcome FirearmCommand(const CommandLine& line);
Outcome PropCardCommand(const CommandLine& line);

}  // namespace jade
