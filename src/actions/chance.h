// Games of chance in a room, played with bank deposits (Y.N8): dice with a player as banker
// (坐庄, 下注, 开宝) and the horse race of ten bets (赛马). Each room keeps its own dice table
// and race in memory (ChanceGames). The rules are plain functions so tests can give their
// inputs; the race draws its winner from the game's generator.
//
// Money is reckoned in 64 bits and a deposit that would leave the 32-bit column is refused.
// A bet that could win more than the banker's pot holds is refused, so the pot never goes
// below zero. The statements of a move run in one transaction before anything is announced,
// and the table or race changes only once they are written: a failure leaves both as they
// were, and the counters never pass their tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "chat/commands.h"
#include "chat/room_part.h"

namespace jade {

class Game;
class Room;

inline constexpr int kDiceEntries = 10;  // the banker and nine bets
inline constexpr int kRaceEntries = 10;  // a race starts at the tenth bet
inline constexpr int kHorses = 8;
inline constexpr int64_t kSmallestBet = 100;
inline constexpr int64_t kLargestBet = 10000;
inline constexpr int64_t kDefaultMaxBet = 1000;
inline constexpr int64_t kPotMultiple = 9;       // the banker stakes nine largest bets
inline constexpr int64_t kRaceMultiple = 8;      // a winning horse pays eight times the stake
inline constexpr int64_t kRevealWaitSeconds = 120;

struct DiceEntry {
  int32_t ID = kFreeSlot;
  std::string Name;
  std::string Kind;  // the bet's type
  int64_t Stake = 0;   // in entry 0 the banker's pot
  int64_t Result = 0;  // what the bettor receives: the payout, or minus the stake
};

struct DiceTable {
  int BetCount = 0;  // 0 = no banker; otherwise 1 + the bets placed
  std::array<int, 3> Dice{1, 1, 1};
  int DiceTotal = 3;
  int64_t MaxBet = 0;
  int64_t OpenedAt = 0;    // seconds since 1970
  std::string OpenedTime;  // the time of day of the opening, for the look command
  std::array<DiceEntry, kDiceEntries> Entries;

  bool Open() const { return BetCount > 0; }
  bool Full() const { return BetCount >= kDiceEntries; }
  const DiceEntry& Banker() const { return Entries[0]; }
  int64_t Pot() const { return Entries[0].Stake; }
};

struct RaceEntry {
  int32_t ID = kFreeSlot;
  std::string Name;
  int64_t Stake = 0;
  int Horse = 1;  // 1..8
};

struct HorseRace {
  int RaceCount = 0;  // bets of the current race, 0..9 between races
  std::array<RaceEntry, kRaceEntries> Entries;
};

// A room's games; the room owns one.
// A room's games of chance: its dice table and its horse race.
struct ChanceGames : RoomPart {
  DiceTable dice;
  HorseRace race;
};

// ---------------------------------------------------------------------------------------
// Rules

// The banker's largest bet: within 100..10000, then at most his experience but not below 100.
int64_t ClampMaxBet(int64_t asked);
int64_t LimitMaxBetByExperience(int64_t max_bet, int64_t experience);
// A bet's stake: at most the table's largest bet, then at least 100.
int64_t ClampDiceStake(int64_t asked, int64_t max_bet);
// The three faces the banker fixes: the text's first three characters with "111" appended,
// a digit read as its number within 1..6, anything else as 1.
std::array<int, 3> DiceFacesOf(std::string_view text);

struct DiceBet {
  std::string Kind;    // the type as typed, or "六" for a type not known
  int64_t Result = 0;  // the payout when it wins, minus the stake when it loses
  int64_t Payout = 0;  // what it would pay if it won
};
DiceBet SettleDiceBet(std::string_view type, int total, int64_t stake);

// What a cheating banker (出千卡) does: every winning bet pays nothing and its payout stays
// in the pot.
void ForfeitWinningBets(DiceTable& table);

// ---------------------------------------------------------------------------------------
// The games

void OpenDiceTable(Room& room, Game& game, int banker_slot, std::string_view faces, int64_t largest_bet);
void PlaceDiceBet(Room& room, Game& game, int bettor_slot, std::string_view type, int64_t stake);
// Pays the winners and the banker and closes the table; actor_slot hears a refusal.
void RevealDice(Room& room, Game& game, int actor_slot);
void BetOnHorse(Room& room, Game& game, int bettor_slot, int horse, int64_t stake);

// The rules the command rows check first.
extern const RefusalRules kOpenDiceRules, kDiceBetRules, kRevealDiceRules, kHorseRaceRules;

Outcome OpenDiceTableCommand(const CommandLine& line);  // 坐庄
Outcome PlaceDiceBetCommand(const CommandLine& line);   // 下注
Outcome RevealDiceCommand(const CommandLine& line);     // 开宝
Outcome BetOnHorseCommand(const CommandLine& line);     // 赛马

}  // namespace jade
