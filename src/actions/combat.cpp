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
#include "chat/rank.h"
#include "chat/room.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"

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

// The system's word to the slot of a visitor an action removes (blue, 系统).
void TellLeaving(Room& room, int slot, const std::string& speaker, const std::string& target, const std::string& text) {
  room.Say({.text = text, .colour = "blue", .kind = "系统", .speaker = speaker, .target = target}, slot);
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

Outcome Kill(Room& room, Game& game, int as, int ts, const Blow& blow, const ResultSet& me,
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
    return Refused(kTooMuchText);
  }
  Database& db = game.Db();
  DbTransaction tx(db);
  Characters chars(db);
  CharacterChange dead = chars.Change(t.ID);
  dead.Add(column::kLife, -blow.damage).SetSql("N8=N8/2").Set(column::kToken, "被" + a.Name + "打死");
  for (const char* emptied : {column::kBeans, column::kSilver, column::kSkill, column::kDriedMeat, column::kIce,
                              column::kOre, column::kHerbs, column::kWood}) {
    dead.Set(emptied, 0);
  }
  dead.Set(column::kState, state::kBeaten).Set(column::kArts, kEmptyIdList).Set(column::kGoods, kEmptyIdList).Run();
  chars.Change(a.ID)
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
  TellLeaving(room, ts, a.Name, t.Name, text);
  room.ReleaseSlot(ts);
  return Done(text);
}

Outcome Wound(Room& room, Game& game, int as, int ts, const Blow& blow, const ResultSet& me,
                    const ResultSet& foe) {
  int64_t aura = KillingAuraChange(blow.cost, room.Slot(ts).IsRobber);
  if (!FitsColumn(foe.Int64(column::kLife) - blow.damage) || !FitsColumn(me.Int64(column::kKillingAura) + aura)) {
    return Refused(kTooMuchText);
  }
  Database& db = game.Db();
  DbTransaction tx(db);
  Characters chars(db);
  chars.Change(room.Slot(ts).ID).Add(column::kLife, -blow.damage).Run();
  chars.Change(room.Slot(as).ID).Add(column::kInnerForce, -blow.cost).Add(column::kKillingAura, aura).Run();
  tx.Commit();
  return Done(blow.text);
}

