#include "actions/duel.h"

#include <algorithm>
#include <limits>

#include "actions/social_common.h"
#include "chat/room.h"
#include "db/characters.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "game/session.h"
#include "http/request.h"
#include "platform/encoding.h"

namespace jade {

namespace {

const char* const kDuelAction = "比武";  // the engagement of a duellist, his seat the partner
// The two values of a move's type that the rounds act on, compared with column C2 of table Z.
const char* const kAttack = "攻";
const char* const kDefence = "防";
const char* const kJoinFailure = "调用参加比武程序时出错。";
const char* const kMoveFailure = "调用出招程序时出错。";

constexpr int64_t kInitialIntervalMs = 15000;  // until the settings are read
constexpr int64_t kMinIntervalMs = 1000;       // no timer ticks more often than once a second
constexpr int64_t kLeastPower = 11;            // strength needed to mount the arena

}  // namespace

// Looks for the attacked position inside the defended ones. Stepping by whole characters matters:
// a byte search could match the end of one multi-byte character joined to the start of the next.
// An empty attack position is never covered, so such an attack gets through.
bool PositionCovers(const std::string& defence, const std::string& attack) {
  if (attack.empty()) return false;
  for (size_t i = 0; i + attack.size() <= defence.size(); i += WireCharLength(defence, i)) {
    if (defence.compare(i, attack.size(), attack) == 0) return true;
  }
  return false;
}

// The callback keeps this, so the arena must stay at its address while the timer exists. Seat
// starts the timer once both places are taken.
DuelArena::DuelArena(Room& room, Game& game)
    : room_(room), game_(game), duel_round_timer_(game.Loop(), kInitialIntervalMs, [this] { PlayDuelRound(); }) {}

void DuelArena::OnSettingsLoaded(Room& room) {
  // The duel keys keep their values while BiWu is off, and so does the interval.
  if (!room.Config().BiWu) return;
  // An interval of 15 gives 15000 ms, and 0 is raised to 1000. The cast makes the multiplication
  // run in 64 bits.
  duel_round_timer_.SetInterval(std::max(static_cast<int64_t>(room.Config().BW_Interval) * 1000, kMinIntervalMs));
}

void DuelArena::OnLeave(Room&, int slot) {
  std::optional<int> seat = SeatOf(slot);
  if (!seat) return;
  bool guarded = Arena[static_cast<size_t>(*seat)].guarded;
  int32_t id = room_.Slot(slot).ID;
  LeaveArena(slot);
  if (guarded) DropCarriedProtection(id);
}

std::optional<int> DuelArena::SeatOf(int slot) {
  if (slot < 0 || slot >= room_.SlotCount()) return std::nullopt;
  const Visitor& u = room_.Slot(slot);
  const social::Engagement& e = social::EngagementOf(room_, slot);
  int seat = e.partner;
  if (u.Free() || e.action != kDuelAction || seat < 0 || seat > 1) return std::nullopt;
  if (Arena[static_cast<size_t>(seat)].ID != u.ID) return std::nullopt;
  return seat;
}

// ---------------------------------------------------------------------------------------
// Lines and protection

void DuelArena::Tell(int slot, const char* colour, const char* kind, const std::string& text) {
  room_.Say({.text = text, .colour = colour, .kind = kind, .speaker = room_.Slot(slot).Name}, slot);
}

void DuelArena::Say(const char* colour, const std::string& kind, const std::string& speaker,
                    const std::string& target, const std::string& text) {
  room_.Say({.text = text, .to = Audience::kRoom, .colour = colour, .kind = kind, .speaker = speaker, .target = target});
}

// The slot may have passed to another visitor since the seat was taken; comparing IDs keeps the
// duel from changing a stranger's record.
Visitor* DuelArena::Holder(const ArenaSeat& seat) {
  if (seat.Free() || seat.slot < 0 || seat.slot >= room_.SlotCount()) return nullptr;
  Visitor& v = room_.Slot(seat.slot);
  return v.ID == seat.ID ? &v : nullptr;
}

// Formal duellists are shielded from outside attacks and thefts; a protection the
// duellist had of his own is left alone, and only the duel's own is taken back.
void DuelArena::Guard(ArenaSeat& seat, bool on) {
  Visitor* v = Holder(seat);
  if (!v) return;
  if (on && !v->Protected) {
    v->Protected = true;
    seat.guarded = true;
  } else if (!on && seat.guarded) {
    v->Protected = v->Hidden;  // hiding protects by itself
    seat.guarded = false;
  }
}

// A duellist who changes rooms took his record, protection and all, to the new room
// before leaving this one.
void DuelArena::DropCarriedProtection(int32_t id) {
  for (int k = 1; k <= game_.RoomCount(); ++k) {
    Room* other = FindRoom(game_, k);
    if (!other || other == &room_) continue;
    for (int i = 0; i < other->InUseBound(); ++i) {
      Visitor& v = other->Slot(i);
      if (v.ID == id && !v.Hidden) v.Protected = false;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Mounting the arena

void DuelArena::JoinArena(const CommandLine& l) {
  int slot = l.slot;
  if (slot < 0 || slot >= room_.SlotCount() || SeatOf(slot)) return;
  int32_t id = room_.Slot(slot).ID;
  Outcome seated = Guarded(game_, "比武", id, kJoinFailure, [&] {
    Seat(slot, l.Session());
    return Outcome{};
  });
  if (!seated.failed) return;
  if (std::optional<int> seat = SeatOf(slot)) ClearArenaSeat(*seat);  // the arena stays open
  room_.Say({.text = kJoinFailure, .to = Audience::kRoom, .colour = "Red", .kind = "错误"});
}

void DuelArena::Seat(int slot, const SessionCheck& session) {
  const RoomSettings& r = room_.Config();
  Visitor& u = room_.Slot(slot);
  const ResultSet& y = session.row;
  auto refuse = [&](const char* text) { Tell(slot, "red", "提示", text); };
  if (!session.Valid()) return refuse("你未正常登录，请退出重新登录。");
  if (r.BiWuOnlyMember && y.Text("T") != "1") return refuse("仅会员可以参加比武。");
  int64_t power = y.Int64("N4") * r.BW_Percentage / 100;
  if (power < kLeastPower) return refuse("你的修行太低，上不了擂台。");
  if (y.Int64("N2") < r.BW_Base_SM) return refuse("你的生命不够。");
  int index = Arena[0].Free() ? 0 : Arena[1].Free() ? 1 : -1;
  if (index < 0) return;
  ArenaSeat& seat = Arena[static_cast<size_t>(index)];
  seat = ArenaSeat{};
  seat.ID = u.ID;
  seat.Name = u.Name;
  seat.Stamina = r.BW_Base_TL;
  seat.Life = r.BW_Base_SM;
  seat.Power = power;
  seat.slot = slot;
  social::EngagementOf(room_, slot) = {kDuelAction, index};
  if (Full() && !TakeStakes()) {
    ClearArenaSeat(index);
    return refuse(kTooMuchText);
  }
  Say("Blue", "比武", u.Name, "", "%1上台参加擂台比武，台下响起了阵阵的掌声、欢呼声。");
  if (room_.FormalDuel) Guard(seat, true);
  if (!Full()) return;
  // The mode of the duel is the one it starts in.
  for (ArenaSeat& s : Arena) Guard(s, formal_);
  DuelRound = 0;
  duel_round_timer_.Start();
  Say("Blue", "比武", Arena[0].Name, Arena[1].Name, "%1与%2的比武现在开始，双方可以自由出招。");
}

// Both stake their base life in a formal duel; false when a result would not fit.
bool DuelArena::TakeStakes() {
  formal_ = room_.FormalDuel;
  if (!formal_) return true;
  int64_t stake = room_.Config().BW_Base_SM;
  Database& db = game_.Db();
  DbTransaction tx(db);
  long long taken = Characters(db)
                         .ChangeWhere("(ID=? or ID=?)", {Arena[0].ID, Arena[1].ID})
                         .Add(column::kLife, -stake)
                         .Run();
  if (taken != 2) return false;  // rolled back
  tx.Commit();
  return true;
}

// ---------------------------------------------------------------------------------------
// Moves and rounds

void DuelArena::PlayMove(int slot, int move_id) {
  std::optional<int> index = SeatOf(slot);
  if (!index) return;
  ArenaSeat& seat = Arena[static_cast<size_t>(*index)];
  Outcome played = Guarded(game_, "出招", room_.Slot(slot).ID, kMoveFailure, [&] {
    ResultSet z = game_.Db().Query("select C1,C2,C3,C4,N1,N2 from Z where ID=? LIMIT 1", {move_id});
    const char* refusal = z.Eof()                          ? "该招式不存在。"
                          : z.Int64("N1") > seat.Stamina ? "体力不足，不能出招。"
                                                         : nullptr;
    if (refusal) {
      Tell(slot, z.Eof() ? "Red" : "blue", "提示", refusal);
      return Outcome{};
    }
    seat.MoveType = z.Text("C2");
    seat.MovePosition = z.Text("C3");
    seat.MoveText = z.Text("C4");
    seat.MoveCost = z.Int64("N1");
    bool attack = seat.MoveType == kAttack;
    seat.MovePower = z.Int64("N2") + (attack ? seat.Power : 0);
    Tell(slot, "blue", "出招",
             "招名:" + ScriptText(z.Text("C1")) + ",类型:" + ScriptText(seat.MoveType) + ",位置:" +
                 ScriptText(seat.MovePosition) + ",耗力:" + std::to_string(seat.MoveCost) +
                 (attack ? ",杀伤:" : ",化解:") + std::to_string(seat.MovePower) +
                 "；当前体力:" + std::to_string(seat.Stamina) + ",生命:" + std::to_string(seat.Life));
    return Outcome{};
  });
  if (played.failed) Tell(slot, "Red", "错误", kMoveFailure);
}

// Applies both stored moves to life and stamina and announces them, leaving defeat and the
// clearing of moves to PlayDuelRound.
void DuelArena::ResolveMoves(const std::string& kind) {
  ArenaSeat& a = Arena[0];
  ArenaSeat& b = Arena[1];
  auto strikes = [&](const ArenaSeat& x, const ArenaSeat& y) { Say("blue", kind, x.Name, y.Name, ScriptText(x.MoveText)); };
  // x attacks, y does not: a defence at the attacked position costs x stamina instead of y life.
  auto attack = [&](ArenaSeat& x, ArenaSeat& y) {
    if (y.MoveType == kDefence && PositionCovers(y.MovePosition, x.MovePosition)) {
      x.Stamina -= y.MovePower;
      strikes(y, x);
    } else {
      y.Life -= x.MovePower;
      strikes(x, y);
    }
  };
  bool a_attacks = a.MoveType == kAttack, b_attacks = b.MoveType == kAttack;
  // When both attack, neither position is compared and both lose life.
  if (a_attacks && b_attacks) {
    b.Life -= a.MovePower;
    a.Life -= b.MovePower;
    strikes(a, b);
    strikes(b, a);
  } else if (a_attacks) {
    attack(a, b);
  } else if (b_attacks) {
    attack(b, a);
  } else if ((a.MoveType == kDefence) == (b.MoveType == kDefence)) {
    Say("blue", kind, a.Name, b.Name, "%1和%2双方互防。");
  }  // one defends, the other does nothing: a quiet round
}

void DuelArena::PlayDuelRound() {
  if (Full()) {
    ++DuelRound;
    ResolveMoves("回合" + std::to_string(DuelRound));
    // A life of exactly 0 fights on. If both fall below zero in the same round, seat 0 is handled
    // first and loses.
    if (Arena[0].Life < 0) DefeatDuellist(0);
    if (Arena[1].Life < 0) DefeatDuellist(1);  // after a defeat both seats are free
    for (ArenaSeat& s : Arena) {
      if (s.Free()) continue;
      // With 100 stamina, a resume of 10 and a move costing 25, the next round starts at 85. An
      // idle duellist pays nothing and gains the full 10.
      s.Stamina += room_.Config().BW_Resume - s.MoveCost;
      s.MoveType.clear();
      s.MovePosition.clear();
      s.MoveCost = 0;
      s.MovePower = 0;
    }
    return;
  }
  // Reached when someone left during the duel: whoever remains wins, and with both seats empty the
  // timer simply stops.
  if (!Arena[0].Free()) WinByDefault(0);
  if (!Arena[1].Free()) WinByDefault(1);
  duel_round_timer_.Stop();
}

void DuelArena::WinByDefault(int seat) {
  Say("Blue", "比武", Arena[static_cast<size_t>(seat)].Name, "", "因对方逃离擂台，%1获胜。");
  // The reward reads the ID and the remaining life from the seat, so it has to come before the
  // seat is cleared.
  RewardDuelWinner(seat);
  ClearArenaSeat(seat);
  DuelRound = -1;
}

// ---------------------------------------------------------------------------------------
// The end of a duel

void DuelArena::DefeatDuellist(int loser) {
  if (loser < 0 || loser > 1) return;
  int winner = 1 - loser;
  ArenaSeat& lost = Arena[static_cast<size_t>(loser)];
  std::string winner_name = Arena[static_cast<size_t>(winner)].Name;
  std::string loser_name = lost.Name;
  const char* text = "%2终因体力不支被%1打下了擂台";
  if (formal_) {
    // BiWuSQL is the operators' own list of assignments; nothing is said of a defeat not written.
    bool punished = !Guarded(game_, "比武", lost.ID, "", [&] {
                       Characters(game_.Db()).Change(lost.ID).SetSql(room_.Config().BiWuSQL).Run();
                       return Outcome{};
                     }).failed;
    if (punished) {
      Say("blue", "比武", winner_name, loser_name, text + DelUserInText(loser_name));
      if (Holder(lost)) room_.ReleaseSlot(lost.slot);  // which also clears his seat
    }
    RewardDuelWinner(winner);
  } else {
    Say("blue", "比武", winner_name, loser_name, text);
  }
  ClearArenaSeat(loser);
  ClearArenaSeat(winner);
  duel_round_timer_.Stop();
}

// The winner of a formal duel gets back what is left of his stake, never less than nothing.
void DuelArena::RewardDuelWinner(int seat) {
  if (!formal_ || seat < 0 || seat > 1) return;
  const ArenaSeat& s = Arena[static_cast<size_t>(seat)];
  if (s.Free()) return;
  int64_t back = std::max<int64_t>(s.Life, 0);
  Guarded(game_, "比武", s.ID, "", [&] {
    Characters(game_.Db()).Change(s.ID).Add(column::kLife, back).Run();
    return Outcome{};
  });
}

void DuelArena::ClearArenaSeat(int seat) {
  if (seat < 0 || seat > 1) return;
  ArenaSeat& s = Arena[static_cast<size_t>(seat)];
  // Has to run before the reset, since it finds the visitor through the seat's slot and ID and
  // needs the guarded flag.
  Guard(s, false);
  s = ArenaSeat{};  // the moves too: a newcomer never inherits one
}

// Empties the seat without stopping the timer or returning a stake; the next tick then finds the
// opponent alone and lets him win by default.
void DuelArena::LeaveArena(int slot) {
  std::optional<int> seat = SeatOf(slot);
  if (!seat) return;
  Say("green", "比武", room_.Slot(slot).Name, "", "%1退出比武。");
  ClearArenaSeat(*seat);
}

// ---------------------------------------------------------------------------------------
// The commands

namespace {

DuelArena& ArenaOf(const CommandLine& l) { return l.room.Part<DuelArena>(); }

const RefusalRule kDuelList[] = {
    {[](const CommandLine& l) { return !l.room.Config().BiWu; }, "该室不允许比武。"},
    {[](const CommandLine& l) { return ArenaOf(l).SeatOf(l.slot).has_value(); }, "你已经在擂台上了。"},
    {[](const CommandLine& l) { return ArenaOf(l).Full(); }, "当前擂台已经有人在比武了。"},
};
const RefusalRule kMoveList[] = {
    {NoB, "命令格式错误，正确格式是：/比试 招式ID号"},
    {[](const CommandLine& l) { return !ArenaOf(l).SeatOf(l.slot); }, "你不是比武者，不能出招！"},
    {[](const CommandLine& l) { return ArenaOf(l).DuelRound < 0; }, "比武未开始，不能出招！"},
};

}  // namespace

constinit const RefusalRules kDuelRules = kDuelList;
constinit const RefusalRules kMoveRules = kMoveList;

Outcome DuelCommand(const CommandLine& l) {
  ArenaOf(l).JoinArena(l);
  return {};
}

Outcome MoveCommand(const CommandLine& l) {
  ArenaOf(l).PlayMove(l.slot, FormNumber(l.b));
  return {};
}

Outcome ConcedeCommand(const CommandLine& l) {
  l.room.Part<DuelArena>().LeaveArena(l.slot);
  return {};
}

}  // namespace jade
