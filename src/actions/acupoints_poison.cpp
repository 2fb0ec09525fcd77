// 点穴 and 解穴, antidotes and poisons, medicines.
#include <algorithm>

#include "actions/items.h"
#include "actions/items_common.h"
#include "chat/room.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "game/session.h"
#include "http/request.h"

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
constexpr double kPointLockBound = 0.05;  // a shorter lock is a pressed point, not a detention
constexpr int kDoseRollRange = 100;
constexpr int kDoseFailsAtOrBelow = 50;

bool FreezesOnly(const std::string& kind) { return kind == "呆穴" || kind == "呆"; }

ActionOutcome Press(Room& room, Game& game, int as, int ts, const std::string& kind) {
  Visitor& a = room.Slot(as);
  Visitor& t = room.Slot(ts);
  Database& db = game.Db();
  ResultSet me = db.Query("select C7,C11,N4 from Y where ID=? LIMIT 1", {IdOf(a)});
  if (me.Eof()) return {};
  std::string state = me.Text("C11");
  if (me.Text("C7") != a.Token || state == state::kDead || state == "牢" || state == state::kCriminal) {
    return {kPointVoid};
  }
  a.Level = me.Int("N4");
  // The inner force is spent whatever follows.
  if (!ApplyChanges(db, IdOf(a), {{column::kInnerForce, -int64_t{game.settings.DianXueNL}}, {column::kKillingAura, kPointAura}})) {
    return {kTooMuchText, true};
  }
  if (db.Query("select ID from Y where ID=? LIMIT 1", {IdOf(t)}).Eof()) return {kPointVoid};
  if (int64_t{a.Level} - t.Level < game.settings.DianXueWG) return {"%1对%2使用了点穴术，只感到自己的手一阵发麻。"};
  if (FreezesOnly(kind)) {
    Characters(db).Set(IdOf(t), column::kLastLogin, DayLock(game, kFreezeLockDays));
    FreezeVisitor(room, ts);
    return {"%1伸出两根手指，在%2的身上轻轻一点，%2呆呆地不动了……"};
  }
  Characters(db).Set(IdOf(t), column::kLastLogin, DayLock(game, kKnockOutLockDays));
  std::string text = "%1伸出两根手指，在%2的身上用力一点，%2当场昏倒……" + DelUserInText(t.Name);
  TellSlot(room, game, ts, a.Name, t.Name, text);
  room.ReleaseSlot(ts);
  return {text};
}