Outcome Attack(Room& room, Game& game, int as, int ts, int art_id) {
  Visitor& a = room.Slot(as);
  Visitor& t = room.Slot(ts);
  if (room.Now() < t.LastActive && !t.IsRobber) return Done("%1对%2的攻击无效");
  Database& db = game.Db();
  std::optional<ArtStats> art = ReadKnownArt(db, art_id, a.MartialArt);
  if (!art) {
    if (!LowerColumn(db, a.ID, column::kInnerForce, kUnknownArtPenalty)) return Refused(kTooMuchText);
    return Done("%1对%2的攻击无效(%1使用了不会的武功)");
  }
  int mode = game.settings.GongJi_TYPE;
  int strength = mode == kStrengthMode ? game.GetRandom().Below(kStrengthSteps) + 1 : 0;
  int64_t cost = AttackCost(mode, *art, strength);
  Characters chars(db);
  ResultSet me = chars.Read(a.ID, {"C20", "N1", "N2", "N4", "N5", "N6", "N15", "N17", "N18"});
  if (me.Eof()) {
    room.ReleaseSlot(as);
    return Done("");
  }
  if (me.Int64(column::kLevel) < art->level_needed) return Done("%1的修行不够，不能使用武功：" + ScriptText(art->name));
  if (me.Int64(column::kLife) < 1 || me.Int64(column::kInnerForce) < cost) return Done("%1想攻击%2，但已无内力");
  if (!FitsColumn(me.Int64(column::kInnerForce) - cost)) return Refused(kTooMuchText);
  ResultSet foe = chars.Read(t.ID, {"C20", "N2", "N3", "N4", "N5", "N6", "N8", "N10", "N19", "N20", "N21", "N22"});
  if (foe.Eof()) {
    std::string text = "%1对%2的攻击无效(%2不存在数据)";
    TellLeaving(room, ts, a.Name, t.Name, text);
    room.ReleaseSlot(ts);
    return Done(text);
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

Outcome AttackWithArt(Room& room, Game& game, int attacker_slot, int target_slot, int art_id) {
  const Visitor& a = room.Slot(attacker_slot);
  if (a.Free()) return {};
  return Guarded(game, "攻击", a.ID, kAttackFailure,
                                [&] { return Attack(room, game, attacker_slot, target_slot, art_id); });
}

// ---------------------------------------------------------------------------------------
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
  tx.Commit();
  if (professional) game.ModuleState<ThiefList>().Record(thief.ID);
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
  if (!game.ModuleState<ThiefList>().Contains(suspect)) {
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
  chars.Change(suspect).Set(column::kToken, "偷钱被巡捕逮捕").Set(column::kState, state::kJail).Set(column::kSilver, 0).Run();
  chars.Change(catcher).Add(column::kSilver, seized).Run();
  tx.Commit();
  game.ModuleState<ThiefList>().Remove(suspect);
  caught = true;
  return Done("%2因偷钱被巡捕捉住关进了牢房，并被巡捕没收了全部的银两。");
}

}  // namespace

Outcome CatchThief(Game& game, int catcher_id, int suspect_id, bool& caught) {
  return Guarded(game, "捉贼", catcher_id, kCatchFailure, [&] { return Catch(game, catcher_id, suspect_id, caught); });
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

Outcome Detain(Room& room, Game& game, int os, int ts, const DetentionKind& k, const std::string& reason) {
  Visitor& officer = room.Slot(os);
  Visitor& target = room.Slot(ts);
  if (!target.Free()) {
    CharacterChange change = Characters(game.Db()).Change(target.ID);
    change.Set(column::kToken, officer.Name + k.word).Set(column::kState, k.state);
    if (k.timed) change.SetSql("D2=" + game.settings.Date + "+0.2");  // the operators' Date expression
    change.Run();
  }
  Outcome said{.text = DetentionText(k, officer.Sect, reason) + DelUserInText(target.Name),
               .colour = k.colour,
               .kind = k.word,
               .speaker = officer.Name,
               .target = target.Name};
  room.Say(said, ts);
  room.ReleaseSlot(ts);
  said.to = Audience::kRoom;
  return said;
}

}  // namespace

Outcome DetainVisitor(Room& room, Game& game, int officer_slot, int target_slot, const std::string& kind,
                      const std::string& reason) {
  Outcome out = Guarded(game, kind, room.Slot(officer_slot).ID, kDetainFailure,
                        [&] { return Detain(room, game, officer_slot, target_slot, DetentionOf(kind), reason); });
  if (out.failed) out = {.text = kDetainFailure, .to = Audience::kRoom, .colour = "Red", .kind = "错误"};
  return out;
}

// ---------------------------------------------------------------------------------------
// The commands

namespace {

// The visitor d names, unless it is the speaker: nobody attacks, robs or catches himself.
bool NoFoe(const CommandLine& l) { return NoOtherTarget(l); }

// a fights b (an accepted challenge): the only thing that reaches past protection; a mere
// proposal or challenge naming b does not.
bool InFight(const Visitor& a, const Visitor& b) {
  return a.PendingAction == "战斗" && a.PendingPartner != 0 && a.PendingPartner == b.ID;
}
bool Fighting(const CommandLine& l) { return InFight(l.Speaker(), l.Target()) || InFight(l.Target(), l.Speaker()); }

// The room's Admin sect or the PowerAdmin sect; an empty name stands for no sect.
bool IsOfficer(const CommandLine& l, const Visitor& v) {
  return RankOf(v.Sect, l.room.Config(), l.game.settings) >= Rank::kOfficer;
}
bool EitherOfficer(const CommandLine& l) { return IsOfficer(l, l.Speaker()) || IsOfficer(l, l.Target()); }

bool Minor(const CommandLine& l, const Visitor& v) { return v.AgeDays < l.game.settings.NewUser; }
bool SpeakerMinor(const CommandLine& l) { return Minor(l, l.Speaker()); }
bool TargetMinor(const CommandLine& l) { return Minor(l, l.Target()); }

std::string AdminNames(const CommandLine& l, const char* between) {
  return l.room.Config().Admin + between + l.game.settings.PowerAdmin;
}

const RefusalRule kAttackList[] = {
    NamingTarget(NoFoe, "%2不在线，无法对他进行攻击。"),
    NamingTarget([](const CommandLine& l) { return !l.room.Config().Attack && !Fighting(l); }, "本室不允许出招攻击。"),
    NamingTarget(NoB, "命令格式错，正确格式是：/攻击 武功ID"),
    NamingTarget(SpeakerMinor, "你现在还没有长大，还是不要得罪江湖里的人为好"),
    NamingTarget([](const CommandLine& l) {
      return (l.Speaker().Protected || l.Target().Protected || l.Speaker().Hidden) && !InFight(l.Speaker(), l.Target());
    }, "你或对方已经申请了聊天保护，暂时不能攻击。"),
    NamingTarget(TargetMinor, "你对还没有长大成年的小辈进行攻击，不觉害羞吗？"),
    {EitherOfficer, nullptr, "red", true, true,
     [](const CommandLine& l) { return AdminNames(l, "和") + "不能攻击别人，也不能被别人攻击。"; }},
};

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

Parties PartiesOf(const CommandLine& l) { return {l.Speaker().Name, l.Target().Name}; }

}  // namespace

constinit const RefusalRules kAttackRules = kAttackList;
constinit const RefusalRules kStealRules = kStealList;
constinit const RefusalRules kCatchRules = kCatchList;

Outcome AttackCommand(const CommandLine& l) {
  int ts = l.TargetSlot().value();
  Parties p = PartiesOf(l);
  const std::string sex = l.Target().Sex;
  bool at_robber = l.Target().IsRobber;
  Outcome out = Announced(AttackWithArt(l.room, l.game, l.slot, ts, FormNumber(l.b)), "Red", "攻击", p);
  if (out.to != Audience::kSpeaker) out.qualifier = sex;
  l.Say(out);
  // A robber that survives strikes back at once.
  if (at_robber) l.room.Part<WorldEvents>().RobberAttack(l.slot);
  return {};
}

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
