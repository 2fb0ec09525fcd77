#include "actions/chance.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <vector>

#include "chat/room.h"
#include "db/characters.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "game/session.h"
#include "http/request.h"
#include "platform/encoding.h"

namespace jade {

namespace {

const char* const kNotLoggedIn = "操作失败，可能未登录，请重新登录试试。";
const char* const kBankerShort = "坐庄失败，存款不够。";
const char* const kBetShort = "下注失败，存款不够。";
const char* const kRaceFailure = "赛马下注程序出错。";

// One row of the betting rules: the test on the total of the three dice, and the payout as a
// multiple of the stake. The rows overlap, so a total of 12 wins for 大, 双, 三, 四 and 六 alike.
struct BetKind {
  const char* type;
  bool (*wins)(int total);
  int64_t multiple;
};

// In the order they are compared; a type not listed plays as the last row.
const BetKind kBetKinds[] = {
    {"大", [](int t) { return t > 10; }, 2},
    {"小", [](int t) { return t <= 10; }, 2},
    {"单", [](int t) { return t % 2 == 1; }, 2},
    {"双", [](int t) { return t % 2 == 0; }, 2},
    {"三", [](int t) { return t % 3 == 0; }, 3},
    {"四", [](int t) { return t % 4 == 0; }, 4},
    {"五", [](int t) { return t % 5 == 0; }, 5},
    {"六", [](int t) { return t % 6 == 0; }, 6},
};

// An amount typed by the player; a text that is no number gives the default.
int64_t AmountOf(const std::string& text, int64_t fallback) { return FormNumber(text, static_cast<int>(fallback)); }
std::string Number(int64_t n) { return std::to_string(n); }
std::string Numeral(int n) { return kChineseNumerals.at(static_cast<size_t>(n)); }

// A line to the actor alone, named.
void Tell(Room& room, int slot, const char* colour, const char* kind, const std::string& text) {
  room.Say({.text = text, .colour = colour, .kind = kind, .speaker = room.Slot(slot).Name}, slot);
}
void RefuseActor(Room& room, int slot, const std::string& text) { Tell(room, slot, "Red", "提示", text); }

// One change of a deposit within a move; debits are written before credits. An owed change
// is written whatever the deposit holds: a banker whose pot went below zero pays his losses
// at the reveal even when that leaves his deposit below zero.
struct DepositChange {
  int id;
  int64_t amount;
  bool owed = false;
};

// Whether every deposit stays within its column once all the changes are made. A character
// without a row is left out: the statements change nothing for him.
bool DepositsFit(Database& db, const std::vector<DepositChange>& changes) {
  std::map<int, int64_t> totals;
  // Changes are summed by character, since one player may appear several times in a move. A ninth
  // bettor who stakes 100 and wins 200 is judged by his net gain of 100.
  for (const DepositChange& c : changes) totals[c.id] += c.amount;
  if (totals.empty()) return true;
  std::string sql = "select ID,N8 from Y where ID in (";
  std::vector<DbParam> ids;
  for (const auto& [id, total] : totals) {
    // The list of IDs is still empty for the first character, so only the later placeholders get a
    // comma. The caller has already returned if there is no character at all, as an empty list
    // would not be valid SQL.
    sql += ids.empty() ? "?" : ",?";
    ids.emplace_back(id);
  }
  ResultSet rows = db.Query(sql + ")", ids);
  for (; !rows.Eof(); rows.Next()) {
    if (!FitsColumn(rows.Int64(column::kDeposit) + totals[rows.Int(column::kId)])) return false;
  }
  return true;
}

// Writes the changes in one transaction; false (nothing written) when a debit finds too
// little in the bank.
bool WriteDeposits(Database& db, const std::vector<DepositChange>& changes) {
  Characters chars(db);
  DbTransaction tx(db);
  // All debits are tried before any credit, so a stake must already lie in the bank: the bettor
  // cannot cover it with what the same move wins him. A failed debit returns without Commit.
  for (const DepositChange& c : changes) {
    if (c.amount < 0 && !c.owed && !chars.Debit(c.id, column::kDeposit, -c.amount)) return false;
  }
  for (const DepositChange& c : changes) {
    // An owed amount may be negative, and Credit then lowers the deposit without the check that
    // Debit makes.
    if (c.amount > 0 || c.owed) chars.Credit(c.id, column::kDeposit, c.amount);
  }
  tx.Commit();
  return true;
}

// Checks and writes a move; the refusal to send, or "" once written.
std::string MoveDeposits(Database& db, const std::vector<DepositChange>& changes, const char* short_text) {
  // The short text covers only a debit that fails; a sum too large for the column always gives
  // kTooMuchText. Callers must change their table or race only after an empty answer.
  if (!DepositsFit(db, changes)) return kTooMuchText;
  if (!WriteDeposits(db, changes)) return short_text;
  return "";
}

// The deposit of the actor, or the refusal when he has no row or too little.
struct DepositRead {
  ResultSet row;
  std::string refusal;
};
DepositRead ReadDeposit(Game& game, int id, int64_t needed, const char* short_text,
                        std::initializer_list<std::string_view> columns) {
  // The row comes back even with a refusal and may then be empty, so callers test the refusal
  // before they read a column.
  DepositRead out{Characters(game.Db()).Read(id, columns), ""};
  if (out.row.Eof()) {
    out.refusal = kNotLoggedIn;
  } else if (out.row.Int64(column::kDeposit) < needed) {
    out.refusal = short_text;
  }
  return out;
}

// Runs a move through the one guard; a failure is logged and nothing is announced: nothing
// was done.
void Swallowed(Game& game, const char* what, const Visitor& actor, const std::function<void()>& move) {
  Guarded(game, what, actor.ID, "", [&] {
    move();
    return Outcome{};
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Rules

int64_t ClampMaxBet(int64_t asked) { return std::clamp(asked, kSmallestBet, kLargestBet); }

int64_t LimitMaxBetByExperience(int64_t max_bet, int64_t experience) {
  // With a largest bet of 1000, experience of 700 lowers it to 700, and experience of 50 gives
  // 100, because the smallest bet wins over the experience.
  return experience < max_bet ? std::max(experience, kSmallestBet) : max_bet;
}

// The floor is applied last, so the result is at least 100 even for a max_bet below that, a case
// in which std::clamp would be undefined.
int64_t ClampDiceStake(int64_t asked, int64_t max_bet) { return std::max(std::min(asked, max_bet), kSmallestBet); }

std::array<int, 3> DiceFacesOf(std::string_view text) {
  // The padding gives short texts their missing faces: an empty text yields 1, 1, 1 and "6" yields
  // 6, 1, 1.
  std::string padded = std::string(text) + "111";
  std::array<int, 3> faces{};
  size_t at = 0;
  for (int& face : faces) {
    size_t length = WireCharLength(padded, at);
    char c = padded[at];
    // A character of several bytes takes one place and counts as 1. Digits are pulled into range,
    // so "905" gives 6, 1, 5.
    face = length == 1 && c >= '0' && c <= '9' ? std::clamp(c - '0', 1, 6) : 1;
    at += length;
  }
  return faces;
}

DiceBet SettleDiceBet(std::string_view type, int total, int64_t stake) {
  const BetKind* kind = &kBetKinds[std::size(kBetKinds) - 1];
  for (const BetKind& k : kBetKinds) {
    if (type == k.type) {
      kind = &k;
      break;
    }
  }
  // The payout includes the stake, which the bettor has already paid: 200 on 三 pays 600 at a total
  // of 12, a gain of 400. At a total of 10 the result is -200, but Payout is still 600 so that the
  // caller can check the worst case.
  int64_t payout = kind->multiple * stake;
  return DiceBet{kind->type, kind->wins(total) ? payout : -stake, payout};
}

void ForfeitWinningBets(DiceTable& table) {
  // Starts at 1 because entry 0 is the banker, whose Stake is the pot. Placing a winning bet took
  // its payout out of the pot; this puts it back. Clearing Result makes PlanReveal pass over the
  // bet and makes a second call harmless.
  for (int i = 1; i < std::min(table.BetCount, kDiceEntries); ++i) {
    DiceEntry& e = table.Entries[static_cast<size_t>(i)];
    if (e.Result <= 0) continue;
    table.Entries[0].Stake += e.Result;
    e.Result = 0;
  }
}

// ---------------------------------------------------------------------------------------
// Dice

namespace {

// The announcement and the payments of a reveal, worked out together before anything is written.
// It holds its own copies, so it outlives the table it was made from.
struct RevealPlan {
  std::string text;
  std::vector<DepositChange> credits;
};

RevealPlan PlanReveal(const DiceTable& t) {
  RevealPlan plan;
  std::string& text = plan.text;
  text = "骰子点数分别是";
  for (int face : t.Dice) text += "<img src=IMGURL/d" + Number(face) + ".gif>";
  text += "，庄家" + ScriptText(t.Banker().Name) + (t.Pot() < kPotMultiple * t.MaxBet ? "输" : "赢") + "；获胜玩家是：";
  for (int i = 1; i < std::min(t.BetCount, kDiceEntries); ++i) {
    const DiceEntry& e = t.Entries[static_cast<size_t>(i)];
    if (e.Result <= 0 || e.ID == kFreeSlot) continue;
    text += ScriptText(e.Name) + "(买" + e.Kind + "，赢" + Number(e.Result) + "两)";
    plan.credits.push_back({e.ID, e.Result});
  }
  plan.credits.push_back({t.Banker().ID, t.Pot(), true});
  return plan;
}

void AnnounceReveal(Room& room, const RevealPlan& plan) {
  room.Say({.text = plan.text, .to = Audience::kRoom, .colour = "blue", .kind = "开宝", .extra = "sz.gif"});
}

void Open(Room& room, Game& game, int slot, std::string_view faces, int64_t asked) {
  Visitor& banker = room.Slot(slot);
  int64_t max_bet = ClampMaxBet(asked);
  // The deposit must exceed the pot asked for, before experience lowers the largest bet.
  DepositRead read =
      ReadDeposit(game, banker.ID, kPotMultiple * max_bet + 1, kBankerShort, {column::kExperience, column::kDeposit});
  if (!read.refusal.empty()) return RefuseActor(room, slot, read.refusal);
  max_bet = LimitMaxBetByExperience(max_bet, read.row.Int64(column::kExperience));
  int64_t pot = kPotMultiple * max_bet;
  std::string refusal = MoveDeposits(game.Db(), {{banker.ID, -pot}}, kBankerShort);
  if (!refusal.empty()) return RefuseActor(room, slot, refusal);

  DiceTable& t = room.Part<ChanceGames>().dice;
  t = DiceTable{};
  t.BetCount = 1;
  t.Entries[0] = DiceEntry{banker.ID, banker.Name, "", pot, 0};
  t.OpenedAt = room.Now();
  t.OpenedTime = LongTimeText(game.GetClock().NowLocal());
  t.MaxBet = max_bet;
  t.Dice = DiceFacesOf(faces);
  t.DiceTotal = t.Dice[0] + t.Dice[1] + t.Dice[2];
  room.Say({.text = "<B>%1坐庄了，大家快来下注赢钱哦，最大下注" + Number(max_bet) + "两。</B>",
            .to = Audience::kRoom,
            .colour = "Red",
            .kind = "坐庄",
            .speaker = banker.Name,
            .extra = "sz.gif"});
}

void Bet(Room& room, Game& game, int slot, std::string_view type, int64_t asked) {
  DiceTable& t = room.Part<ChanceGames>().dice;
  if (!t.Open() || t.Full()) return;
  Visitor& bettor = room.Slot(slot);
  int64_t stake = ClampDiceStake(asked, t.MaxBet);
  DiceBet bet = SettleDiceBet(type, t.DiceTotal, stake);
  DepositRead read = ReadDeposit(game, bettor.ID, stake, kBetShort, {column::kDeposit});
  if (!read.refusal.empty()) return RefuseActor(room, slot, read.refusal);
  if (!FitsColumn(read.row.Int64(column::kDeposit) - stake + bet.Payout)) {
    return RefuseActor(room, slot, kTooMuchText);
  }

  DiceTable next = t;
  next.Entries[static_cast<size_t>(next.BetCount)] = DiceEntry{bettor.ID, bettor.Name, bet.Kind, stake, bet.Result};
  next.Entries[0].Stake += stake - std::max<int64_t>(bet.Result, 0);
  ++next.BetCount;
  // The ninth bet fills the table and reveals it in the same transaction.
  std::vector<DepositChange> changes{{bettor.ID, -stake}};
  RevealPlan plan;
  if (next.Full()) {
    plan = PlanReveal(next);
    changes.insert(changes.end(), plan.credits.begin(), plan.credits.end());
  }
  std::string refusal = MoveDeposits(game.Db(), changes, kBetShort);
  if (!refusal.empty()) return RefuseActor(room, slot, refusal);
  t = next.Full() ? DiceTable{} : next;
  room.Say({.text = "%1下注买" + bet.Kind + "，" + Number(stake) + "两。",
            .to = Audience::kRoom,
            .colour = "Red",
            .kind = "下注",
            .speaker = bettor.Name});
  if (!plan.text.empty()) AnnounceReveal(room, plan);
}

void Reveal(Room& room, Game& game, int slot) {
  DiceTable& t = room.Part<ChanceGames>().dice;
  if (!t.Open()) return;
  RevealPlan plan = PlanReveal(t);
  std::string refusal = MoveDeposits(game.Db(), plan.credits, kTooMuchText);
  if (!refusal.empty()) return RefuseActor(room, slot, refusal);
  t = DiceTable{};
  AnnounceReveal(room, plan);
}

}  // namespace

void OpenDiceTable(Room& room, Game& game, int banker_slot, std::string_view faces, int64_t largest_bet) {
  Swallowed(game, "坐庄", room.Slot(banker_slot), [&] { Open(room, game, banker_slot, faces, largest_bet); });
}

void PlaceDiceBet(Room& room, Game& game, int bettor_slot, std::string_view type, int64_t stake) {
  Swallowed(game, "下注", room.Slot(bettor_slot), [&] { Bet(room, game, bettor_slot, type, stake); });
}

// Tests only that a table is open. That the actor is the banker and that the wait is over is
// checked by RevealDiceCommand, so any other caller must decide this for itself.
void RevealDice(Room& room, Game& game, int actor_slot) {
  Swallowed(game, "开宝", room.Slot(actor_slot), [&] { Reveal(room, game, actor_slot); });
}

// ---------------------------------------------------------------------------------------
// The horse race

namespace {

void Race(Room& room, Game& game, int slot, int asked_horse, int64_t asked_stake) {
  HorseRace& race = room.Part<ChanceGames>().race;
  if (race.RaceCount < 0 || race.RaceCount >= kRaceEntries) return;  // a race runs at its tenth bet
  Visitor& bettor = room.Slot(slot);
  int64_t stake = std::clamp(asked_stake, kSmallestBet, kLargestBet);
  int horse = std::clamp(asked_horse, 1, kHorses);
  DepositRead read = ReadDeposit(game, bettor.ID, stake, kBetShort, {column::kDeposit});
  if (!read.refusal.empty()) return RefuseActor(room, slot, read.refusal);
  if (!FitsColumn(read.row.Int64(column::kDeposit) - stake + kRaceMultiple * stake)) {
    return RefuseActor(room, slot, kTooMuchText);
  }

  HorseRace next = race;
  next.Entries[static_cast<size_t>(next.RaceCount++)] = RaceEntry{bettor.ID, bettor.Name, stake, horse};
  std::string bet_line = "%2下注" + Number(stake) + "两买第" + Numeral(horse) + "匹马赢";
  std::vector<DepositChange> changes{{bettor.ID, -stake}};
  std::string result;
  if (next.RaceCount < kRaceEntries) {
    bet_line += "(还有" + Number(kRaceEntries - next.RaceCount) + "人下注后开局)";
  } else {
    int winner = game.GetRandom().Below(kHorses) + 1;
    std::vector<std::string> names;  // each winner once, however many winning bets he has
    std::string list;
    for (const RaceEntry& e : next.Entries) {
      if (e.Horse != winner) continue;
      if (std::find(names.begin(), names.end(), e.Name) == names.end()) {
        names.push_back(e.Name);
        list += ScriptText(e.Name) + "、";
      }
      changes.push_back({e.ID, kRaceMultiple * e.Stake});
    }
    result = "第" + Numeral(winner) +
             (names.empty() ? "匹马第一个跑到了终点，居然没有一个人能买中。"
                            : "匹马不负" + list + "等人的希望，第一个跑到了终点。");
  }
  std::string refusal = MoveDeposits(game.Db(), changes, kBetShort);
  if (!refusal.empty()) return RefuseActor(room, slot, refusal);
  race = result.empty() ? next : HorseRace{};
  room.Say({.text = bet_line, .to = Audience::kRoom, .colour = "Green", .kind = "赛马", .target = bettor.Name});
  room.Say({.text = result, .to = Audience::kRoom, .colour = "Green", .kind = "赛马", .extra = "horse.gif"});
}

}  // namespace

void BetOnHorse(Room& room, Game& game, int bettor_slot, int horse, int64_t stake) {
  Outcome out = Guarded(game, "赛马", room.Slot(bettor_slot).ID, kRaceFailure, [&] {
    Race(room, game, bettor_slot, horse, stake);
    return Outcome{};
  });
  if (out.failed) Tell(room, bettor_slot, "Red", "错误", kRaceFailure);
}

// ---------------------------------------------------------------------------------------
// The commands

namespace {

DiceTable& DiceOf(const CommandLine& l) { return l.room.Part<ChanceGames>().dice; }
bool NoDice(const CommandLine& l) { return !l.room.Config().Dice; }
bool NoBanker(const CommandLine& l) { return !DiceOf(l).Open(); }

const RefusalRule kOpenList[] = {
    {NoDice, "本室不允许在线赌骰子。"},
    {[](const CommandLine& l) { return DiceOf(l).Open(); }, "现在已经有人坐庄了。"},
    {NotMember, "你不是会员，不能坐庄。"},
    {NoBOrNoC, "命令格式错，正确格式是：/坐庄 骰子内容 最大下注数。"},
};
const RefusalRule kBetList[] = {
    {NoBanker, "现在没有人坐庄。"},
    {NoBOrNoC, "命令格式错，正确格式是：/下注 类型(大小单双三四五六) 下注数。"},
};
const RefusalRule kRevealList[] = {
    {NoBanker, "现在没有人坐庄。"},
    {[](const CommandLine& l) { return l.Speaker().ID != DiceOf(l).Banker().ID; }, "你不是庄家。"},
    {[](const CommandLine& l) { return l.room.Now() - DiceOf(l).OpenedAt <= kRevealWaitSeconds; },
     "开宝必须在坐庄后120秒。"},
};
const RefusalRule kRaceList[] = {
    {NoDice, "本室不允许在线赛马。"},
    {NoBOrNoC, "命令格式错，正确格式是：/赛马 马号(1-8) 下注数。"},
};

}  // namespace

constinit const RefusalRules kOpenDiceRules = kOpenList;
constinit const RefusalRules kDiceBetRules = kBetList;
constinit const RefusalRules kRevealDiceRules = kRevealList;
constinit const RefusalRules kHorseRaceRules = kRaceList;

Outcome OpenDiceTableCommand(const CommandLine& l) {
  OpenDiceTable(l.room, l.game, l.slot, l.b, AmountOf(l.c, kDefaultMaxBet));
  return {};
}

Outcome PlaceDiceBetCommand(const CommandLine& l) {
  PlaceDiceBet(l.room, l.game, l.slot, l.b, AmountOf(l.c, kSmallestBet));
  return {};
}

Outcome RevealDiceCommand(const CommandLine& l) {
  RevealDice(l.room, l.game, l.slot);
  return {};
}

Outcome BetOnHorseCommand(const CommandLine& l) {
  BetOnHorse(l.room, l.game, l.slot, FormNumber(l.b, 1), AmountOf(l.c, kSmallestBet));
  return {};
}

}  // namespace jade
