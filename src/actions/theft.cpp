// Stealing silver (偷钱) and catching recent thieves (捉贼).
#include "actions/theft.h"

#include <algorithm>

#include "actions/combat.h"
#include "chat/room.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"

namespace jade {

namespace {

const char* const kThiefProfession = "小偷";
const char* const kConstableProfession = "巡捕";
const char* const kStealFailure = "偷钱程序出现内部错误。";
const char* const kCatchFailure = "调用捉贼程序时出错。";
const char* const kStealFailed = "%1偷钱失败。";

constexpr int64_t kWeakThiefBeating = 500;  // life lost by a thief too weak to steal
constexpr int64_t kCaughtThiefBeating = 1000;
constexpr int64_t kWrongCatchFine = 1000;  // deposit lost by a wrong accusation
constexpr int64_t kWeakThiefLevel = 100;   // a thief needs more cultivation than this
constexpr int kStealRollRange = 100;
constexpr int kSkillRollRange = 10;

}  // namespace

int64_t StealLevelTerm(int64_t thief_level, int64_t victim_level, int touqian_djc) {
  if (touqian_djc <= 0) return 0;
  return std::min<int64_t>((thief_level - victim_level) / touqian_djc, 20);
}

int StealPercentage(int asked) { return std::clamp(asked, 30, 99); }

// Stealing

namespace {

Outcome JailDebtor(Room& room, Game& game, int ts, int vs) {
  Characters(game.Db())
      .Change(room.Slot(vs).ID)
      .Set(column::kToken, "欠债")
      .Set(column::kState, state::kJail)
      .Where("C11<>?", {state::kDead})
      .Run();
  std::string text = "%2因欠债累累，被%1告上了官府";
  TellLeaving(room, vs, room.Slot(ts).Name, room.Slot(vs).Name, text);
  room.ReleaseSlot(vs);
  return Done(text);
}

Outcome JailThief(Room& room, Game& game, int ts, int vs) {
  Characters(game.Db()).Change(room.Slot(ts).ID).Set(column::kToken, "偷钱").Set(column::kState, state::kJail).Run();
  TellLeaving(room, ts, room.Slot(ts).Name, room.Slot(vs).Name, "你因倫钱被捕了");
  room.ReleaseSlot(ts);
  return Done("%1刚刚把手伸进%2的钱袋，就被六扇门的人发现了");
}

Outcome Beat(Game& game, int id, int64_t life, const char* text) {
  if (!LowerColumn(game.Db(), id, column::kLife, life)) return Refused(kTooMuchText);
  return Done(text);
}

Outcome TakeSilver(Room& room, Game& game, int ts, int vs, int64_t percentage, int64_t level_term,
                         const ResultSet& me, const ResultSet& prey) {
  Visitor& thief = room.Slot(ts);
  bool professional = thief.Profession == kThiefProfession;
  int64_t amount = percentage * prey.Int64(column::kSilver) / 100;
  bool learns = professional && game.GetRandom().Below(kSkillRollRange) >= thief.Skill / 10 && level_term < 6 &&
                amount > 100;
  if (!FitsColumn(me.Int64(column::kSilver) + amount) || !FitsColumn(me.Int64(column::kSkill) + 1)) {
    return Refused(kTooMuchText);
  }
  Database& db = game.Db();
  DbTransaction tx(db);
  Characters chars(db);
  chars.Change(room.Slot(vs).ID).Add(column::kSilver, -amount).Run();
  chars.Change(thief.ID).Add(column::kSilver, amount).Add(column::kSkill, learns ? 1 : 0).Run();
  if (professional) ThiefList(db).Record(thief.ID);
  tx.Commit();
  std::string sum = std::to_string(amount);
  std::string text = level_term <= 5 ? "有人在%2的身上轻轻碰了一下，不知不觉的偷了" + sum + "两的银子"
                                     : "%1连偷带抢地从%2身上拿走了" + sum + "两的银子";
  if (!learns) return Done(text);
  ++thief.Skill;
  return Done(text + "（偷技上升1点）");
}

Outcome Steal(Room& room, Game& game, int ts, int vs, int percentage) {
  Visitor& thief = room.Slot(ts);
  Characters chars(game.Db());
  ResultSet me = chars.Read(thief.ID, {"C17", "N4", "N6", "N9"});
  if (me.Eof()) return Done(kStealFailed);
  if (me.Int64(column::kLevel) <= kWeakThiefLevel) {
    return Beat(game, thief.ID, kWeakThiefBeating, "%1弱不经风连走路也没有气力，也想偷钱，换来的是一阵拳打脚踢");
  }
  thief.Level = me.Int(column::kLevel);
  thief.Profession = me.Text(column::kProfession);
  thief.Skill = me.Int(column::kSkill);
  ResultSet prey = chars.Read(room.Slot(vs).ID, {"C11", "N4", "N6"});
  if (prey.Eof() || prey.Text(column::kState) == "死") return Done(kStealFailed);
  if (prey.Int64(column::kSilver) < 0) return JailDebtor(room, game, ts, vs);
  int64_t term = StealLevelTerm(thief.Level, prey.Int64(column::kLevel), game.settings.TouQianDJC);
  int64_t roll = game.GetRandom().Below(kStealRollRange) + term;
  if (thief.Profession == kThiefProfession) roll += thief.Skill;
  int64_t wanted = StealPercentage(percentage);
  if (roll > wanted) return TakeSilver(room, game, ts, vs, wanted, term, me, prey);
  if (roll >= 10) return Beat(game, thief.ID, kCaughtThiefBeating, "%1想偷%2的钱时被发现了，大家围上来一顿毒打");
  return JailThief(room, game, ts, vs);
}

}  // namespace

Outcome StealSilver(Room& room, Game& game, int thief_slot, int victim_slot, int percentage) {
  return Guarded(game, "偷钱", room.Slot(thief_slot).ID, kStealFailure,
                 [&] { return Steal(room, game, thief_slot, victim_slot, percentage); });
}

// ---------------------------------------------------------------------------------------
// Catching thieves

namespace {

Outcome Catch(Game& game, int catcher, int suspect, bool& caught) {
  Database& db = game.Db();
  if (!ThiefList(db).Contains(suspect)) {
    if (!LowerColumn(db, catcher, column::kDeposit, kWrongCatchFine)) return Refused(kTooMuchText);
    return Done("%1认为%2是小偷，但事实证明%2未曾偷人钱财。%1被罚款1000两存款。");
  }
  Characters chars(db);
  ResultSet me = chars.Read(catcher, {"C17", "N6"});
  if (me.Eof()) return Done("%1可能未正常登录。");
  if (me.Text(column::kProfession) != kConstableProfession) return Done("%1，你不是巡捕，不能随便捉人。");
  ResultSet thief = chars.Read(suspect, {"N6"});
  if (thief.Eof()) return Done("%2可能未正常登录。");
  int64_t seized = thief.Int64(column::kSilver);
  if (!FitsColumn(me.Int64(column::kSilver) + seized)) return Refused(kTooMuchText);
  DbTransaction tx(db);
  // Taken off the list first: of two constables on two processes, one catches the thief.
  if (!ThiefList(db).Remove(suspect)) return Done("%2可能未正常登录。");
  chars.Change(suspect).Set(column::kToken, "偷钱被巡捕逮捕").Set(column::kState, state::kJail).Set(column::kSilver, 0).Run();
  chars.Change(catcher).Add(column::kSilver, seized).Run();
  tx.Commit();
  caught = true;
  return Done("%2因偷钱被巡捕捉住关进了牢房，并被巡捕没收了全部的银两。");
}

}  // namespace

Outcome CatchThief(Game& game, int catcher_id, int suspect_id, bool& caught) {
  return Guarded(game, "捉贼", catcher_id, kCatchFailure, [&] { return Catch(game, catcher_id, suspect_id, caught); });
}

// ---------------------------------------------------------------------------------------
// The commands

namespace {

const RefusalRule kStealList[] = {
    NamingTarget([](const CommandLine& l) { return !l.room.Config().Glom; }, "本室不允许偷钱。"),
    NamingTarget(NoB, "命令格式错，正确格式是：/偷钱 偷百分几。"),
    NamingTarget(SpeakerMinor, "你小小年纪就想做坏事，小心被捉着打个半死的！"),
    NamingTarget(NoFoe, "%2不在线，无法偷他的钱。"),
    NamingTarget([](const CommandLine& l) {
      const Visitor &s = l.Speaker(), &t = l.Target();
      return s.Protected || t.Protected || t.IsRobber || s.Hidden;
    }, "你或对方已经申请了聊天保护，暂时不能偷钱。"),
    NamingTarget(TargetMinor, "请不要偷未成年人的钱。"),
    {EitherOfficer, nullptr, "red", true, true,
     [](const CommandLine& l) { return AdminNames(l, "、") + "的钱不能乱偷，也不能偷别人。"; }},
};

const RefusalRule kCatchList[] = {
    NamingTarget([](const CommandLine& l) { return l.Speaker().Profession != kConstableProfession; },
                 "你不是巡捕，不能捉贼。"),
    NamingTarget(NoFoe, "%2不在线，不能捉他。"),
};

}  // namespace

constinit const RefusalRules kStealRules = kStealList;
constinit const RefusalRules kCatchRules = kCatchList;

Outcome StealCommand(const CommandLine& l) {
  int ts = l.TargetSlot().value();
  return Announced(StealSilver(l.room, l.game, l.slot, ts, FormNumber(l.b, 30)), "Red", "偷钱", PartiesOf(l));
}

Outcome CatchThiefCommand(const CommandLine& l) {
  int ts = l.TargetSlot().value();
  Parties p = PartiesOf(l);
  bool caught = false;
  Outcome out = CatchThief(l.game, l.Speaker().ID, l.Target().ID, caught);
  if (caught) {
    out.text += DelUserInText(p.target);
    l.room.ReleaseSlot(ts);
  }
  return Announced(std::move(out), "red", "捉贼", p);
}

}  // namespace jade
