// Prop cards (道具): the card is spent, then a roll decides; each card is a row of a table.
#include "actions/prop_cards.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "actions/acupoints_poison.h"
#include "actions/chance.h"
#include "actions/items_common.h"
#include "chat/room.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "platform/clock.h"

namespace jade {

using namespace items;

namespace {

// Bound handed to Below in UseCard. Each least_roll in kCards is measured against it, so a change
// here shifts the odds of every card that can fail.
constexpr int kCardRollRange = 110;
// A hundredth of a day is 864 seconds, a little over 14 minutes.
constexpr double kMuteLockDays = 0.01;
constexpr double kSleepLockDays = 0.5;
constexpr int64_t kMedicineBatch = 5;  // stock each 制药卡 adds to every medicine

struct CardUse {
  Room& room;
  Game& game;
  int as, ts;
  Visitor& Actor() const { return room.Slot(as); }
  Visitor& Target() const { return room.Slot(ts); }
  int TargetId() const { return Target().ID; }
};

// The effect of a card that succeeded; the text to announce (the row's own text unless
// the effect says otherwise). refused: nothing was done, the text is for the actor alone.
using CardEffect = Outcome (*)(const CardUse&, const std::string& text);

// A reason in Y.C7 that ends the session; never digits, so never a session token.
Outcome LockAway(const CardUse& u, const std::string& text, const char* reason, const char* state, double days) {
  CharacterChange change = Characters(u.game.Db()).Change(u.TargetId());
  change.Set(column::kToken, reason).Set(column::kState, state);
  if (days > 0) change.Set(column::kLastLogin, DayLock(u.game, days));
  change.Run();
  std::string full = text + DelUserInText(u.Target().Name);
  u.room.Say({.text = full, .colour = "blue", .kind = "系统", .speaker = u.Actor().Name, .target = u.Target().Name}, u.ts);
  u.room.ReleaseSlot(u.ts);
  return Done(full);
}

Outcome Changes(const CardUse& u, const std::string& text, std::initializer_list<Change> changes) {
  if (!ApplyChanges(u.game.Db(), u.TargetId(), changes)) return Refused(kTooMuchText);
  return Done(text);
}

Outcome Lightning(const CardUse& u, const std::string& text) {
  return Changes(u, text, {{column::kInnerForce, -5000}, {column::kLife, -5000}, {column::kExperience, -30}});
}

Outcome Jail(const CardUse& u, const std::string& text) { return LockAway(u, text, "牢狱卡", state::kJail, 0); }

Outcome Rob(const CardUse& u, const std::string& text) {
  Database& db = u.game.Db();
  ResultSet y = db.Query("select N6,C20 from Y where ID=? LIMIT 1", {u.TargetId()});
  if (y.Eof()) return Done(text);
  // Only silver in hand is taken: a debt (negative silver) stays with its owner.
  int64_t taken = std::max<int64_t>(y.Int64(column::kSilver), 0);
  CharacterChange change = Characters(db).Change(u.TargetId());
  change.Set(column::kGoods, kEmptyIdList);
  if (taken > 0) change.Take(column::kSilver, taken);
  if (change.Run() != 1) return Done(text);
  u.room.GroundSilver += taken;
  u.room.floor.goods += "," + y.Text(column::kGoods);
  return Done(text);
}

Outcome Master(const CardUse& u, const std::string& text) {
  return Changes(u, text, {{column::kInnerForce, 2500}, {column::kLife, 2500}});
}

Outcome Cheat(const CardUse& u, const std::string& text) {
  DiceTable& dice = u.room.Part<ChanceGames>().dice;
  if (dice.Open() && dice.Banker().ID == u.Actor().ID) ForfeitWinningBets(dice);
  return Done(text);
}

Outcome Mute(const CardUse& u, const std::string& text) {
  Characters(u.game.Db())
      .Change(u.TargetId())
      .Set(column::kLastLogin, DayLock(u.game, kMuteLockDays))
      .Set(column::kState, state::kMute)
      .Run();
  FreezeVisitor(u.room, u.ts);
  return Done(text);
}

Outcome Vanish(const CardUse& u, const std::string& text) {
  Visitor& a = u.Actor();
  if (!a.Hidden && (a.IsMember || !u.game.settings.Member)) {
    a.Hidden = a.Protected = true;
    u.room.Say(Script("<script>parent.UserLeave('" + ScriptText(a.Name) + "','" +
                          LongTimeText(u.game.GetClock().NowLocal()) + "'," + std::to_string(a.Level) + ")</script>",
                      Audience::kRoom));
  } else {
    u.room.Say({.text = "你已经隐身过了或非会员。", .speaker = a.Name}, u.as);
  }
  return Done(text);
}

Outcome Sleep(const CardUse& u, const std::string& text) {
  return LockAway(u, text, "睡眠卡", state::kAsleep, kSleepLockDays);
}

Outcome MakeMedicine(const CardUse& u, const std::string& text) {
  // A stock that would leave the column stays as it is.
  u.game.Db().Execute("update W set N1=N1+? where C1='药品' and N1<=?",
                      {kMedicineBatch, int64_t{std::numeric_limits<int32_t>::max()} - kMedicineBatch});
  return Done(text);
}

Outcome BuyUpMedicine(const CardUse& u, const std::string& text) {
  u.game.Db().Execute("update W set N1=0 where C1='药品'");
  return Done(text);
}

struct Card {
  const char* name;
  int least_roll;      // succeeds when the roll is at least this
  bool spares_officers;  // fails on a target of the Admin or PowerAdmin sect
  CardEffect effect;
  const char* success;
  const char* failure;  // nullptr: the card never fails
};

// With a least_roll of 80, a roll of 79 fails and 80 succeeds. The 隐身卡 row may have nullptr as its
// failure text because it needs only 0 and spares no officers.
const Card kCards[] = {
    {"闪电卡", 80, false, Lightning, "一道闪电把%2打得全身发黑。", "%1使用闪电卡失败"},
    {"牢狱卡", 51, true, Jail, "%2受人诬陷，被关进了牢里……", "%2使用牢狱卡失败"},
    {"抢夺卡", 91, false, Rob, "%2遭到蒙面强人的抢劫，失去了身上所有的银两和物品", "%1使用抢夺卡失败"},
    {"高人卡", 76, false, Master, "%1到深山遇到世外高人指点，武功大增。", "%1使用高人卡失败"},
    {"出千卡", 80, false, Cheat, "%1使用了出千卡。", "%1使用出千卡失败。"},
    {"聋哑卡", 80, true, Mute, "%2被人使用了魔咒，将有一段时间不能进聊天室说话", "%1使用聋哑卡失败"},
    {"隐身卡", 0, false, Vanish, "%1使用了隐身卡", nullptr},
    {"睡眠卡", 80, true, Sleep, "%2被人使用了睡眠卡，倒在地上睡着了……", "%1使用睡眠卡失败。"},
    {"制药卡", 51, false, MakeMedicine, "%2请出青石善人为大家制造了许多药品。", "%1使用制药卡失败。"},
    {"清药卡", 51, false, BuyUpMedicine, "%1与江湖恶人合作大量收购药品，准备垄断市场。", "%1使用清药卡失败。"},
};

// The goods' name in the database must equal a row's name exactly; nullptr when no row has it.
const Card* CardNamed(const std::string& name) {
  auto it = std::find_if(std::begin(kCards), std::end(kCards), [&](const Card& c) { return name == c.name; });
  return it == std::end(kCards) ? nullptr : &*it;
}

Outcome UseCard(Room& room, Game& game, int as, int ts, int goods_id) {
  Database& db = game.Db();
  Visitor& a = room.Slot(as);
  std::optional<std::string> list = CarriedList(db, a.ID);
  if (!list) return Done("%1可能未正常登录。");
  std::optional<Goods> g = CarriedGoods(db, goods_id, "道具", *list);
  if (!g) return Done("%1，你无此道具！");
  RemoveListItem(*list, std::to_string(goods_id));
  WriteGoodsList(db, a.ID, *list);  // spent before its effect is decided
  int64_t roll = game.GetRandom().Below(kCardRollRange);
  if (a.Profession == "法师") roll += a.Skill / 3;
  const Card* card = CardNamed(g->name);
  if (!card) return Done("");
  bool officer = room.IsOfficer(room.Slot(ts));
  if (roll < card->least_roll || (card->spares_officers && officer)) return Done(card->failure ? card->failure : "");
  return card->effect(CardUse{room, game, as, ts}, card->success);
}

}  // namespace

Outcome UsePropCard(Room& room, Game& game, int actor_slot, int target_slot, int goods_id) {
  return Guarded(game, "道具", room.Slot(actor_slot).ID, "调用道具程序时出错。",
                 [&] { return UseCard(room, game, actor_slot, target_slot, goods_id); });
}

namespace {

const RefusalRule kPropCardList[] = {
    NamingTarget(NoTarget, "%2不在线，无法使用道具。"),
    {NoB, "命令格式错，正确格式是：/道具 道具ID号。"},
};

}  // namespace

constinit const RefusalRules kPropCardRules = kPropCardList;

Outcome PropCardCommand(const CommandLine& l) {
  int ts = l.TargetSlot().value();
  Parties p{l.Speaker().Name, l.room.Slot(ts).Name};
  return Announced(UsePropCard(l.room, l.game, l.slot, ts, FormNumber(l.b)), "Red", "道具", p);
}

}  // namespace jade
