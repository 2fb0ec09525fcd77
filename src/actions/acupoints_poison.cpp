// 点穴 and 解穴, antidotes and poisons, medicines.
#include "actions/acupoints_poison.h"

#include <algorithm>

#include "actions/items_common.h"
#include "chat/room.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "game/session.h"

namespace jade {

using namespace items;

namespace {

const char* const kPointFailure = "程序出现内部错误。";
const char* const kPointVoid = "%1对%2的点穴无效。";
const char* const kReleaseFailed = "%1对%2的解穴失败。";
constexpr int64_t kQiSeconds = 60;      // one use of the pressure-point qi
constexpr int64_t kPointAura = 3;       // 杀气 of a pressed point
constexpr double kFreezeLockDays = 0.01;
constexpr double kKnockOutLockDays = 0.04;
// Release compares the time left on a lock with this bound. Both lengths above, 0.01 and 0.04 day
// (about 14 and 58 minutes), must stay below it, or a freshly pressed point would pass for a
// longer lock and not be lifted.
constexpr double kPointLockBound = 0.05;  // a shorter lock is a pressed point, not a detention
constexpr int kDoseRollRange = 100;
constexpr int kDoseFailsAtOrBelow = 50;

bool FreezesOnly(const std::string& kind) { return kind == "呆穴" || kind == "呆"; }

Outcome Press(Room& room, Game& game, int as, int ts, const std::string& kind, const SessionCheck& me) {
  Visitor& a = room.Slot(as);
  Visitor& t = room.Slot(ts);
  Database& db = game.Db();
  if (!me.Valid()) return Done(kPointVoid);
  std::string state = me.row.Text(column::kState);
  if (state == state::kDead || state == "牢" || state == state::kCriminal) return Done(kPointVoid);
  a.Level = me.row.Int(column::kLevel);
  // The inner force is spent whatever follows.
  if (!ApplyChanges(db, a.ID, {{column::kInnerForce, -int64_t{game.settings.DianXueNL}}, {column::kKillingAura, kPointAura}})) {
    return Refused(kTooMuchText);
  }
  if (db.Query("select ID from Y where ID=? LIMIT 1", {t.ID}).Eof()) return Done(kPointVoid);
  if (int64_t{a.Level} - t.Level < game.settings.DianXueWG) return Done("%1对%2使用了点穴术，只感到自己的手一阵发麻。");
  if (FreezesOnly(kind)) {
    Characters(db).Set(t.ID, column::kLastLogin, DayLock(game, kFreezeLockDays));
    FreezeVisitor(room, ts);
    return Done("%1伸出两根手指，在%2的身上轻轻一点，%2呆呆地不动了……");
  }
  Characters(db).Set(t.ID, column::kLastLogin, DayLock(game, kKnockOutLockDays));
  std::string text = "%1伸出两根手指，在%2的身上用力一点，%2当场昏倒……" + DelUserInText(t.Name);
  room.Say({.text = text, .colour = "blue", .kind = "系统", .speaker = a.Name, .target = t.Name}, ts);
  room.ReleaseSlot(ts);
  return Done(text);
}

Outcome Release(Room& room, Game& game, int as, const std::string& name) {
  Visitor& a = room.Slot(as);
  Database& db = game.Db();
  ResultSet me = db.Query("select N4 from Y where ID=? LIMIT 1", {a.ID});
  if (me.Eof()) return Done(kReleaseFailed);
  a.Level = me.Int("N4");
  if (!ApplyChanges(db, a.ID, {{column::kInnerForce, -int64_t{game.settings.DianXueNL}}})) return Refused(kTooMuchText);
  ResultSet p = db.Query("select ID,N4,D2 from Y where C3=? LIMIT 1", {name});
  if (p.Eof()) return Done(kReleaseFailed);
  if (int64_t{a.Level} < p.Int64("N4") + game.settings.JieXueWG) return Done("%1，你的修行不够，不能解穴");
  if (std::optional<int> slot = room.FindSlotByName(name)) {
    Visitor& v = room.Slot(*slot);
    v.LastActive = room.Now();
    v.FrozenUntil = 0;
  }
  double now = game.GetClock().NowDayNumber();
  double ahead = p.Double("D2") - now;
  if (ahead > 0 && ahead < kPointLockBound) {
    Characters(db).Set(p.Int("ID"), column::kLastLogin, now);
    return Done("%1在%2的屁股上踢了一脚，%2终于能动了！");
  }
  return Done("%2对%1说: 我未被点穴，不要你多心。");
}

// The antidote and the poison differ in the goods kind and the texts.
struct Dose {
  const char* kind;  // W.C1
  const char* what;  // for the log
  const char* failure;
  const char* no_login;
  const char* none;
  const char* missed;      // + name + "，但未成功"
  const char* on_self;     // + name + self_effect + W.N3
  const char* self_effect;
  const char* on_other;    // + name + other_effect + W.N3
  const char* other_effect;
};

// The texts are matched to the fields by position, so a field added to Dose or moved in it has to
// be followed here and in kPoison.
const Dose kAntidote{"解药", "解毒", "调用解毒程序时出错。", "%1可能未正常登录。", "%1，你无此解药。",
                     "%1给%2服用了", "%1对自己使用了解药", "，增加神志", "%1对%2使用了解药", "，增加神志"};
const Dose kPoison{"毒药", "下毒", "调用下毒程序时出错。", "%1可能未正常登录", "%1，你无此毒药。",
                   "有人对%2偷偷地下了", "%1对自己下了", "，使自己的神志", "有人对%2偷偷地下了", "，使%2的神志"};

Outcome GiveDose(Room& room, Game& game, int as, int ts, int goods_id, const Dose& d) {
  Database& db = game.Db();
  int actor = room.Slot(as).ID;
  std::optional<std::string> list = CarriedList(db, actor);
  if (!list) return Done(d.no_login);
  std::optional<Goods> g = CarriedGoods(db, goods_id, d.kind, *list);
  if (!g) return Done(d.none);
  RemoveListItem(*list, std::to_string(goods_id));
  std::string name = ScriptText(g->name);
  if (game.GetRandom().Below(kDoseRollRange) <= kDoseFailsAtOrBelow) return Done(d.missed + name + "，但未成功");
  std::string amount = std::to_string(g->n3);
  if (as == ts) {
    if (!ApplyChanges(db, actor, {{column::kSanity, g->n3}}, &*list)) return Refused(kTooMuchText);
    return Done(d.on_self + name + d.self_effect + amount);
  }
  DbTransaction tx(db);
  if (!ApplyChanges(db, room.Slot(ts).ID, {{column::kSanity, g->n3}})) return Refused(kTooMuchText);
  WriteGoodsList(db, actor, *list);
  tx.Commit();
  return Done(d.on_other + name + d.other_effect + amount);
}

Outcome Medicine(Room& room, Game& game, int as, int ts, int goods_id) {
  Database& db = game.Db();
  int actor = room.Slot(as).ID;
  std::optional<std::string> list = CarriedList(db, actor);
  if (!list) return Done("%1可能未正常登录。");
  std::optional<Goods> g = CarriedGoods(db, goods_id, "药品", *list);
  if (!g) return Done("%1，你无此药品。");
  RemoveListItem(*list, std::to_string(goods_id));
  std::string effect = ScriptText(g->name) + "，内力+" + std::to_string(g->n3) + "，生命+" + std::to_string(g->n4);
  if (as == ts) {
    if (!ApplyChanges(db, actor, {{column::kInnerForce, g->n3}, {column::kLife, g->n4}}, &*list)) {
      return Refused(kTooMuchText);
    }
    return Done("%1对自己使用了药品" + effect);
  }
  DbTransaction tx(db);
  if (!ApplyChanges(db, room.Slot(ts).ID, {{column::kInnerForce, g->n3}, {column::kLife, g->n4}})) {
    return Refused(kTooMuchText);
  }
  WriteGoodsList(db, actor, *list);
  tx.Commit();
  return Done("%1对%2使用了药品" + effect);
}

}  // namespace

// Freezes add up, because LastActive is set to the end of the freeze and the next call counts from
// there. With F for kFreezeSeconds, a visitor frozen at 1000 is held until 1000+F, and one pressed
// again before then until 1000+2F.
void FreezeVisitor(Room& room, int slot) {
  Visitor& v = room.Slot(slot);
  v.FrozenUntil = std::max(v.LastActive, room.Now()) + kFreezeSeconds;
  v.LastActive = v.FrozenUntil;
}

Outcome ReleasePoint(Room& room, Game& game, int actor_slot, const std::string& name) {
  return Guarded(game, "解穴", room.Slot(actor_slot).ID, kPointFailure,
                 [&] { return Release(room, game, actor_slot, name); });
}

Outcome GiveAntidote(Room& room, Game& game, int actor_slot, int target_slot, int goods_id) {
  return Guarded(game, kAntidote.what, room.Slot(actor_slot).ID, kAntidote.failure,
                 [&] { return GiveDose(room, game, actor_slot, target_slot, goods_id, kAntidote); });
}

Outcome GivePoison(Room& room, Game& game, int actor_slot, int target_slot, int goods_id) {
  return Guarded(game, kPoison.what, room.Slot(actor_slot).ID, kPoison.failure,
                 [&] { return GiveDose(room, game, actor_slot, target_slot, goods_id, kPoison); });
}

Outcome UseMedicine(Room& room, Game& game, int actor_slot, int target_slot, int goods_id) {
  return Guarded(game, "用药", room.Slot(actor_slot).ID, "调用用药程序时出错。",
                 [&] { return Medicine(room, game, actor_slot, target_slot, goods_id); });
}

// ---------------------------------------------------------------------------------------
// The commands

namespace {

bool EitherProtected(const CommandLine& l) { return l.Speaker().Protected || l.Target().Protected; }

const RefusalRule kPressPointList[] = {
    {[](const CommandLine& l) { return !l.room.Config().DianXue; }, "该聊天室的点穴功能已经关闭！"},
    {[](const CommandLine& l) { return l.game.settings.DianXueOnlyMember && NotMember(l); },
     "该聊天室的点穴功能只有会员才可以使用！"},
    {NoB, "命令格式错，正确格式是：/点穴 类型(呆穴/晕穴)。"},
    NamingTarget(NoTarget, "%2不在线，对能对他点穴。"),
    NamingTarget(EitherProtected, "你或对方已经申请了聊天保护，暂时不能点穴。"),
    // A target of either officers' sect is refused, and a speaker of the room's Admin sect;
    // the PowerAdmin sect may press points.
    NamingTarget([](const CommandLine& l) {
      return l.room.IsOfficer(l.Target()) || l.SpeakerRank() == Rank::kOfficer;
    }, "不能点管理员的穴，管理员也不能点别人。"),
    {[](const CommandLine& l) { return l.IdleSeconds() < kQiSeconds + 1; }, "你现在需要聚气，暂时不能使用点穴术。"},
};
const RefusalRule kReleasePointList[] = {{NoB, "命令格式错，正确格式是：/解穴 要解穴的名字。"}};
const RefusalRule kAntidoteList[] = {
    {NoB, "命令格式错，正确格式是：/解毒 解药的ID号。"},
    {NoTarget, nullptr, "red", true, true, [](const CommandLine& l) { return ScriptText(l.d) + "不在线，无法给他解毒。"; }},
};
const RefusalRule kPoisonList[] = {
    {NoB, "命令格式错，正确格式是：/下毒 毒药的ID号。"},
    NamingTarget(NoTarget, "%2不在线，无法对他下毒。"),
};
const RefusalRule kMedicineList[] = {
    NamingTarget(NoTarget, "%2不在线，无法使用药品。"),
    {NoB, "命令格式错，正确格式是：/用药 药品ID号。"},
};

using DoseAction = Outcome (*)(Room&, Game&, int, int, int);

Outcome DoseCommand(const CommandLine& l, DoseAction act, const char* colour, const char* kind, Audience to) {
  int ts = l.TargetSlot().value();
  Parties p{l.Speaker().Name, l.room.Slot(ts).Name};
  return Announced(act(l.room, l.game, l.slot, ts, FormNumber(l.b)), colour, kind, p, to, ts);
}

}  // namespace

constinit const RefusalRules kPressPointRules = kPressPointList;
constinit const RefusalRules kReleasePointRules = kReleasePointList;
constinit const RefusalRules kAntidoteRules = kAntidoteList;
constinit const RefusalRules kPoisonRules = kPoisonList;
constinit const RefusalRules kMedicineRules = kMedicineList;

Outcome PressPointCommand(const CommandLine& l) {
  Visitor& u = l.Speaker();
  int ts = l.TargetSlot().value();
  u.EnterTime += kQiSeconds;  // unused qi accumulates
  Parties p{u.Name, l.room.Slot(ts).Name};
  Outcome out = Guarded(l.game, "点穴", u.ID, kPointFailure,
                        [&] { return Press(l.room, l.game, l.slot, ts, l.b, l.Session()); });
  return Announced(std::move(out), "Red", "点穴", p);
}

Outcome ReleasePointCommand(const CommandLine& l) {
  Parties p{l.Speaker().Name, l.b};
  return Announced(ReleasePoint(l.room, l.game, l.slot, l.b), "blue", "解穴", p);
}

Outcome AntidoteCommand(const CommandLine& l) { return DoseCommand(l, GiveAntidote, "blue", "解毒", Audience::kPair); }

Outcome PoisonCommand(const CommandLine& l) { return DoseCommand(l, GivePoison, "Red", "下毒", Audience::kRoom); }

Outcome MedicineCommand(const CommandLine& l) { return DoseCommand(l, UseMedicine, "Blue", "用药", Audience::kPair); }

}  // namespace jade