ActionOutcome Release(Room& room, Game& game, int as, const std::string& name) {
  Visitor& a = room.Slot(as);
  Database& db = game.Db();
  ResultSet me = db.Query("select N4 from Y where ID=? LIMIT 1", {IdOf(a)});
  if (me.Eof()) return {kReleaseFailed};
  a.Level = me.Int("N4");
  if (!ApplyChanges(db, IdOf(a), {{column::kInnerForce, -int64_t{game.settings.DianXueNL}}})) return {kTooMuchText, true};
  ResultSet p = db.Query("select ID,N4,D2 from Y where C3=? LIMIT 1", {name});
  if (p.Eof()) return {kReleaseFailed};
  if (int64_t{a.Level} < p.Int64("N4") + game.settings.JieXueWG) return {"%1，你的修行不够，不能解穴"};
  if (std::optional<int> slot = room.FindSlotByName(name)) {
    Visitor& v = room.Slot(*slot);
    v.LastActive = room.Now();
    v.FrozenUntil = 0;
  }
  double now = game.GetClock().NowDayNumber();
  double ahead = p.Double("D2") - now;
  if (ahead > 0 && ahead < kPointLockBound) {
    Characters(db).Set(p.Int("ID"), column::kLastLogin, now);
    return {"%1在%2的屁股上踢了一脚，%2终于能动了！"};
  }
  return {"%2对%1说: 我未被点穴，不要你多心。"};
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

const Dose kAntidote{"解药", "解毒", "调用解毒程序时出错。", "%1可能未正常登录。", "%1，你无此解药。",
                     "%1给%2服用了", "%1对自己使用了解药", "，增加神志", "%1对%2使用了解药", "，增加神志"};
const Dose kPoison{"毒药", "下毒", "调用下毒程序时出错。", "%1可能未正常登录", "%1，你无此毒药。",
                   "有人对%2偷偷地下了", "%1对自己下了", "，使自己的神志", "有人对%2偷偷地下了", "，使%2的神志"};

ActionOutcome GiveDose(Room& room, Game& game, int as, int ts, int goods_id, const Dose& d) {
  Database& db = game.Db();
  int actor = IdOf(room.Slot(as));
  std::optional<std::string> list = CarriedList(db, actor);
  if (!list) return {d.no_login};
  std::optional<Goods> g = CarriedGoods(db, goods_id, d.kind, *list);
  if (!g) return {d.none};
  RemoveListItem(*list, std::to_string(goods_id));
  std::string name = ScriptText(g->name);
  if (game.GetRandom().Below(kDoseRollRange) <= kDoseFailsAtOrBelow) return {d.missed + name + "，但未成功"};
  std::string amount = std::to_string(g->n3);
  if (as == ts) {
    if (!ApplyChanges(db, actor, {{column::kSanity, g->n3}}, &*list)) return {kTooMuchText, true};
    return {d.on_self + name + d.self_effect + amount};
  }
  DbTransaction tx(db);
  if (!ApplyChanges(db, IdOf(room.Slot(ts)), {{column::kSanity, g->n3}})) return {kTooMuchText, true};
  WriteGoodsList(db, actor, *list);
  tx.Commit();
  return {d.on_other + name + d.other_effect + amount};
}

ActionOutcome Medicine(Room& room, Game& game, int as, int ts, int goods_id) {
  Database& db = game.Db();
  int actor = IdOf(room.Slot(as));
  std::optional<std::string> list = CarriedList(db, actor);
  if (!list) return {"%1可能未正常登录。"};
  std::optional<Goods> g = CarriedGoods(db, goods_id, "药品", *list);
  if (!g) return {"%1，你无此药品。"};
  RemoveListItem(*list, std::to_string(goods_id));
  std::string effect = ScriptText(g->name) + "，内力+" + std::to_string(g->n3) + "，生命+" + std::to_string(g->n4);
  if (as == ts) {
    if (!ApplyChanges(db, actor, {{column::kInnerForce, g->n3}, {column::kLife, g->n4}}, &*list)) {
      return {kTooMuchText, true};
    }
    return {"%1对自己使用了药品" + effect};
  }
  DbTransaction tx(db);
  if (!ApplyChanges(db, IdOf(room.Slot(ts)), {{column::kInnerForce, g->n3}, {column::kLife, g->n4}})) {
    return {kTooMuchText, true};
  }
  WriteGoodsList(db, actor, *list);
  tx.Commit();
  return {"%1对%2使用了药品" + effect};
}

}  // namespace

void FreezeVisitor(Room& room, int slot) {
  Visitor& v = room.Slot(slot);
  v.FrozenUntil = std::max(v.LastActive, room.Now()) + kFreezeSeconds;
  v.LastActive = v.FrozenUntil;
}

ActionOutcome PressPoint(Room& room, Game& game, int actor_slot, int target_slot, const std::string& kind) {
  return Guarded(game, "点穴", std::to_string(room.Slot(actor_slot).ID), kPointFailure,
                 [&] { return Press(room, game, actor_slot, target_slot, kind); });
}

ActionOutcome ReleasePoint(Room& room, Game& game, int actor_slot, const std::string& name) {
  return Guarded(game, "解穴", std::to_string(room.Slot(actor_slot).ID), kPointFailure,
                 [&] { return Release(room, game, actor_slot, name); });
}

ActionOutcome GiveAntidote(Room& room, Game& game, int actor_slot, int target_slot, int goods_id) {
  return Guarded(game, kAntidote.what, std::to_string(room.Slot(actor_slot).ID), kAntidote.failure,
                 [&] { return GiveDose(room, game, actor_slot, target_slot, goods_id, kAntidote); });
}

ActionOutcome GivePoison(Room& room, Game& game, int actor_slot, int target_slot, int goods_id) {
  return Guarded(game, kPoison.what, std::to_string(room.Slot(actor_slot).ID), kPoison.failure,
                 [&] { return GiveDose(room, game, actor_slot, target_slot, goods_id, kPoison); });
}

