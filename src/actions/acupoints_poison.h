// Acting on a visitor with a skill or with goods: pressing and releasing acupoints (点穴,
// 解穴), antidotes and poisons (解毒, 下毒/投毒) and medicines (用药/使用). Goods are used only
// from what the actor carries (Y.C20); number results must fit their 32-bit columns; what is
// written is written before it is announced. A frozen visitor stays frozen on the game's clock.
#pragma once

#include <cstdint>
#include <string>

#include "chat/commands.h"

namespace jade {

class Game;
class Room;

inline constexpr int64_t kFreezeSeconds = 900;

// Each with its own error guard; a refusal or an error is for the actor alone.
Outcome ReleasePoint(Room& room, Game& game, int actor_slot, const std::string& name);
Outcome GiveAntidote(Room& room, Game& game, int actor_slot, int target_slot, int goods_id);
Outcome GivePoison(Room& room, Game& game, int actor_slot, int target_slot, int goods_id);
Outcome UseMedicine(Room& room, Game& game, int actor_slot, int target_slot, int goods_id);

// Freezes a visitor for kFreezeSeconds from now: he cannot post and attacks on him are void.
void FreezeVisitor(Room& room, int slot);

// The rules the command rows check first.
extern const RefusalRules kPressPointRules, kReleasePointRules, kAntidoteRules, kPoisonRules, kMedicineRules;

Outcome PressPointCommand(const CommandLine& line);  // the row re-checks the session with C11,N4
Outcome ReleasePointCommand(const CommandLine& line);
Outcome AntidoteCommand(const CommandLine& line);
Outcome PoisonCommand(const CommandLine& line);
Outcome MedicineCommand(const CommandLine& line);

}  // namespace jade
