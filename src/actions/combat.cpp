#include "actions/combat.h"

#include "actions/thief_list.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <span>

#include "actions/hunting.h"
#include "actions/world_events.h"
#include "chat/room.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "game/session.h"
#include "http/request.h"

namespace jade {

namespace {

const char* const kThiefProfession = "小偷";
const char* const kConstableProfession = "巡捕";
const char* const kAttackFailure = "调用攻击程序时出错。";
const char* const kStealFailure = "偷钱程序出现内部错误。";
const char* const kCatchFailure = "调用捉贼程序时出错。";
const char* const kDetainFailure = "调用逮捕刑拘程序时出错。";
const char* const kStealFailed = "%1偷钱失败。";

constexpr int64_t kUnknownArtPenalty = 100;  // inner force lost to an art not learned
constexpr int64_t kWeakThiefBeating = 500;   // life lost by a thief too weak to steal
constexpr int64_t kCaughtThiefBeating = 1000;
constexpr int64_t kWrongCatchFine = 1000;    // deposit lost by a wrong accusation
constexpr int64_t kWeakThiefLevel = 100;     // a thief needs more cultivation than this
constexpr int kStrengthSteps = 10;           // attack strength 1..10 in the strength mode
constexpr int kStealRollRange = 100;
constexpr int kSkillRollRange = 10;
constexpr int64_t kNpcDamageFloor = 1000;

int IdOf(const Visitor& v) { return v.ID; }

// A fragment of the system to one slot (blue, 系统).
void TellSlot(Room& room, Game& game, int slot, const std::string& speaker, const std::string& target,
              const std::string& text) {
  room.SendToSlot(FormatSay(game.GetClock(), "blue", "系统", ScriptText(speaker), "", ScriptText(target), text), slot);
}

// Lowers a number column unless the result would leave the 32-bit range; false then.
bool LowerColumn(Database& db, int id, const char* column, int64_t amount) {
  return Characters(db).Change(id).Add(column, -amount).Run() > 0;
}

bool KnowsArt(const std::string& known, int art_id) {
  size_t start = 0;
  while (start <= known.size()) {
    size_t end = std::min(known.find(',', start), known.size());
    if (FormNumber(std::string_view(known).substr(start, end - start), -1) == art_id) return true;
    start = end + 1;
  }
  return false;
}

std::optional<ArtStats> ReadKnownArt(Database& db, int art_id, const std::string& known) {
  if (!KnowsArt(known, art_id)) return std::nullopt;
  ResultSet f = db.Query("select C2,N1,N2,N4 from F where ID=? LIMIT 1", {art_id});
  if (f.Eof()) return std::nullopt;
  return ArtStats{f.Text("C2"), f.Int64("N1"), f.Int64("N2"), f.Int64("N4")};
}

template <typename Outcome>
Outcome Guarded(Game& game, const char* what, std::string_view actor_id, const char* failure,
                const std::function<Outcome()>& action) {
  try {
    return action();
  } catch (const std::exception& e) {
    game.LogFailure(what, actor_id, e.what());
    Outcome out;  // the error text goes to the actor alone: nothing was done
    out.text = failure;
    out.refused = true;
    return out;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Formulas

int64_t AttackCost(int mode, const ArtStats& art, int strength) {
  return mode == kStrengthMode ? art.force_base * strength : 0;
}

int64_t AttackDamage(int mode, const ArtStats& art, int strength, const FighterStats& attacker,
                     const FighterStats& target, bool attacker_is_npc) {
  int64_t damage = AttackCost(mode, art, strength);
  if (mode == kStrengthMode) {
    damage += attacker.level / 2 + attacker.equipment;
    damage -= target.level / 2 + target.equipment;
  } else {
    damage = (attacker.experience / 100 + attacker.equipment + attacker.level) / 20;
    damage -= (target.experience / 100 + target.equipment + target.level) / 20;
  }
  if (damage < art.minimum) damage = attacker_is_npc ? kNpcDamageFloor : art.minimum;
  return damage;
}

int64_t KillLoot(int64_t silver, int64_t deposit) { return deposit >= 1 ? silver + deposit / 2 : silver; }

int64_t ReputeAfterKill(int64_t killer, int64_t victim) {
  if (killer < victim) return victim;
  return killer == victim ? killer + 1 : killer;
}

int64_t KillingAuraChange(int64_t cost, bool target_is_npc) { return target_is_npc ? -(cost / 500) : cost / 300; }

int64_t StealLevelTerm(int64_t thief_level, int64_t victim_level, int touqian_djc) {
  if (touqian_djc <= 0) return 0;
  return std::min<int64_t>((thief_level - victim_level) / touqian_djc, 20);
}

int StealPercentage(int asked) { return std::clamp(asked, 30, 99); }

// ---------------------------------------------------------------------------------------
// Attack

namespace {

struct Blow {
  int64_t cost = 0;
  int64_t damage = 0;
  std::string text;
};

std::string BlowText(int mode, const std::string& art, int strength, int64_t damage) {
  std::string text = "%1对%2使用了一招" + ScriptText(art);
  if (mode == kStrengthMode) text += std::string("，发挥出") + kChineseNumerals.at(static_cast<size_t>(strength)) + "成的威力";
  return text + "，杀伤%2生命" + std::to_string(damage) + "点";
}

void DropToFloor(Floor& floor, const ResultSet& dead) {
  floor.goods += "," + dead.Text(column::kGoods);
  floor.beans += dead.Int64(column::kBeans);
  floor.meat += dead.Int64(column::kDriedMeat);
  floor.ice += dead.Int64(column::kIce);
  floor.ore += dead.Int64(column::kOre);
  floor.herbs += dead.Int64(column::kHerbs);
  floor.wood += dead.Int64(column::kWood);
}

ActionOutcome Kill(Room& room, Game& game, int as, int ts, const Blow& blow, const ResultSet& me,
                   const ResultSet& foe) {
  Visitor& a = room.Slot(as);
  Visitor& t = room.Slot(ts);
  bool npc = t.IsRobber;
  int64_t loot = KillLoot(foe.Int64(column::kSilver), foe.Int64(column::kDeposit));
  int64_t repute = ReputeAfterKill(a.Repute, t.Repute);
  int64_t aura = npc ? -30 : 50;
  if (!FitsColumn(foe.Int64(column::kLife) - blow.damage) || !FitsColumn(me.Int64(column::kSilver) + loot) ||
      !FitsColumn(me.Int64(column::kKillingAura) + aura) || !FitsColumn(repute) ||
      !FitsColumn(me.Int64(column::kKills) + 1) || !FitsColumn(me.Int64(column::kNpcKills) + 1)) {
    return {kTooMuchText, true};
  }
  Database& db = game.Db();
  DbTransaction tx(db);
  Characters chars(db);
  CharacterChange dead = chars.Change(IdOf(t));
  dead.Add(column::kLife, -blow.damage).SetSql("N8=N8/2").Set(column::kToken, "被" + a.Name + "打死");
  for (const char* emptied : {column::kBeans, column::kSilver, column::kSkill, column::kDriedMeat, column::kIce,
                              column::kOre, column::kHerbs, column::kWood}) {
    dead.Set(emptied, 0);
  }
  dead.Set(column::kState, state::kBeaten).Set(column::kArts, kEmptyIdList).Set(column::kGoods, kEmptyIdList).Run();
  chars.Change(IdOf(a))
      .Add(column::kInnerForce, -blow.cost)
      .Add(column::kSilver, loot)
      .Add(column::kKillingAura, aura)
      .Set(column::kRepute, repute)
      .Add(column::kKills, 1)
      .Add(column::kNpcKills, npc ? 1 : 0)
      .Run();
  tx.Commit();
  DropToFloor(room.floor, foe);
  a.Repute = static_cast<int32_t>(repute);
  a.PendingAction.clear();  // the fight is over
  std::string text = blow.text + "，%2“呯”的一声倒在了地上，吐出几口鲜血，两腿一蹬——死了" + DelUserInText(t.Name);
  TellSlot(room, game, ts, a.Name, t.Name, text);
  room.ReleaseSlot(ts);
  return {text};
}

ActionOutcome Wound(Room& room, Game& game, int as, int ts, const Blow& blow, const ResultSet& me,
                    const ResultSet& foe) {
  int64_t aura = KillingAuraChange(blow.cost, room.Slot(ts).IsRobber);
  if (!FitsColumn(foe.Int64(column::kLife) - blow.damage) || !FitsColumn(me.Int64(column::kKillingAura) + aura)) {
    return {kTooMuchText, true};
  }
  Database& db = game.Db();
  DbTransaction tx(db);
  Characters chars(db);
  chars.Change(IdOf(room.Slot(ts))).Add(column::kLife, -blow.damage).Run();
  chars.Change(IdOf(room.Slot(as))).Add(column::kInnerForce, -blow.cost).Add(column::kKillingAura, aura).Run();
  tx.Commit();
  return {blow.text};
}

ActionOutcome Attack(Room& room, Game& game, int as, int ts, int art_id) {
  Visitor& a = room.Slot(as);
  Visitor& t = room.Slot(ts);
  if (room.Now() < t.LastActive && !t.IsRobber) return {"%1对%2的攻击无效"};
  Database& db = game.Db();
  std::optional<ArtStats> art = ReadKnownArt(db, art_id, a.MartialArt);
  if (!art) {
    if (!LowerColumn(db, IdOf(a), column::kInnerForce, kUnknownArtPenalty)) return {kTooMuchText, true};
    return {"%1对%2的攻击无效(%1使用了不会的武功)"};
  }
  int mode = game.settings.GongJi_TYPE;
  int strength = mode == kStrengthMode ? game.GetRandom().Below(kStrengthSteps) + 1 : 0;
  int64_t cost = AttackCost(mode, *art, strength);
  Characters chars(db);
  ResultSet me = chars.Read(IdOf(a), {"C20", "N1", "N2", "N4", "N5", "N6", "N15", "N17", "N18"});
  if (me.Eof()) {
    room.ReleaseSlot(as);
    return {};
  }
  if (me.Int64(column::kLevel) < art->level_needed) return {"%1的修行不够，不能使用武功：" + ScriptText(art->name)};
  if (me.Int64(column::kLife) < 1 || me.Int64(column::kInnerForce) < cost) return {"%1想攻击%2，但已无内力"};
  if (!FitsColumn(me.Int64(column::kInnerForce) - cost)) return {kTooMuchText, true};
  ResultSet foe = chars.Read(IdOf(t), {"C20", "N2", "N3", "N4", "N5", "N6", "N8", "N10", "N19", "N20", "N21", "N22"});
  if (foe.Eof()) {
    std::string text = "%1对%2的攻击无效(%2不存在数据)";
    TellSlot(room, game, ts, a.Name, t.Name, text);
    room.ReleaseSlot(ts);
    return {text};
  }
  KeepEquipmentCarried(game, a, me.Text(column::kGoods));
  KeepEquipmentCarried(game, t, foe.Text(column::kGoods));
  FighterStats attacker{me.Int64(column::kLevel), me.Int64(column::kExperience), a.EquipAttack};
  FighterStats target{foe.Int64(column::kLevel), foe.Int64(column::kExperience), t.EquipDefence};
  int64_t damage = AttackDamage(mode, *art, strength, attacker, target, a.IsRobber);
  Blow blow{cost, damage, BlowText(mode, art->name, strength, damage)};
  if (foe.Int64(column::kLife) - damage < 1) return Kill(room, game, as, ts, blow, me, foe);
  return Wound(room, game, as, ts, blow, me, foe);
}

}  // namespace

ActionOutcome AttackWithArt(Room& room, Game& game, int attacker_slot, int target_slot, int art_id) {
  const Visitor& a = room.Slot(attacker_slot);
  if (a.Free()) return {};
  return Guarded<ActionOutcome>(game, "攻击", std::to_string(a.ID), kAttackFailure,
                                [&] { return Attack(room, game, attacker_slot, target_slot, art_id); });
}

// ---------------------------------------------------------------------------------------
// Stealing

namespace {

ActionOutcome JailDebtor(Room& room, Game& game, int ts, int vs) {
  Characters(game.Db())
      .Change(IdOf(room.Slot(vs)))
      .Set(column::kToken, "欠债")
      .Set(column::kState, state::kJail)
      .Where("C11<>?", {state::kDead})
      .Run();
  std::string text = "%2因欠债累累，被%1告上了官府";
  TellSlot(room, game, vs, room.Slot(ts).Name, room.Slot(vs).Name, text);
  room.ReleaseSlot(vs);
  return {text};
}

ActionOutcome JailThief(Room& room, Game& game, int ts, int vs) {
  Characters(game.Db()).Change(IdOf(room.Slot(ts))).Set(column::kToken, "偷钱").Set(column::kState, state::kJail).Run();
  TellSlot(room, game, ts, room.Slot(ts).Name, room.Slot(vs).Name, "你因倫钱被捕了");
  room.ReleaseSlot(ts);
  return {"%1刚刚把手伸进%2的钱袋，就被六扇门的人发现了"};
}

ActionOutcome Beat(Game& game, int id, int64_t life, const char* text) {
  if (!LowerColumn(game.Db(), id, column::kLife, life)) return {kTooMuchText, true};
  return {text};
}

ActionOutcome TakeSilver(Room& room, Game& game, int ts, int vs, int64_t percentage, int64_t level_term,
                         const ResultSet& me, const ResultSet& prey) {
  Visitor& thief = room.Slot(ts);
  bool professional = thief.Profession == kThiefProfession;
  int64_t amount = percentage * prey.Int64(column::kSilver) / 100;
  bool learns = professional && game.GetRandom().Below(kSkillRollRange) >= thief.Skill / 10 && level_term < 6 &&
                amount > 100;
  if (!FitsColumn(me.Int64(column::kSilver) + amount) || !FitsColumn(me.Int64(column::kSkill) + 1)) {
    return {kTooMuchText, true};
  }
  Database& db = game.Db();
  DbTransaction tx(db);
  Characters chars(db);
  chars.Change(IdOf(room.Slot(vs))).Add(column::kSilver, -amount).Run();
  chars.Change(IdOf(thief)).Add(column::kSilver, amount).Add(column::kSkill, learns ? 1 : 0).Run();
  tx.Commit();
  if (professional) game.ModuleState<ThiefList>().Record(IdOf(thief));
  std::string sum = std::to_string(amount);
  std::string text = level_term <= 5 ? "有人在%2的身上轻轻碰了一下，不知不觉的偷了" + sum + "两的银子"
                                     : "%1连偷带抢地从%2身上拿走了" + sum + "两的银子";
  if (!learns) return {text};
  ++thief.Skill;
  return {text + "（偷技上升1点）"};
}

ActionOutcome Steal(Room& room, Game& game, int ts, int vs, int percentage) {
  Visitor& thief = room.Slot(ts);
  Characters chars(game.Db());
  ResultSet me = chars.Read(IdOf(thief), {"C17", "N4", "N6", "N9"});
  if (me.Eof()) return {kStealFailed};
  if (me.Int64(column::kLevel) <= kWeakThiefLevel) {
    return Beat(game, IdOf(thief), kWeakThiefBeating, "%1弱不经风连走路也没有气力，也想偷钱，换来的是一阵拳打脚踢");
  }
  thief.Level = me.Int(column::kLevel);
  thief.Profession = me.Text(column::kProfession);
  thief.Skill = me.Int(column::kSkill);
  ResultSet prey = chars.Read(IdOf(room.Slot(vs)), {"C11", "N4", "N6"});
  if (prey.Eof() || prey.Text(column::kState) == "死") return {kStealFailed};
  if (prey.Int64(column::kSilver) < 0) return JailDebtor(room, game, ts, vs);
  int64_t term = StealLevelTerm(thief.Level, prey.Int64(column::kLevel), game.settings.TouQianDJC);
  int64_t roll = game.GetRandom().Below(kStealRollRange) + term;
  if (thief.Profession == kThiefProfession) roll += thief.Skill;
  int64_t wanted = StealPercentage(percentage);
  if (roll > wanted) return TakeSilver(room, game, ts, vs, wanted, term, me, prey);
  if (roll >= 10) return Beat(game, IdOf(thief), kCaughtThiefBeating, "%1想偷%2的钱时被发现了，大家围上来一顿毒打");
  return JailThief(room, game, ts, vs);
}

}  // namespace

ActionOutcome StealSilver(Room& room, Game& game, int thief_slot, int victim_slot, int percentage) {
  return Guarded<ActionOutcome>(game, "偷钱", std::to_string(room.Slot(thief_slot).ID), kStealFailure,
                                [&] { return Steal(room, game, thief_slot, victim_slot, percentage); });
}

// ---------------------------------------------------------------------------------------
// Catching thieves

namespace {

CatchOutcome Catch(Game& game, int catcher, int suspect) {
  Database& db = game.Db();
  if (!game.ModuleState<ThiefList>().Contains(suspect)) {
    if (!LowerColumn(db, catcher, column::kDeposit, kWrongCatchFine)) return {kTooMuchText, false, true};
    return {"%1认为%2是小偷，但事实证明%2未曾偷人钱财。%1被罚款1000两存款。"};
  }
  Characters chars(db);
  ResultSet me = chars.Read(catcher, {"C17", "N6"});
  if (me.Eof()) return {"%1可能未正常登录。"};
  if (me.Text(column::kProfession) != kConstableProfession) return {"%1，你不是巡捕，不能随便捉人。"};
  ResultSet thief = chars.Read(suspect, {"N6"});
  if (thief.Eof()) return {"%2可能未正常登录。"};
  int64_t seized = thief.Int64(column::kSilver);
  if (!FitsColumn(me.Int64(column::kSilver) + seized)) return {kTooMuchText, false, true};
  DbTransaction tx(db);
  chars.Change(suspect).Set(column::kToken, "偷钱被巡捕逮捕").Set(column::kState, state::kJail).Set(column::kSilver, 0).Run();
  chars.Change(catcher).Add(column::kSilver, seized).Run();
  tx.Commit();
  game.ModuleState<ThiefList>().Remove(suspect);
  return {"%2因偷钱被巡捕捉住关进了牢房，并被巡捕没收了全部的银两。", true};
}

}  // namespace

CatchOutcome CatchThief(Game& game, int catcher_id, int suspect_id) {
  return Guarded<CatchOutcome>(game, "捉贼", std::to_string(catcher_id), kCatchFailure,
                               [&] { return Catch(game, catcher_id, suspect_id); });
}

// ---------------------------------------------------------------------------------------
// Detention

namespace {

struct DetentionKind {
  const char* word;
  const char* state;     // Y.C11
  bool timed;            // locked for 0.2 days (Y.D2)
  const char* colour;
  const char* sentence;  // "%2被 sect %1" + sentence + reason, or nullptr for a place
  const char* place;     // "%2因 reason 被 sect %1关进了" + place + "，要5个小时才能出来。"
};

const DetentionKind kDetentionKinds[] = {
    {"逮捕", "狱", false, "Red", "关进了牢里。原因：", nullptr},
    {"拘留", "拘", true, "red", nullptr, "拘留所"},
    {"禁闭", "禁", true, "red", nullptr, "禁闭室"},
    {"刑拘", "刑", false, "Red", "刑事拘留了。原因：", nullptr},  // also any other word
};

const DetentionKind& DetentionOf(const std::string& word) {
  for (const DetentionKind& k : kDetentionKinds) {
    if (word == k.word) return k;
  }
  return kDetentionKinds[std::size(kDetentionKinds) - 1];
}

std::string DetentionText(const DetentionKind& k, const std::string& sect, const std::string& reason) {
  std::string body = k.place ? "%2因" + ScriptText(reason) + "被" + ScriptText(sect) + "%1关进了" + k.place +
                                   "，要5个小时才能出来。"
                             : "%2被" + ScriptText(sect) + "%1" + k.sentence + ScriptText(reason);
  return "<b>" + body + "</b>";
}

std::string Detain(Room& room, Game& game, int os, int ts, const DetentionKind& k, const std::string& reason) {
  Visitor& officer = room.Slot(os);
  Visitor& target = room.Slot(ts);
  if (!target.Free()) {
    CharacterChange change = Characters(game.Db()).Change(IdOf(target));
    change.Set(column::kToken, officer.Name + k.word).Set(column::kState, k.state);
    if (k.timed) change.SetSql("D2=" + game.settings.Date + "+0.2");  // the operators' Date expression
    change.Run();
  }
  std::string text = DetentionText(k, officer.Sect, reason) + DelUserInText(target.Name);
  std::string fragment =
      FormatSay(game.GetClock(), k.colour, k.word, ScriptText(officer.Name), "", ScriptText(target.Name), text);
  room.SendToSlot(fragment, ts);
  room.ReleaseSlot(ts);
  return fragment;
}

}  // namespace

std::string DetainVisitor(Room& room, Game& game, int officer_slot, int target_slot, const std::string& kind,
                          const std::string& reason) {
  try {
    return Detain(room, game, officer_slot, target_slot, DetentionOf(kind), reason);
  } catch (const std::exception& e) {
    game.LogFailure(kind, std::to_string(room.Slot(officer_slot).ID), e.what());
    return FormatSay(game.GetClock(), "Red", "错误", "", "", "", kDetainFailure);
  }
}

// ---------------------------------------------------------------------------------------
// The commands

namespace {

struct Context {
  const CommandLine& line;
  const Visitor& speaker;
  const Visitor* target;  // nullptr: not in the room, or the speaker himself
  std::optional<int> target_slot;
  const Settings& settings;
  const RoomSettings& room;
};

Context ContextOf(const CommandLine& l) {
  std::optional<int> found = l.room.FindSlotByName(l.d);
  if (found == l.slot) found.reset();  // nobody attacks, robs or catches himself
  const Visitor* target = found ? &l.room.Slot(*found) : nullptr;
  return Context{l, l.Speaker(), target, found, l.game.settings, l.room.Config()};
}

// a fights b (an accepted challenge): the only thing that reaches past protection; a mere
// proposal or challenge naming b does not.
bool InFight(const Visitor& a, const Visitor& b) {
  return a.PendingAction == "战斗" && a.PendingPartner != 0 && a.PendingPartner == IdOf(b);
}

// The room's Admin sect or the PowerAdmin sect; an empty name stands for no sect.
bool IsOfficer(const Context& c, const Visitor& v) {
  return !v.Sect.empty() && (v.Sect == c.room.Admin || v.Sect == c.settings.PowerAdmin);
}

struct Check {
  bool (*fails)(const Context&);
  const char* text;                                // nullptr: the officers' text below
  std::string (*officers_text)(const Context&) = nullptr;
};

std::optional<std::string> FirstRefusal(std::span<const Check> checks, const Context& c) {
  for (const Check& check : checks) {
    if (check.fails(c)) return check.text ? std::string(check.text) : check.officers_text(c);
  }
  return std::nullopt;
}

bool Minor(const Context& c, const Visitor& v) { return v.AgeDays < c.settings.NewUser; }

const Check kAttackChecks[] = {
    {[](const Context& c) { return !c.target; }, "%2不在线，无法对他进行攻击。"},
    {[](const Context& c) { return !c.room.Attack && !InFight(c.speaker, *c.target) && !InFight(*c.target, c.speaker); },
     "本室不允许出招攻击。"},
    {[](const Context& c) { return c.line.b.empty(); }, "命令格式错，正确格式是：/攻击 武功ID"},
    {[](const Context& c) { return Minor(c, c.speaker); }, "你现在还没有长大，还是不要得罪江湖里的人为好"},
    {[](const Context& c) {
       return (c.speaker.Protected || c.target->Protected || c.speaker.Hidden) && !InFight(c.speaker, *c.target);
     },
     "你或对方已经申请了聊天保护，暂时不能攻击。"},
    {[](const Context& c) { return Minor(c, *c.target); }, "你对还没有长大成年的小辈进行攻击，不觉害羞吗？"},
    {[](const Context& c) { return IsOfficer(c, c.speaker) || IsOfficer(c, *c.target); }, nullptr,
     [](const Context& c) { return c.room.Admin + "和" + c.settings.PowerAdmin + "不能攻击别人，也不能被别人攻击。"; }},
};

const Check kStealChecks[] = {
    {[](const Context& c) { return !c.room.Glom; }, "本室不允许偷钱。"},
    {[](const Context& c) { return c.line.b.empty(); }, "命令格式错，正确格式是：/偷钱 偷百分几。"},
    {[](const Context& c) { return Minor(c, c.speaker); }, "你小小年纪就想做坏事，小心被捉着打个半死的！"},
    {[](const Context& c) { return !c.target; }, "%2不在线，无法偷他的钱。"},
    {[](const Context& c) {
       return c.speaker.Protected || c.target->Protected || c.target->IsRobber || c.speaker.Hidden;
     },
     "你或对方已经申请了聊天保护，暂时不能偷钱。"},
    {[](const Context& c) { return Minor(c, *c.target); }, "请不要偷未成年人的钱。"},
    {[](const Context& c) { return IsOfficer(c, *c.target) || IsOfficer(c, c.speaker); }, nullptr,
     [](const Context& c) { return c.room.Admin + "、" + c.settings.PowerAdmin + "的钱不能乱偷，也不能偷别人。"; }},
};

const Check kCatchChecks[] = {
    {[](const Context& c) { return c.speaker.Profession != kConstableProfession; }, "你不是巡捕，不能捉贼。"},
    {[](const Context& c) { return !c.target; }, "%2不在线，不能捉他。"},
};

// Names of both parties, kept before an action may free either slot.
struct Parties {
  std::string speaker, target, target_sex;
};

void Announce(const CommandLine& l, const ActionOutcome& out, const char* colour, const char* kind,
              const Parties& p, bool with_sex) {
  if (out.text.empty()) return;
  if (out.refused) {
    Refuse(l, "red", true, out.text, p.target);
    return;
  }
  l.room.SendToRoom(FormatSay(l.game.GetClock(), colour, kind, ScriptText(p.speaker),
                              with_sex ? ScriptText(p.target_sex) : "", ScriptText(p.target), out.text));
}

std::optional<Context> Checked(const CommandLine& l, std::span<const Check> checks) {
  Context c = ContextOf(l);
  std::optional<std::string> refusal = FirstRefusal(checks, c);
  if (!refusal) return c;
  Refuse(l, "red", true, *refusal, l.d);
  return std::nullopt;
}

}  // namespace

std::string AttackCommand(const CommandLine& l) {
  std::optional<Context> c = Checked(l, kAttackChecks);
  if (!c) return "";
  Parties p{l.Speaker().Name, c->target->Name, c->target->Sex};
  bool at_robber = c->target->IsRobber;
  Announce(l, AttackWithArt(l.room, l.game, l.slot, *c->target_slot, FormNumber(l.b)), "Red", "攻击", p, true);
  // A robber that survives strikes back at once.
  if (at_robber) l.room.Part<WorldEvents>().RobberAttack(l.slot);
  return "";
}

std::string StealCommand(const CommandLine& l) {
  std::optional<Context> c = Checked(l, kStealChecks);
  if (!c) return "";
  Parties p{l.Speaker().Name, c->target->Name, c->target->Sex};
  Announce(l, StealSilver(l.room, l.game, l.slot, *c->target_slot, FormNumber(l.b, 30)), "Red", "偷钱", p, false);
  return "";
}

std::string CatchThiefCommand(const CommandLine& l) {
  std::optional<Context> c = Checked(l, kCatchChecks);
  if (!c) return "";
  Parties p{l.Speaker().Name, c->target->Name, c->target->Sex};
  CatchOutcome out = CatchThief(l.game, IdOf(l.Speaker()), IdOf(*c->target));
  if (out.caught) {
    out.text += DelUserInText(p.target);
    l.room.ReleaseSlot(*c->target_slot);
  }
  Announce(l, ActionOutcome{out.text, out.refused}, "red", "捉贼", p, false);
  return "";
}

}  // namespace jade
