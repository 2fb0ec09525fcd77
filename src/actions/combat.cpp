#include "actions/combat.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <span>

#include "actions/floor_equipment.h"
#include "actions/social_common.h"
#include "actions/world_events.h"
#include "chat/rank.h"
#include "chat/room.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"

namespace jade {

namespace {

const char* const kAttackFailure = "调用攻击程序时出错。";

constexpr int64_t kUnknownArtPenalty = 100;  // inner force lost to an art not learned
constexpr int kStrengthSteps = 10;           // attack strength 1..10 in the strength mode
// Replaces the art's own minimum for an NPC attacker, but only when the computed damage is below
// that minimum.
constexpr int64_t kNpcDamageFloor = 1000;

// Compares whole comma-separated entries as numbers, so art 1 isn't found in "12,31", as a plain
// substring search would find it.
bool KnowsArt(const std::string& known, int art_id) {
  size_t start = 0;
  while (start <= known.size()) {
    // For the last entry find returns npos, which the minimum turns into the end of the text;
    // start then moves one past the end and the loop stops.
    size_t end = std::min(known.find(',', start), known.size());
    // The fallback of -1 keeps an entry that isn't a number from counting as art 0.
    if (FormNumber(std::string_view(known).substr(start, end - start), -1) == art_id) return true;
    start = end + 1;
  }
  return false;
}

// An art missing from the visitor's list and an art missing from table F both give nullopt; the
// attack treats the two alike.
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

// In strength mode, force_base 50 and strength 4 give 200; attacker level 200 with equipment 30
// adds 130, target level 100 with equipment 20 takes 70, leaving 260. In the other modes strength
// plays no part: experience 10000, equipment 30 and level 200 give 330 / 20 = 16, a target with
// 2000, 20 and 100 gives 140 / 20 = 7, leaving 9.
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
  // A strong target can push the difference below zero; the floor then makes the blow count. An
  // NPC whose result reaches the art's minimum keeps it, even below 1000.
  if (damage < art.minimum) damage = attacker_is_npc ? kNpcDamageFloor : art.minimum;
  return damage;
}

// Silver 300 with a deposit of 1001 gives 300 + 500 = 800. A zero or negative deposit is left out,
// so a debt never reduces the loot.
int64_t KillLoot(int64_t silver, int64_t deposit) { return deposit >= 1 ? silver + deposit / 2 : silver; }

// A killer at 5 who beats a victim at 9 rises to 9, one at 9 who beats another 9 rises to 10, and
// one at 9 who beats a 5 stays at 9.
int64_t ReputeAfterKill(int64_t killer, int64_t victim) {
  if (killer < victim) return victim;
  return killer == victim ? killer + 1 : killer;
}

// A blow costing 600 gives -1 against an NPC and +2 against a player. Whole-number division drops
// small costs, and outside strength mode the cost is 0, so nothing changes.
int64_t KillingAuraChange(int64_t cost, bool target_is_npc) { return target_is_npc ? -(cost / 500) : cost / 300; }

// ---------------------------------------------------------------------------------------
// Attack

namespace {

// The worked-out blow, handed from Attack to Kill or Wound so that both write the same numbers the
// text announces.
struct Blow {
  int64_t cost = 0;
  int64_t damage = 0;
  std::string text;
};

// %1 and %2 stay in the text as places for the attacker's and the target's names, filled when the
// line is formatted. The strength numeral appears in strength mode alone, where strength is 1 to
// 10.
std::string BlowText(int mode, const std::string& art, int strength, int64_t damage) {
  std::string text = "%1对%2使用了一招" + ScriptText(art);
  if (mode == kStrengthMode) text += std::string("，发挥出") + kChineseNumerals.at(static_cast<size_t>(strength)) + "成的威力";
  return text + "，杀伤%2生命" + std::to_string(damage) + "点";
}

// Works from the row read before the kill, which still holds the goods and amounts that the update
// has since emptied. Silver isn't among them: it goes to the killer.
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
  social::EngagementOf(room, as).action.clear();  // the fight is over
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
  KeepEquipmentCarried(room, game, as, me.Text(column::kGoods));
  KeepEquipmentCarried(room, game, ts, foe.Text(column::kGoods));
  FighterStats attacker{me.Int64(column::kLevel), me.Int64(column::kExperience), WornBy(room, as).attack};
  FighterStats target{foe.Int64(column::kLevel), foe.Int64(column::kExperience), WornBy(room, ts).defence};
  int64_t damage = AttackDamage(mode, *art, strength, attacker, target, a.IsRobber);
  Blow blow{cost, damage, BlowText(mode, art->name, strength, damage)};
  if (foe.Int64(column::kLife) - damage < 1) return Kill(room, game, as, ts, blow, me, foe);
  return Wound(room, game, as, ts, blow, me, foe);
}

}  // namespace

