// Arena duels (比武, 出招, 认输): each room with duels has an arena of two seats. When both
// are taken a duel starts and the room's duel timer plays one round per tick with the
// moves the duellists chose from table Z, until one is knocked off, concedes or leaves.
// A formal duel stakes life and puts the loser into the room's BiWuSQL state; a practice
// duel writes nothing. The mode is the room's at the moment the duel starts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "chat/commands.h"
#include "chat/room_part.h"
#include "platform/timer.h"

namespace jade {

class Game;
class Room;

// One seat; free when ID is kFreeSlot.
struct ArenaSeat {
  int32_t ID = kFreeSlot;
  std::string Name;
  std::string MoveType;      // "攻", "防" or "" (no move this round)
  std::string MovePosition;  // Z.C3
  std::string MoveText;      // Z.C4, said when the move takes effect
  int64_t Stamina = 0;
  int64_t MoveCost = 0;      // Z.N1
  int64_t Life = 0;          // duel life
  int64_t MovePower = 0;     // Z.N2, plus Power for an attack
  int64_t Power = 0;         // Y.N4 x BW_Percentage / 100, fixed when seated
  int slot = -1;             // the duellist's slot in the room
  bool guarded = false;      // the duel gave him his chat protection
  bool Free() const { return ID == kFreeSlot; }
};

// The plain substring test of a parry: the defence's position contains the attack's,
// matched on whole characters; an empty attack position is never contained.
bool PositionCovers(const std::string& defence, const std::string& attack);

class DuelArena : public RoomPart {
 public:
  DuelArena(Room& room, Game& game);
  void OnSettingsLoaded(Room& room) override;
  // A duellist who leaves the room leaves the arena.
  void OnLeave(Room& room, int slot) override;

  // The seat the visitor of the slot holds, if any.
  std::optional<int> SeatOf(int slot);
  bool Full() const { return !Arena[0].Free() && !Arena[1].Free(); }

  void JoinArena(const CommandLine& line);  // the row re-checks the session with N2,N4,T
  void PlayMove(int slot, int move_id);
  void PlayDuelRound();  // one tick of the duel timer
  void DefeatDuellist(int seat);
  void RewardDuelWinner(int seat);
  void ClearArenaSeat(int seat);
  // The visitor of the slot leaves his seat (认输 or leaving the room).
  void LeaveArena(int slot);

  std::array<ArenaSeat, 2> Arena;
  int DuelRound = -1;
  // The mode of the running (or last) duel, taken from the room when it started.
  bool Formal() const { return formal_; }
  Timer& DuelRoundTimer() { return duel_round_timer_; }

 private:
  void Seat(int slot, const SessionCheck& session);
  bool TakeStakes();
  void ResolveMoves(const std::string& kind);
  void WinByDefault(int seat);
  void Tell(int slot, const char* colour, const char* kind, const std::string& text);
  void Say(const char* colour, const std::string& kind, const std::string& speaker, const std::string& target,
           const std::string& text);
  Visitor* Holder(const ArenaSeat& seat);
  void Guard(ArenaSeat& seat, bool on);
  void DropCarriedProtection(int32_t id);

  Room& room_;
  Game& game_;
  bool formal_ = false;
  Timer duel_round_timer_;
};

// The rules the command rows check first.
extern const RefusalRules kDuelRules, kMoveRules;

Outcome DuelCommand(const CommandLine& line);     // 比武
Outcome MoveCommand(const CommandLine& line);     // 出招
Outcome ConcedeCommand(const CommandLine& line);  // 认输

}  // namespace jade
