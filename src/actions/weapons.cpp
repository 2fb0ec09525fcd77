// Hidden weapons (投掷/暗器) and firearms (火器): the gun, the mine and the thunder bomb.
// Neither kills outright: life may fall below zero.
#include "actions/weapons.h"

#include <algorithm>
#include <span>
#include <vector>

#include "actions/items_common.h"
#include "chat/room.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"

namespace jade {

using namespace items;

namespace {

constexpr int kThrowRollRange = 100;
// The draw runs from 0 to 99 and has to exceed 60, so 61 to 99 hit: 39 throws in 100.
constexpr int kThrowMissesAtOrBelow = 60;
constexpr int64_t kFirearmAura = 2;  // 杀气 of every use of a firearm
constexpr int kShotRange = 11;       // a shot's strength 0..10 tenths
constexpr int kBombSpread = 9;       // the bomb lands up to 4 slots either side
constexpr int kBombReach = 4;

Outcome Throw(Room& room, Game& game, int as, int ts, int goods_id) {
  Database& db = game.Db();
  int actor = room.Slot(as).ID;
  std::optional<std::string> list = CarriedList(db, actor);
  if (!list) return Done("%1可能未正常登录");
  std::optional<Goods> g = CarriedGoods(db, goods_id, "暗器", *list);
  if (!g) return Done("%1，你没有此暗器");
  RemoveListItem(*list, std::to_string(goods_id));
  bool hit = game.GetRandom().Below(kThrowRollRange) > kThrowMissesAtOrBelow;
  DbTransaction tx(db);
  WriteGoodsList(db, actor, *list);  // spent whether it hits or not
  if (!hit) {
    tx.Commit();
    return Done("有人向%2投掷了暗器，但未投中");
  }
  if (!ApplyChanges(db, room.Slot(ts).ID, {{column::kInnerForce, g->n3}, {column::kLife, g->n4}})) {
    return Refused(kTooMuchText);
  }
  tx.Commit();
  return Done("有人向%2投掷了" + ScriptText(g->name) + "，使%2的内力减" + std::to_string(g->n3) + "生命减" +
          std::to_string(g->n4));
}

// The bounds are tested before Slot is indexed, so Shoot can ask about ts - 1 or ts + 1 at either
// end of the room.
bool Occupied(Room& room, int slot) { return slot >= 0 && slot < room.SlotCount() && !room.Slot(slot).Free(); }

// Lowers the life of every visitor hit in one statement; false, nothing written, when a
// result would not fit the column.
bool Wound(Database& db, const std::vector<int>& ids, int64_t damage) {
  // One "ID=?" is joined per visitor, so two ids give "ID=? or ID=?". The list must not be empty,
  // since the statement would then end in a bare "where"; Bomb returns early when it hit nobody.
  std::string where;
  std::vector<DbParam> params{static_cast<long long>(damage)};
  for (int id : ids) {
    where += (where.empty() ? "ID=?" : " or ID=?");
    params.emplace_back(id);
  }
  // Every result is checked before the update, so one visitor whose life would not fit spares the
  // whole group. The ids start at index 1 of params, hence the offset here and in the update,
  // which keeps them in step with the question marks.
  ResultSet lives = db.Query("select N2 from Y where " + where, std::span<const DbParam>(params).subspan(1));
  for (; !lives.Eof(); lives.Next()) {
    if (!FitsColumn(lives.Int64("N2") - damage)) return false;
  }
  Characters(db).ChangeWhere(where, std::vector<DbParam>(params.begin() + 1, params.end())).Add(column::kLife, -damage).Run();
  return true;
}

Outcome Shoot(Room& room, Game& game, int ts, const Goods& gun, bool loaded) {
  if (!loaded) return Done("%1身上已经没有子弹了，火枪成了废铁。");
  int s = game.GetRandom().Below(kShotRange);
  int64_t damage = gun.n3 * s / 10;
  if (s == 0) return Done("%1掏出火枪朝天上开了一枪，只看见树林里的小鸟吓的到处乱飞。");
  std::string wound = "(杀伤生命" + std::to_string(damage) + ")";
  if (s <= 5) {
    int stray = s <= 2 ? ts - 1 : ts + 1;
    if (!Occupied(room, stray)) return Done("%1掏出火枪向%2开了一枪，但只打到了地上。");
    const Visitor& v = room.Slot(stray);
    if (!Wound(game.Db(), {v.ID}, damage)) return Refused(kTooMuchText);
    return Done("%1掏出火枪向%2开了一枪，却打到了" + ScriptText(v.Name) + "的身上……" + wound);
  }
  if (!Wound(game.Db(), {room.Slot(ts).ID}, damage)) return Refused(kTooMuchText);
  return Done("%1掏出火枪对准%2“呯”的就是一枪，只见%2中弹后浑身是血。" + wound);
}

Outcome Bomb(Room& room, Game& game, int ts, const Goods& bomb) {
  int last = room.SlotCount() - 1;
  int centre = std::clamp(ts + kBombReach - game.GetRandom().Below(kBombSpread), 0, last);
  std::vector<int> slots{centre};
  if (centre < last) slots.push_back(centre + 1);
  if (centre > 0) slots.push_back(centre - 1);
  std::vector<int> ids;
  std::string names;
  for (int slot : slots) {
    if (!Occupied(room, slot)) continue;
    ids.push_back(room.Slot(slot).ID);
    names += (names.empty() ? "" : "、") + ScriptText(room.Slot(slot).Name);
  }
  const std::string thrown = "%1掏出一颗已经点燃的霹雳弹投向人群，“轰”的一声";
  if (ids.empty()) return Done(thrown + "爆炸了。");
  if (!Wound(game.Db(), ids, bomb.n3)) return Refused(kTooMuchText);
  return Done(thrown + "，只见" + names + "受了重伤。");
}

Outcome Fire(Room& room, Game& game, int as, int ts, int goods_id) {
  Database& db = game.Db();
  int actor = room.Slot(as).ID;
  std::optional<std::string> list = CarriedList(db, actor);
  if (!list) return Done("%1可能未正常登录");
  std::optional<Goods> g = CarriedGoods(db, goods_id, "火器", *list);
  if (!g) return Done("%1，你没有这个火器。");
  bool gun = g->name == "火枪";
  bool spent = RemoveListItem(*list, std::to_string(gun ? kBulletGoodsId : goods_id));
  DbTransaction tx(db);
  if (!ApplyChanges(db, actor, {{column::kKillingAura, kFirearmAura}}, &*list)) return Refused(kTooMuchText);
  Outcome out = Done("");
  if (gun) {
    out = Shoot(room, game, ts, *g, spent);
  } else if (g->name == "地雷") {
    room.traps.mine_slot = game.GetRandom().Below(room.SlotCount()) + 1;
    out = Done("有人在聊天室内埋下了一颗威力强大的地雷。看来总有一个人要踩上了。");
  } else if (g->name == "霹雳弹") {
    out = Bomb(room, game, ts, *g);
  }
  if (out.to == Audience::kSpeaker) return out;  // refused: the transaction is not committed, nothing spent
  tx.Commit();
  return out;
}

}  // namespace

Outcome ThrowHiddenWeapon(Room& room, Game& game, int actor_slot, int target_slot, int goods_id) {
  return Guarded(game, "暗器", room.Slot(actor_slot).ID, "调用暗器程序时出错。",
                 [&] { return Throw(room, game, actor_slot, target_slot, goods_id); });
}

Outcome UseFirearm(Room& room, Game& game, int actor_slot, int target_slot, int goods_id) {
  return Guarded(game, "火器", room.Slot(actor_slot).ID, "调用使用火器程序时出错。",
                 [&] { return Fire(room, game, actor_slot, target_slot, goods_id); });
}

// ---------------------------------------------------------------------------------------
// The commands

namespace {

bool Minor(const CommandLine& l, const Visitor& v) { return v.AgeDays < l.game.settings.NewUser; }

const RefusalRule kHiddenWeaponList[] = {
    {NoB, "命令格式错，正确格式是：/投掷 暗器的ID号。"},
    NamingTarget(NoTarget, "%2不在线，无法对他放暗器。"),
};
const RefusalRule kFirearmList[] = {
    {[](const CommandLine& l) { return !l.room.Config().Firearm; }, "本室严禁使用火器"},
    {NoB, "命令格式错，正确格式为：/火器 火器ID号"},
    {[](const CommandLine& l) { return Minor(l, l.Speaker()); }, "小孩子不要乱用火器。"},
    NamingTarget(NoTarget, "%2不在线，无法对他使用火器。"),
    NamingTarget([](const CommandLine& l) { return Minor(l, l.Target()); }, "不能用火器攻击小孩子"),
    {[](const CommandLine& l) { return l.room.IsOfficer(l.Speaker()) || l.room.IsOfficer(l.Target()); },
     nullptr, "blue", true, true,
     [](const CommandLine& l) {
       return ScriptText(l.room.Config().Admin) + "、" + ScriptText(l.game.settings.PowerAdmin) + "不能被攻击也不能攻击别人";
     }},
};

}  // namespace

constinit const RefusalRules kHiddenWeaponRules = kHiddenWeaponList;
constinit const RefusalRules kFirearmRules = kFirearmList;

Outcome HiddenWeaponCommand(const CommandLine& l) {
  int ts = l.TargetSlot().value();
  Parties p{l.Speaker().Name, l.room.Slot(ts).Name};
  return Announced(ThrowHiddenWeapon(l.room, l.game, l.slot, ts, FormNumber(l.b)), "Red", "暗器", p);
}

Outcome FirearmCommand(const CommandLine& l) {
  int ts = l.TargetSlot().value();
  Parties p{l.Speaker().Name, l.room.Slot(ts).Name};
  return Announced(UseFirearm(l.room, l.game, l.slot, ts, FormNumber(l.b)), "blue", "火器", p);
}

}  // namespace jade
