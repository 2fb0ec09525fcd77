// Hunting the room's beast, fishing and eating carried food.
#include "actions/hunting_fishing.h"

#include <algorithm>
#include <iterator>

#include "actions/social_common.h"
#include "actions/work.h"
#include "actions/world_events.h"
#include "db/characters.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "game/session.h"
#include "platform/ini_file.h"

namespace jade {

using namespace social;

namespace {

// A force argument that cannot be read as a 32-bit number counts as kUnparsedForce. The two pull
// limits are both inclusive.
const char* const kHunterProfession = "猎人";
const char* const kHuntFailure = "调用狩猎程序时出错。";
const char* const kEatFailure = "调用吃物品功能程序时出错。";
const char* const kNoFish = "这里的河里没有鱼，钓不到什么。";
constexpr int64_t kUnparsedForce = 500;
constexpr int kSkillRollRange = 100;
constexpr int64_t kEarliestPull = 1;  // seconds after the bite
constexpr int64_t kLatestPull = 11;

bool IsHunter(const Visitor& v) { return v.Profession == kHunterProfession; }

Outcome Hunt(Room& room, Game& game, Visitor& v, int64_t force) {
  Beast& beast = room.Part<WorldEvents>().beast;
  if (!beast.Present()) return Refused("本室中现在没有猛兽。");
  Database& db = game.Db();
  ResultSet me = db.Query("select N1,N8,N9,N10 from Y where ID=? and N11=? LIMIT 1", {v.ID, room.RoomPort()});
  if (me.Eof()) return Done("%1攻击猎物失败（需要重新登录）。");
  force = std::max(force, kLeastHuntingForce);
  if (me.Int64(column::kInnerForce) < force) return Done("%1，你内力不足，不能攻击猎物");
  int64_t blow = HuntingBlow(v.Level, room.Config().Max_ShouLie, force, beast.defence, IsHunter(v) ? v.Skill : 0);
  std::string name = ScriptText(beast.name);
  if (blow < beast.life) {
    Characters(db).Change(v.ID).Add(column::kInnerForce, -force).Run();
    beast.life -= blow;
    return Done("%1对" + name + "全力一击，杀伤生命" + std::to_string(blow) + "点");
  }
  bool learns = v.Skill < game.GetRandom().Below(kSkillRollRange) && IsHunter(v);
  if (!FitsColumn(me.Int64(column::kDeposit) + beast.n5) || !FitsColumn(me.Int64(column::kDriedMeat) + beast.meat) ||
      !FitsColumn(me.Int64(column::kSkill) + 1)) {
    return Refused(kTooMuchText);
  }
  Characters(db)
      .Change(v.ID)
      .Add(column::kInnerForce, -force)
      .Add(column::kDeposit, beast.n5)
      .Add(column::kSkill, learns ? 1 : 0)
      .Add(column::kDriedMeat, beast.meat)
      .Run();
  std::string text = "%1对" + name + "奋力一击，" + name + "倒了下去，%1得到" + std::to_string(beast.meat) + "个肉干";
  if (learns) {
    text += "，技能上升1级";
    ++v.Skill;
  }
  beast.name.clear();  // the next one comes with the event timer
  return Done(text);
}

// What a food is eaten from and what it gives back, priced by its line of sell.txt.
struct Food {
  const char* word;
  const char* column;
  size_t price_line;
  const char* restored;
  const char* restored_word;
};

// The order matters: FoodOf falls back to the last row, so a row added after it would become the
// default food.
const Food kFoods[] = {
    {"神豆", column::kBeans, 1, column::kLife, "生命"},
    {"肉干", column::kDriedMeat, 2, column::kLife, "生命"},
    {"药材", column::kHerbs, 5, column::kLife, "生命"},
    {"玄冰", column::kIce, 3, column::kInnerForce, "内力"},  // also whatever else is eaten
};

// Unknown words, the empty one included, resolve to the last row. The reference points into the
// static table and stays valid.
const Food& FoodOf(const std::string& word) {
  auto found = std::find_if(std::begin(kFoods), std::end(kFoods), [&](const Food& f) { return word == f.word; });
  return found == std::end(kFoods) ? kFoods[std::size(kFoods) - 1] : *found;
}

Outcome Eat(Game& game, int id, const Food& food, int64_t count) {
  Characters chars(game.Db());
  ResultSet row = chars.Read(id, {food.column, food.restored});
  if (row.Eof()) return Done("你可能未正常登录。");
  std::string short_of = std::string("你的") + food.word + "不够吃。";
  if (row.Int64(food.column) < count) return Done(short_of);
  int64_t gain = count * game.GetRandom().Below(game.definitions.MaterialPrices.at(food.price_line));
  if (!FitsColumn(row.Int64(food.restored) + gain)) return Refused(kTooMuchText);
  if (Characters(game.Db()).Change(id).Take(food.column, count).Add(food.restored, gain).Run() == 0) {
    return Done(short_of);
  }
  return Done("你吃下了" + std::to_string(count) + "个" + food.word + "，增加" + food.restored_word + std::to_string(gain) + "点。");
}

// The outcome said by the speaker (blue) to the audience, or a refusal to him alone.
Outcome FromSpeaker(const CommandLine& l, Audience to, const char* kind, Outcome out) {
  return Announced(std::move(out), "blue", kind, {l.Speaker().Name, ""}, to);
}

const RefusalRule kHuntList[] = {
    {[](const CommandLine& l) { return l.Speaker().Protected; }, "保护状态下不能狩猎。"},
    {[](const CommandLine& l) { return l.Speaker().Level > l.game.settings.ShouLie && !IsHunter(l.Speaker()); }, nullptr,
     "red", true, false,
     [](const CommandLine& l) { return "你的修行达到了" + std::to_string(l.game.settings.ShouLie) + "，不能狩猎。"; }},
    {[](const CommandLine& l) { return l.Speaker().Repute < 0; }, "你声望那么差，不能狩猎。"},
    {NoB, "命令格式错，正确格式是：/狩猎 使用的内力。"},
    {[](const CommandLine& l) { return !l.room.Part<WorldEvents>().beast.Present(); }, "本室中现在没有猛兽。"},
};

}  // namespace

FishingLine& LineOf(Room& room, int slot) { return room.SlotState<FishingLine>(slot); }

// The level counts up to max_level and the result never drops below zero, so a strong defence
// cannot heal the beast. Level 1200 capped at 1000, force 500, defence 300 and skill 20 give 1000
// + 500 - 300 + 20 = 1220. Hunt passes skill 0 for visitors who are not hunters.
int64_t HuntingBlow(int64_t level, int64_t max_level, int64_t force, int64_t defence, int64_t hunter_skill) {
  return std::max<int64_t>(std::min(level, max_level) + force - defence + hunter_skill, 0);
}

Outcome HuntBeast(Room& room, Game& game, int hunter_slot, int64_t force) {
  Visitor& v = room.Slot(hunter_slot);
  return Guarded(game, "狩猎", v.ID, kHuntFailure, [&] { return Hunt(room, game, v, force); });
}

Outcome EatFood(Game& game, int id, const std::string& kind, int64_t count) {
  return Guarded(game, "吃", id, kEatFailure, [&] { return Eat(game, id, FoodOf(kind), std::max<int64_t>(count, 1)); });
}

constinit const RefusalRules kHuntRules = kHuntList;

// ---------------------------------------------------------------------------------------
// The commands

Outcome HuntCommand(const CommandLine& l) {
  int64_t force = ParseInt32(l.b).value_or(kUnparsedForce);
  return FromSpeaker(l, Audience::kRoom, "狩猎", HuntBeast(l.room, l.game, l.slot, force));
}

namespace {

// The idle seconds a cast costs: twice as many for a visitor who is no member of a site with members.
int64_t CastCost(const CommandLine& l) {
  int64_t fishing = l.room.Config().Fishing;
  return NotMember(l) ? 2 * fishing : fishing;
}

const RefusalRule kCastLineList[] = {
    {[](const CommandLine& l) { return l.room.Config().Fishing < 1; }, "这里没有可钓鱼的地方。"},
    // Nothing could ever be caught: casting would only cost the idle time.
    {[](const CommandLine& l) { return l.game.definitions.FishList.empty(); }, kNoFish},
    {[](const CommandLine& l) { return l.IdleSeconds() < CastCost(l); }, nullptr, "red", true, false,
     [](const CommandLine& l) {
       return "你现在没有力气钓鱼，请休息一会儿。(需要先泡点" + std::to_string(CastCost(l)) + "秒)";
     }},
};

}  // namespace

constinit const RefusalRules kCastLineRules = kCastLineList;

Outcome CastLineCommand(const CommandLine& l) {
  Visitor& v = l.Speaker();
  v.EnterTime += CastCost(l);
  LineOf(l.room, l.slot).state = FishingLine::kWaiting;
  return {.text = "%2到河边开始专心地钓鱼了。", .to = Audience::kRoom, .colour = "blue", .kind = "钓鱼", .target = v.Name};
}

Outcome PullLineCommand(const CommandLine& l) {
  Visitor& v = l.Speaker();
  int64_t& line = LineOf(l.room, l.slot).state;
  if (line < 0) return Refuse(l, "red", true, "现在没有鱼上钩。");
  if (line == 0) return Refuse(l, "red", true, "你还没有参加钓鱼。");
  int64_t elapsed = l.room.Now() - line;
  if (elapsed < kEarliestPull || elapsed > kLatestPull) {
    return Refuse(l, "red", true, "你太慢了一步，鱼儿吃光你的诱饵已经游走了");
  }
  const std::vector<std::string>& fish = l.game.definitions.FishList;
  if (fish.empty()) {  // the list was emptied by a reload since the cast
    line = 0;
    return Refuse(l, "red", true, kNoFish);
  }
  int k = l.game.GetRandom().Below(static_cast<int>(std::min<size_t>(fish.size(), INT32_MAX)));
  int64_t reward = int64_t{k} * l.room.Config().Fish;
  v.EnterTime -= reward;
  line = 0;
  return {.text = "%2发现浮标有了动静，迅速提起钓竿“哇”是一只" + ScriptText(fish[static_cast<size_t>(k)]) +
                  "(增加泡点时间" + std::to_string(reward) + "秒)",
          .to = Audience::kRoom,
          .colour = "blue",
          .kind = "钓鱼",
          .target = v.Name};
}

Outcome EatCommand(const CommandLine& l) {
  int64_t count = ParseInt32(l.c).value_or(1);
  return FromSpeaker(l, Audience::kSpeaker, "吃食", EatFood(l.game, l.Speaker().ID, l.b, count));
}

}  // namespace jade
