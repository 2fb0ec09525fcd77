#include "actions/world_events.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "actions/combat.h"
#include "actions/hunting_fishing.h"
#include "chat/commands.h"
#include "chat/room.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "http/request.h"
#include "pages/credentials.h"

namespace jade {

namespace {

constexpr int kEventRange = 600;       // c = random(600) picks the row
constexpr int64_t kMinIntervalMs = 1000;  // no timer ticks more often than once a second
constexpr int64_t kFishDelayMs = 5000;    // the bites start this long after the first event
constexpr int kFishGroupSize = 10;
constexpr int kFishGroups = 2;
constexpr int kBiteRange = 6;  // r = random(6): below 5 a bite, 5 a broken line
constexpr int kLineBreaks = 5;

const char* const kEventError = "在产生运气时发生内部错误。";
const char* const kMedicine = "药品";

int64_t AtLeastOneSecond(int64_t ms) { return std::max(ms, kMinIntervalMs); }

// What an event does: what it writes (nothing when empty), the text of its line (none when
// empty) and what changes in the room once the writing is done.
struct Effect {
  // Kept apart from the making of the effect so that RunThenAnnounce can run it and hold back the
  // line if it throws.
  std::function<void(Database&)> write;
  std::string text;
  std::function<void()> after;
};

// Built afresh in BusyBranch for one tick. It holds references, so an effect must not keep it
// beyond that tick; the writes capture the id by value instead.
struct EventContext {
  Room& room;
  Game& game;
  WorldEvents& events;
  Visitor& v;
  int64_t id;
};

using Deltas = std::vector<std::pair<const char*, int64_t>>;

// The visitor's columns change by the amounts.
Effect Changes(EventContext& e, Deltas deltas, std::string text) {
  // The count returned by Run is not examined, so only an exception keeps the line from being
  // sent.
  return {[id = e.id, deltas](Database& db) {
            CharacterChange change = Characters(db).Change(static_cast<int>(id));
            for (const auto& [column, amount] : deltas) change.Add(column, amount);
            change.Run();
          },
          std::move(text),
          {}};
}

// A column changes by a drawn amount below 200, named in the line.
Effect Amount(EventContext& e, const char* column, int sign, const std::string& before, const std::string& after) {
  // The draw is 0 to 199 and the sign gives the direction, while the line shows the bare number: a
  // draw of 120 with sign -1 writes -120 and reads 120.
  int64_t r = e.game.GetRandom().Below(200);
  return Changes(e, {{column, sign * r}}, before + std::to_string(r) + after);
}

// A column is set.
Effect Setting(EventContext& e, const char* column, DbParam value, std::string text) {
  return {[id = e.id, column, value](Database& db) { Characters(db).Set(static_cast<int>(id), column, value); },
          std::move(text),
          {}};
}

Effect BecomeMember(EventContext& e) {
  Effect out = Setting(e, column::kMember, "1", "一阵紫气吹过，%2感觉到有股无穷的力量在聚集。");
  Visitor* v = &e.v;
  // The visitor in the room carries his own copy of the membership. It is raised only after the
  // column is written, so the two do not part when the write fails.
  out.after = [v] { v->IsMember = true; };
  return out;
}

Effect FindSilver(EventContext& e) {
  return Amount(e, column::kSilver, 1, "%2看见地上有一个包裹，打开一看，“哇”里面是", "两银子");
}

Effect SilverOnTheFloor(EventContext& e) {
  int64_t silver = e.game.GetRandom().Below(500);
  Room* room = &e.room;
  // Silver on the floor exists only in the room, so there is nothing to write, and 0 to 499 is
  // added once the line has been sent.
  return {{}, "江湖恶人把抢来的一大把银两扔到了地上，然后哈哈大笑。", [room, silver] { room->GroundSilver += silver; }};
}

Effect KnockedDown(EventContext& e) {
  return Amount(e, column::kLife, -1, "%2被人撞了一下摔倒了。损伤生命", "点");
}

Effect RestockMedicine(EventContext& e) {
  int64_t n = FormNumber(e.game.settings.YaoPinNumber);
  return {[n](Database& db) { db.Execute("update W set N1=N1+? where C1=?", {n, kMedicine}); },
          "<b>青石善人为了救民于水火，制作了大量的药品(每种" + std::to_string(n) + "个)。</b>", {}};
}

Effect BuyUpMedicine(EventContext&) {
  return {[](Database& db) { db.Execute("update W set N1=N1/2 where C1=?", {kMedicine}); },
          "<b>江湖恶人为了垄断药品市场，开始大量收购药品。</b>", {}};
}

// Declared ahead because the table needs its address, while its body comes after the table.
Effect NewBeast(EventContext& e);

// One row of the event table: the range of c, the condition, the line's colour and kind,
// whether the line names the visitor, and the effect.
struct EventRow {
  int low, high;
  // Widens a row in a fuller room: with 35 visitors the row 301 to 305 reaches 308.
  bool high_grows_with_visitors;  // high + VisitorCount / 10
  bool (*applies)(const EventContext&);
  const char* colour;
  const char* kind;
  bool names_visitor;
  // Called only for the row chosen, since making an effect may already draw numbers or, in
  // NewBeast, change state.
  Effect (*make)(EventContext&);
};

bool Always(const EventContext&) { return true; }

// The order matters because the first match wins. The last row covers the full range and so
// catches the numbers no other row holds, such as 323 to 599, as well as those whose condition
// failed: a draw of 0 without TempMember ends there. While a beast is present that row is closed
// too, and such a draw does nothing. From 60 visitors on, the restocking row reaches 311 and takes
// that number from the row after it.
const EventRow kEventTable[] = {
    {0, 0, false, [](const EventContext& e) { return e.game.settings.TempMember; }, "blue", "运气", true, BecomeMember},
    {1, 100, false, Always, "blue", "运气", true, FindSilver},
    {101, 150, false, Always, "blue", "丢钱", false, SilverOnTheFloor},
    {151, 300, false, Always, "red", "运气", true, KnockedDown},
    {301, 305, true, Always, "blue", "善人", false, RestockMedicine},
    {311, 311, false, [](const EventContext& e) { return e.v.Repute > 0; }, "blue", "善人", true,
     [](EventContext& e) { return Changes(e, {{column::kInnerForce, 5000}}, "青石善人给%2传授内力5000点"); }},
    {312, 312, false, Always, "red", "恶人", true,
     [](EventContext& e) {
       return Changes(e, {{column::kLife, -1000}, {column::kExperience, -30}, {column::kInnerForce, -1000}},
                      "%2不知道怎么得罪了江湖恶人被他一顿毒打，身受重伤");
     }},
    {313, 314, false, [](const EventContext& e) { return e.v.Repute >= 1; }, "blue", "传闻", true,
     [](EventContext& e) {
       return Changes(e, {{column::kInnerForce, 2500}, {column::kLife, 2500}}, "%2得到世外高人的指点，武功大增。");
     }},
    {315, 315, false, [](const EventContext& e) { return e.room.InUseBound() > 30; }, "red", "传闻", true,
     [](EventContext& e) {
       return Changes(e, {{column::kInnerForce, -1000}, {column::kLife, -1000}, {column::kExperience, -30}},
                      "%2到深山打猎，被老虎咬伤");
     }},
    {316, 320, false, Always, "red", "恶人", true,
     [](EventContext& e) { return Setting(e, column::kSilver, 0, "江湖恶人把%2钱洗劫一空"); }},
    {321, 321, false, [](const EventContext& e) { return e.v.IsMember; }, "red", "技能", true,
     [](EventContext& e) { return Changes(e, {{column::kSkill, 5}}, "%2得到青石善人传授，技能上升5点。"); }},
    {322, 322, false, Always, "blue", "恶人", false, BuyUpMedicine},
    {0, kEventRange - 1, false, [](const EventContext& e) { return !e.events.beast.Present(); }, "red", "猛兽",
     false, NewBeast},
};

bool Matches(const EventRow& row, const EventContext& e, int c) {
  int high = row.high + (row.high_grows_with_visitors ? e.room.VisitorCount() / 10 : 0);
  return c >= row.low && c <= high && row.applies(e);
}

Effect NewBeast(EventContext& e) {
  ResultSet b = e.game.Db().Query("select * from B order by ID");
  // An empty effect has no text, which BusyBranch takes as no event at all.
  if (b.RowCount() == 0) return {};  // no animals, no beast
  // The draw picks a position among the rows, not an ID, so gaps in the numbering do no harm.
  b.Skip(static_cast<size_t>(e.game.GetRandom().Below(static_cast<int>(b.RowCount()))));
  // The beast is set while the effect is being made. From then on the last table row no longer
  // applies and BeastBites has something to work with.
  e.events.beast = {b.Text("C1"), b.Text("C3"), b.Int64("N1"), b.Int64("N2"), b.Int64("N3"), b.Int64("N4"),
                    b.Int64("N5")};
  return {{}, ScriptText(b.Text("C2")), {}};
}

bool Occupied(Room& room, int slot) {
  return slot >= 0 && slot < room.SlotCount() && !room.Slot(slot).Free();
}
// Hidden visitors are passed over as if the slot were empty, so events do not give them away.
// Where a free slot is needed, Occupied must be used instead, because a hidden visitor still holds
// his.
bool VisibleVisitor(Room& room, int slot) { return Occupied(room, slot) && !room.Slot(slot).Hidden; }

// The robber: a row and a slot that the server fills from a living character's strength.
constexpr const char* kRobberSect = "NPC";
constexpr int kRobberArtDraw = 30;  // n = random(30) + 1; above 20 it moves up by 10
constexpr int kRobberArtGap = 10;
constexpr int64_t kRobberShieldSeconds = 1000;  // LastActive ahead: not attacked before

struct RobberStrength {
  std::string sex;
  int64_t n1, n2, n3, n4, n6, n8, n10, n16, n19, n20, n21, n22;
};

// Takes a copy of the model's figures and raises some to a minimum of 1, or 2 for N8, so a robber
// modelled on a character with no life left still arrives alive. The other figures are taken as
// they are.
RobberStrength ReadStrength(const ResultSet& y) {
  auto n = [&y](const char* column, int64_t least) { return std::max(y.Int64(column), least); };
  return {y.Text("C4"), n("N1", 1), n("N2", 1), y.Int64("N3"), n("N4", 1), n("N6", 1), n("N8", 2),
          y.Int64("N10"), y.Int64("N16"), y.Int64("N19"), y.Int64("N20"), y.Int64("N21"), y.Int64("N22")};
}

Visitor RobberVisitor(int32_t id, const std::string& token, const RobberStrength& k, int64_t now) {
  Visitor u;
  u.ID = id;
  u.Name = kRobberName;
  u.Sex = k.sex;
  u.Sect = kRobberSect;
  u.Identity = "无恶不做";
  u.Spouse = kNone;
  u.Master = "混世魔王2002";
  u.Token = token;
  u.Face = "10";
  u.AgeDays = 30;
  u.Level = static_cast<int32_t>(std::clamp<int64_t>(k.n4, INT32_MIN, INT32_MAX));
  u.EnterTime = now;
  u.LastActive = now + kRobberShieldSeconds;
  u.IsRobber = true;
  return u;
}

}  // namespace

// The callbacks capture this, so the object has to stay at one address while the timers exist.
// Their working intervals come from OnSettingsLoaded, which also starts them.
WorldEvents::WorldEvents(Room& room, Game& game)
    : room_(room),
      game_(game),
      world_event_timer_(game.Loop(), kMinIntervalMs, [this] { OnWorldEventTick(); }),
      fish_bite_timer_(game.Loop(), kMinIntervalMs, [this] { OnFishBiteTick(); }) {}

void WorldEvents::OnSettingsLoaded(Room& room) {
  // Adding the room number spreads the rooms' first events one second apart. With Interval 60,
  // room 3 begins after 63 seconds and its fish after 68.
  int64_t first = AtLeastOneSecond((static_cast<int64_t>(room.Config().Interval) + room.RoomNumber()) * 1000);
  world_event_timer_.SetInterval(first);
  world_event_timer_.Start();
  fish_bite_timer_.SetInterval(first + kFishDelayMs);
  // The timer is stopped explicitly because settings can be loaded again after fishing was
  // running.
  if (room.Config().Fishing < 1) {
    fish_bite_timer_.Stop();
  } else {
    fish_bite_timer_.Start();
  }
}

namespace {

// A world event's work in the one guard: an error is said to the room instead of the event.
bool EventRan(Room& room, Game& game, const std::function<void()>& work) {
  Outcome done = Guarded(game, "运气", 0, kEventError, [&] {
    work();
    return Outcome{};
  });
  if (done.failed) room.Say({.text = kEventError, .to = Audience::kRoom, .kind = "错误"});
  return !done.failed;
}

}  // namespace

void WorldEvents::OnWorldEventTick() {
  int c = game_.GetRandom().Below(kEventRange);
  int s = game_.GetRandom().Below(room_.InUseBound());
  EventRan(room_, game_, [&] {
    if (VisibleVisitor(room_, s)) {
      BusyBranch(c, s);
    } else {
      QuietBranch(c, s);
    }
  });
  RearmWorldEventTimer();  // also after an error
}

// Only the first wait is fixed; each later one is drawn anew. With Interval 120 and BaseInterval
// 30 it lies between 30 and 149 seconds. The fish timer is not touched here and keeps its
// interval.
void WorldEvents::RearmWorldEventTimer() {
  int64_t seconds = static_cast<int64_t>(game_.GetRandom().Below(room_.Config().Interval)) + game_.settings.BaseInterval;
  world_event_timer_.SetInterval(AtLeastOneSecond(seconds * 1000));
}

void WorldEvents::BusyBranch(int c, int s) {
  Visitor& v = room_.Slot(s);
  EventContext e{room_, game_, *this, v, v.ID};
  for (const EventRow& row : kEventTable) {
    if (!Matches(row, e, c)) continue;
    std::string target = row.names_visitor ? v.Name : "";
    Effect effect = row.make(e);
    if (effect.text.empty()) return;
    Outcome line{.text = effect.text, .to = Audience::kRoom, .colour = row.colour, .kind = row.kind, .target = target};
    if (!effect.write) {
      room_.Say(line);
    } else if (!RunThenAnnounce(effect.write, line)) {
      return;
    }
    if (effect.after) effect.after();
    return;
  }
}

bool WorldEvents::RunThenAnnounce(const std::function<void(Database&)>& write, const Outcome& line) {
  if (!EventRan(room_, game_, [&] { write(game_.Db()); })) return false;
  room_.Say(line);
  return true;
}

void WorldEvents::QuietBranch(int c, int s) {
  const RoomSettings& r = room_.Config();
  // The chance is set by NPC_RND against c: at 500 the numbers 501 to 599 pass, 99 in 600. The
  // drawn slot must be free even when the robber is already there and only attacks.
  if (r.NPC_RND < c && !Occupied(room_, s) && r.Attack && r.NPC) {
    if (!RobberPresent()) {
      SpawnRobber(s);
    } else {
      // A second draw is needed because s is an empty slot here. If it finds no visible visitor,
      // the robber does nothing this time.
      int t = game_.GetRandom().Below(room_.InUseBound());
      if (VisibleVisitor(room_, t)) RobberAttack(t);
    }
  }
  // Runs on every quiet tick, whatever the robber did.
  BeastBites();
}

void WorldEvents::BeastBites() {
  int s2 = game_.GetRandom().Below(room_.InUseBound());
  if (!beast.Present() || !VisibleVisitor(room_, s2)) return;
  const Visitor& v = room_.Slot(s2);
  int id = v.ID;
  int64_t damage = beast.attack;
  RunThenAnnounce([id, damage](Database& db) { Characters(db).Change(id).Add(column::kLife, -damage).Run(); },
                  {.text = ScriptText(beast.attack_text), .to = Audience::kRoom, .kind = "猛兽", .target = v.Name});
}

// ---------------------------------------------------------------------------------------
// The robber

bool WorldEvents::RobberPresent() {
  // NpcSlot may still point to a slot the robber has left, so the occupant must also carry the
  // robber mark.
  return Occupied(room_, room_.NpcSlot) && room_.Slot(room_.NpcSlot).IsRobber;
}

void WorldEvents::SpawnRobber(int slot) {
  if (slot < 0 || slot >= room_.SlotCount() || !room_.Slot(slot).Free()) return;
  try {
    Database& db = game_.Db();
    int model = game_.GetRandom().Below(game_.stats.highest_character_id) + 1;
    ResultSet y = db.Query("select * from Y where ID=? and C11=? LIMIT 1", {model, state::kNormal});
    if (y.Eof()) return;
    RobberStrength k = ReadStrength(y);
    const Settings& s = game_.settings;
    std::string port = std::to_string(room_.RoomPort());
    // Date is the operators' own SQL; ID_Delete a number of days.
    ResultSet row = db.Query("select ID from Y where (C8=? and C9=?) or (C11=? and D2<" + s.Date + "-" +
                                 std::to_string(FormNumber(s.ID_Delete)) + ") LIMIT 1",
                             {kRobberSect, port, state::kDead});
    if (row.Eof()) return;
    int64_t id = row.Int64(size_t{0});
    std::string token = NewSessionToken();  // a fresh one at every arrival
    CharacterChange robber = Characters(db).Change(static_cast<int>(id));
    robber.Set(column::kPassword, kAccountEndMarkers[0]).Set(column::kFace, "13").Set(column::kName, "NPC");
    robber.Set(column::kSex, "男").Set(column::kSpouse, kNone).Set(column::kMaster, kNone).Set(column::kToken, token);
    robber.Set(column::kSect, kRobberSect).Set(column::kIdentity, port).Set(column::kArts, kEmptyIdList);
    robber.Set(column::kGoods, kEmptyIdList).Set(column::kState, state::kNormal);
    const std::pair<const char*, int64_t> strength[] = {
        {column::kInnerForce, k.n1}, {column::kLife, k.n2}, {column::kBeans, k.n3}, {column::kLevel, k.n4},
        {column::kSilver, k.n6},     {column::kDeposit, k.n8}, {column::kDriedMeat, k.n10}, {column::kKillingAura, 0},
        {column::kRepute, k.n16},    {column::kIce, k.n19},  {column::kOre, k.n20},     {column::kHerbs, k.n21},
        {column::kWood, k.n22}};
    for (const auto& [column, value] : strength) robber.Set(column, static_cast<long long>(value));
    robber.SetSql("D2=" + s.Date).Run();
    room_.AdmitToSlot(slot);
    room_.NpcSlot = slot;
    Visitor& u = room_.Slot(slot);
    u = RobberVisitor(id, token, k, room_.Now());
    room_.Say(Script(room_.ArrivalFragment(u), Audience::kRoom));
  } catch (const std::exception&) {
    game_.AddLogLine(" 调用NPC出场时出错。");
  }
}

void WorldEvents::RobberAttack(int target_slot) {
  if (!RobberPresent() || !Occupied(room_, target_slot) || target_slot == room_.NpcSlot) return;
  int n = game_.GetRandom().Below(kRobberArtDraw) + 1;
  if (n > 20) n += kRobberArtGap;
  Visitor& robber = room_.Slot(room_.NpcSlot);
  robber.MartialArt = std::to_string(n);
  std::string sex = room_.Slot(target_slot).Sex;
  std::string name = room_.Slot(target_slot).Name;
  Outcome out = AttackWithArt(room_, game_, room_.NpcSlot, target_slot, n);
  if (out.text.empty() || out.to == Audience::kSpeaker) {
    if (!out.text.empty()) game_.AddLogLine(" 调用NPC攻击时出错。");
    return;
  }
  room_.Say({.text = out.text,
             .to = Audience::kRoom,
             .colour = "Red",
             .kind = "攻击",
             .speaker = kRobberName,
             .qualifier = sex,
             .target = name});
}

// ---------------------------------------------------------------------------------------
// Fish

void WorldEvents::OnFishBiteTick() {
  int first = game_.GetRandom().Below(kFishGroups) * kFishGroupSize;
  int last = std::min(first + kFishGroupSize, room_.SlotCount());  // clipped to the slots there are
  for (int slot = first; slot < last; ++slot) {
    Visitor& u = room_.Slot(slot);
    FishingLine& line = LineOf(room_, slot);
    if (u.Free() || !u.Socket || line.state != FishingLine::kWaiting) continue;
    bool bite = game_.GetRandom().Below(kBiteRange) < kLineBreaks;
    line.state = bite ? room_.Now() : 0;
    const char* text = bite ? "你鱼竿上的浮标有一些动静，可能是鱼儿上钩了。" : "你一不小心，把鱼线弄断了。";
    room_.Say({.text = text, .colour = "blue", .kind = "消息", .target = u.Name}, slot);
  }
}

}  // namespace jade