Outcome AttackWithArt(Room& room, Game& game, int attacker_slot, int target_slot, int art_id) {
  const Visitor& a = room.Slot(attacker_slot);
  if (a.Free()) return {};
  return Guarded(game, "攻击", a.ID, kAttackFailure, [&] { return Attack(room, game, attacker_slot, target_slot, art_id); });
}

// ---------------------------------------------------------------------------------------
// What the fights share

void TellLeaving(Room& room, int slot, const std::string& speaker, const std::string& target, const std::string& text) {
  room.Say({.text = text, .colour = "blue", .kind = "系统", .speaker = speaker, .target = target}, slot);
}

// Lowers a number column unless the result would leave the 32-bit range; false then.
bool LowerColumn(Database& db, int id, const char* column, int64_t amount) {
  return Characters(db).Change(id).Add(column, -amount).Run() > 0;
}

bool NoFoe(const CommandLine& l) { return NoOtherTarget(l); }

namespace {

bool Minor(const CommandLine& l, const Visitor& v) { return v.AgeDays < l.game.settings.NewUser; }

}  // namespace

bool EitherOfficer(const CommandLine& l) { return l.room.IsOfficer(l.Speaker()) || l.room.IsOfficer(l.Target()); }
bool SpeakerMinor(const CommandLine& l) { return Minor(l, l.Speaker()); }
bool TargetMinor(const CommandLine& l) { return Minor(l, l.Target()); }

std::string AdminNames(const CommandLine& l, const char* between) {
  return l.room.Config().Admin + between + l.game.settings.PowerAdmin;
}

Parties PartiesOf(const CommandLine& l) { return {l.Speaker().Name, l.Target().Name}; }

// ---------------------------------------------------------------------------------------
// The command

namespace {

// The visitor of slot a fights b (an accepted challenge): the only thing that reaches past
// protection; a mere proposal or challenge naming b does not.
bool InFight(const CommandLine& l, int a, const Visitor& b) {
  const social::Engagement& e = social::EngagementOf(l.room, a);
  return e.action == social::kFight && e.partner != 0 && e.partner == b.ID;
}
bool SpeakerFights(const CommandLine& l) { return InFight(l, l.slot, l.Target()); }
bool Fighting(const CommandLine& l) { return SpeakerFights(l) || InFight(l, *l.TargetSlot(), l.Speaker()); }

const RefusalRule kAttackList[] = {
    NamingTarget(NoFoe, "%2不在线，无法对他进行攻击。"),
    NamingTarget([](const CommandLine& l) { return !l.room.Config().Attack && !Fighting(l); }, "本室不允许出招攻击。"),
    NamingTarget(NoB, "命令格式错，正确格式是：/攻击 武功ID"),
    NamingTarget(SpeakerMinor, "你现在还没有长大，还是不要得罪江湖里的人为好"),
    NamingTarget([](const CommandLine& l) {
      return (l.Speaker().Protected || l.Target().Protected || l.Speaker().Hidden) && !SpeakerFights(l);
    }, "你或对方已经申请了聊天保护，暂时不能攻击。"),
    NamingTarget(TargetMinor, "你对还没有长大成年的小辈进行攻击，不觉害羞吗？"),
    {EitherOfficer, nullptr, "red", true, true,
     [](const CommandLine& l) { return AdminNames(l, "和") + "不能攻击别人，也不能被别人攻击。"; }},
};

}  // namespace

constinit const RefusalRules kAttackRules = kAttackList;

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

}  // namespace jade
