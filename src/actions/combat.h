// Combat in the rooms: attacking with a martial art (攻击), stealing silver (偷钱), catching
// recent thieves (捉贼) and detention (DetainVisitor, which the officers' commands call).
// The formulas are plain functions of their inputs and draws, so tests can give both; the
// commands draw from the game's generator. Arithmetic runs in 64 bits and a result that
// would not fit a 32-bit column is refused; each move is written in one transaction and
// announced only once written.
#pragma once

#include <cstdint>
#include <string>

#include "chat/commands.h"

namespace jade {

class Game;
class Room;
struct Settings;

inline constexpr int kStrengthMode = 5;  // GongJi_TYPE of the random-strength formula

struct ArtStats {
  std::string name;          // F.C2
  int64_t force_base = 0;    // F.N1
  int64_t minimum = 0;       // F.N2, the least damage
  int64_t level_needed = 0;  // F.N4
};

struct FighterStats {
  int64_t level = 0;       // Y.N4
  int64_t experience = 0;  // Y.N5
  int64_t equipment = 0;   // EquipAttack of an attacker, EquipDefence of a target
};

// Inner force spent: F.N1 x strength in the strength mode, nothing otherwise.
int64_t AttackCost(int mode, const ArtStats& art, int strength);
// Damage after attack strength, defence and the art's floor (1000 for an NPC attacker).
int64_t AttackDamage(int mode, const ArtStats& art, int strength, const FighterStats& attacker,
                     const FighterStats& target, bool attacker_is_npc);
// What a killer takes: the silver carried and half a positive deposit.
int64_t KillLoot(int64_t silver, int64_t deposit);
// The killer's reputation: the victim's when higher, one more when equal.
int64_t ReputeAfterKill(int64_t killer, int64_t victim);
// 杀气 change of a wounding blow.
int64_t KillingAuraChange(int64_t cost, bool target_is_npc);
// The thief's level term, at most 20; no term when TouQianDJC is not positive.
int64_t StealLevelTerm(int64_t thief_level, int64_t victim_level, int touqian_djc);
// The percentage a thief tries for, within 30..99.
int StealPercentage(int asked);

// The actions, each with its own error guard; a refusal or an error is for the actor alone
// (Outcome::to kSpeaker), anything else for the room.
Outcome AttackWithArt(Room& room, Game& game, int attacker_slot, int target_slot, int art_id);
Outcome StealSilver(Room& room, Game& game, int thief_slot, int victim_slot, int percentage);
// caught: the suspect was a recent thief and is taken to jail.
Outcome CatchThief(Game& game, int catcher_id, int suspect_id, bool& caught);
// Applies 逮捕, 刑拘, 拘留 or 禁闭 (any other word: 刑拘) and frees the target's slot; the
// line, already said to the target, for the caller to say to the room.
Outcome DetainVisitor(Room& room, Game& game, int officer_slot, int target_slot, const std::string& kind,
                      const std::string& reason);

// The rules the command rows check first.
extern const RefusalRules kAttackRules, kStealRules, kCatchRules;

Outcome AttackCommand(const CommandLine& line);
Outcome StealCommand(const CommandLine& line);
Outcome CatchThiefCommand(const CommandLine& line);

}  // namespace jade