ActionOutcome UseMedicine(Room& room, Game& game, int actor_slot, int target_slot, int goods_id) {
  return Guarded(game, "用药", std::to_string(room.Slot(actor_slot).ID), "调用用药程序时出错。",
                 [&] { return Medicine(room, game, actor_slot, target_slot, goods_id); });
}

// ---------------------------------------------------------------------------------------
// The commands

std::string PressPointCommand(const CommandLine& l) {
  Visitor& u = l.Speaker();
  const Settings& s = l.game.settings;
  if (!l.room.Config().DianXue) return Refuse(l, "red", true, "该聊天室的点穴功能已经关闭！");
  if (!u.IsMember && s.Member && s.DianXueOnlyMember) return Refuse(l, "red", true, "该聊天室的点穴功能只有会员才可以使用！");
  if (l.b.empty()) return Refuse(l, "red", true, "命令格式错，正确格式是：/点穴 类型(呆穴/晕穴)。");
  std::optional<int> ts = l.room.FindSlotByName(l.d);
  if (!ts) return Refuse(l, "red", true, "%2不在线，对能对他点穴。", l.d);
  Visitor& t = l.room.Slot(*ts);
  if (u.Protected || t.Protected) return Refuse(l, "red", true, "你或对方已经申请了聊天保护，暂时不能点穴。", l.d);
  // A target of either officers' sect is refused, and a speaker of the room's Admin sect; the
  // PowerAdmin sect may press points.
  if (IsOfficer(l.room, l.game, t) || (!u.Sect.empty() && u.Sect == l.room.Config().Admin)) {
    return Refuse(l, "red", true, "不能点管理员的穴，管理员也不能点别人。", l.d);
  }
  if (l.room.Now() - u.EnterTime < kQiSeconds + 1) return Refuse(l, "red", true, "你现在需要聚气，暂时不能使用点穴术。");
  u.EnterTime += kQiSeconds;  // unused qi accumulates
  std::string speaker = u.Name, target = t.Name;
  Announce(l, PressPoint(l.room, l.game, l.slot, *ts, l.b), {"Red", "点穴"}, speaker, target, *ts);
  return "";
}

std::string ReleasePointCommand(const CommandLine& l) {
  if (l.b.empty()) return Refuse(l, "red", true, "命令格式错，正确格式是：/解穴 要解穴的名字。");
  std::string speaker = l.Speaker().Name;
  Announce(l, ReleasePoint(l.room, l.game, l.slot, l.b), {"blue", "解穴"}, speaker, l.b, l.slot);
  return "";
}

namespace {

using DoseAction = ActionOutcome (*)(Room&, Game&, int, int, int);

std::string DoseCommand(const CommandLine& l, const char* format, const std::string& offline, DoseAction act,
                        const Announcement& how) {
  if (l.b.empty()) return Refuse(l, "red", true, format);
  std::optional<int> ts = l.room.FindSlotByName(l.d);
  if (!ts) return Refuse(l, "red", true, offline, l.d);
  std::string speaker = l.Speaker().Name, target = l.room.Slot(*ts).Name;
  Announce(l, act(l.room, l.game, l.slot, *ts, FormNumber(l.b)), how, speaker, target, *ts);
  return "";
}

}  // namespace

std::string AntidoteCommand(const CommandLine& l) {
  return DoseCommand(l, "命令格式错，正确格式是：/解毒 解药的ID号。", ScriptText(l.d) + "不在线，无法给他解毒。",
                     GiveAntidote, {"blue", "解毒", Audience::kPair});
}

std::string PoisonCommand(const CommandLine& l) {
  return DoseCommand(l, "命令格式错，正确格式是：/下毒 毒药的ID号。", "%2不在线，无法对他下毒。", GivePoison,
                     {"Red", "下毒"});
}

std::string MedicineCommand(const CommandLine& l) {
  std::optional<int> ts = l.room.FindSlotByName(l.d);
  if (!ts) return Refuse(l, "red", true, "%2不在线，无法使用药品。", l.d);
  if (l.b.empty()) return Refuse(l, "red", true, "命令格式错，正确格式是：/用药 药品ID号。");
  std::string speaker = l.Speaker().Name, target = l.room.Slot(*ts).Name;
  Announce(l, UseMedicine(l.room, l.game, l.slot, *ts, FormNumber(l.b)), {"Blue", "用药", Audience::kPair}, speaker,
           target, *ts);
  return "";
}

}  // namespace jade
