// Combat in the rooms: attacking with a martial art (攻击), and what the fights share with
// stealing (theft.h). The formulas are plain functions of their inputs and draws, so tests
// can give both; the
// commands draw from the game's generator. Arithmetic runs in 64 bits and a result that
// would not fit a 32-bit column is refused; each move is written in one transaction and
// announced only once written.
#pragma once

#include <cstdint>
#include <string>

#include "chat/commands.h"

namespace jade {

class Database;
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
  int64_t equipment = 0;   // the worn attack of an attacker, the worn defence of a target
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
// The attack, with its own error guard; a refusal or an error is for the actor alone
// (Outcome::to kSpeaker), anything else for the room.
Outcome AttackWithArt(Room& room, Game& game, int attacker_slot, int target_slot, int art_id);

// What the fights share: the system's word to a visitor an action removes (blue, 系统),
// lowering a number column within its bounds (false when the result would not fit), and
// the rules' checks of the target d (never the speaker himself), of officers and minors.
void TellLeaving(Room& room, int slot, const std::string& speaker, const std::string& target, const std::string& text);
bool LowerColumn(Database& db, int id, const char* column, int64_t amount);
bool NoFoe(const CommandLine& line);
bool EitherOfficer(const CommandLine& line);  // of the room's Admin sect or the PowerAdmin sect
bool SpeakerMinor(const CommandLine& line);   // younger than NewUser days
bool TargetMinor(const CommandLine& line);
std::string AdminNames(const CommandLine& line, const char* between);  // Admin, between, PowerAdmin
Parties PartiesOf(const CommandLine& line);

// The rules the command row checks first.
extern const RefusalRules kAttackRules;

Outcome AttackCommand(const CommandLine& line);

}  // namespace jade
