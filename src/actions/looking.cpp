#include "actions/looking.h"

#include <array>
#include <cstdint>

#include "actions/auction.h"
#include "actions/chance.h"
#include "actions/floor_equipment.h"
#include "actions/work.h"
#include "actions/world_events.h"
#include "chat/rank.h"
#include "chat/room.h"
#include "game/game.h"
#include "game/page_frame.h"

namespace jade {

namespace {

const char* const kEye = "eye.jpg";

Outcome View(const std::string& text) { return {.text = text, .colour = "blue", .kind = "观看", .extra = kEye}; }

std::string N(int64_t value) { return std::to_string(value); }

std::string DicePart(const DiceTable& t) {
  if (t.BetCount < 1) return "在线赌骰子：无人。<br>";
  std::string text = "在线赌骰子：庄家(" + ScriptText(t.Banker().Name) + ")，最小赌注(" + N(kSmallestBet) +
                     ")，最大赌注(" + N(t.MaxBet) + ")，开局时间(" + ScriptText(t.OpenedTime) + ")；下注者：";
  // Entry 0 is the banker, so bettors start at index 1: a BetCount of 3 lists entries 1 and 2, and
  // a count of 1 means nobody has bet yet. The loop also stops at kDiceEntries to stay inside the
  // array.
  if (t.BetCount < 2) text += "无";
  for (int i = 1; i < t.BetCount && i < kDiceEntries; ++i) {
    const DiceEntry& e = t.Entries[static_cast<size_t>(i)];
    text += ScriptText(e.Name) + "(买" + ScriptText(e.Kind) + "," + N(e.Stake) + "两)";
  }
  return text + "。<br>";
}

std::string RacePart(const HorseRace& r) {
  if (r.RaceCount < 1) return "在线赛马：无人。";
  std::string text = "在线赛马：";
  for (int i = 0; i < r.RaceCount && i < kRaceEntries; ++i) {
    const RaceEntry& e = r.Entries[static_cast<size_t>(i)];
    // The horse is an index into the numerals. One outside the table prints as nothing instead of
    // reading past the end.
    const char* horse = e.Horse >= 0 && e.Horse < static_cast<int>(kChineseNumerals.size())
                            ? kChineseNumerals[static_cast<size_t>(e.Horse)]
                            : "";
    text += ScriptText(e.Name) + "(买" + horse + "," + N(e.Stake) + "两)";
  }
  return text;
}

Outcome LookAtGames(const CommandLine& l) {
  ChanceGames& games = l.room.Part<ChanceGames>();
  return View("<br>" + DicePart(games.dice) + RacePart(games.race));
}

Outcome LookAtVisitor(const CommandLine& l) {
  const Settings& s = l.game.settings;
  Visitor& me = l.Speaker();
  bool power = l.SpeakerRank() == Rank::kPowerAdmin;
  auto refuse = [&](const std::string& text) { return Refuse(l, "red", true, text, l.d); };
  if (NotMember(l) && l.SpeakerRank() < Rank::kOfficer) return refuse("该功能只有会员才可以使用。");
  if (s.Look <= 0 && !power) return refuse("本室该功能关闭。");
  if (l.IdleSeconds() < s.Look) return refuse("观察功能需要先泡点" + N(s.Look) + "秒。");
  std::optional<int> found = l.TargetSlot();
  if (!found) return refuse("%2不在线，无法进行观察。");
  const Visitor& v = l.room.Slot(*found);
  const WornEquipment& worn = WornBy(l.room, *found);
  me.EnterTime += s.Look;
  int64_t band = static_cast<int64_t>(v.Level) / 1000 * 1000;
  std::string text = "你对[" + ScriptText(v.Name);
  if (power) text += "(ID:" + std::to_string(v.ID) + ")";
  text += "]的观察结果为：此人";
  if (v.IsMember) text += "为会员，";
  text += "职业为：" + ScriptText(v.Profession) + N(v.Skill) + "级，所会武功ID为" + ScriptText(v.MartialArt) +
          "，声望值为：" + N(v.Repute) + "，身上装备的攻击力为" + N(worn.attack) + " 防御力为" +
          N(worn.defence) + "，修行大概在 " + N(band) + "-" + N(band + 1000) + " 之间，具体财富还需要进一步的打听。";
  return {.text = text, .colour = "blue", .kind = "观察", .speaker = me.Name, .extra = kEye};
}

// Pairs a label with a pointer to a RoomSettings flag, so a new yes-or-no row needs just one more
// entry in kSwitches.
struct Switch {
  const char* label;
  bool RoomSettings::*on;
};
const Switch kSwitches[] = {
    {"在线赌博", &RoomSettings::Dice},    {"点穴", &RoomSettings::DianXue}, {"使用火器", &RoomSettings::Firearm},
    {"挑战", &RoomSettings::Challenge},   {"偷钱", &RoomSettings::Glom},    {"攻击", &RoomSettings::Attack},
};

Outcome LookAtSettings(const CommandLine& l) {
  const auto& work = l.game.definitions.WorkList;
  auto line = [&](size_t n) { return n < work.size() ? work[n] : std::string(); };
  const RoomSettings& c = l.room.Config();
  auto row = [&](const std::string& label, const std::string& value) { return line(2) + "<td>" + label + "<td>" + value; };
  auto allowed = [](bool on) { return std::string(on ? "允许" : "不允许"); };
  std::string table = "[当前聊天室设置]" + line(0) + line(1) + "<td>项目<td>设置";
  table += row("比武", allowed(c.BiWu));
  if (c.BiWu) table += row("比武类型", l.room.FormalDuel ? "正式比武" : "比武练习");
  for (const Switch& s : kSwitches) table += row(s.label, allowed(c.*s.on));
  table += "</table>";
  return Script("<script>parent.wb1('" + ScriptText(table) + "');</script>");
}

Outcome LookAtAuction(const CommandLine& l) {
  return Guarded(l.game, "查看 拍卖", l.Speaker().ID, "调用查看程序时出错。", [&] {
    AuctionState a = CurrentAuction(l.game);
    if (!a.Running()) return View("现在没有人在拍卖。");
    return View("现在在拍卖" + ScriptText(a.goods_name) + "(ID:" + N(a.goods) + ")，当前价" + N(a.price) + "两");
  });
}

Outcome LookAtFloor(const CommandLine& l) {
  const Beast& beast = l.room.Part<WorldEvents>().beast;
  const Floor& f = l.room.floor;
  std::string text = "<br>";
  if (beast.Present()) text += "当前聊天室中有一只" + ScriptText(beast.name) + "。<br>";
  text += "地面上有" + N(f.beans) + "个神豆，" + N(l.room.GroundSilver) + "个银两，" + N(f.meat) + "个肉干，" +
          N(f.ice) + "个玄冰，" + N(f.ore) + "个矿石、" + N(f.herbs) + "个药材、" + N(f.wood) + "个木材及其他物品(ID:" +
          ScriptText(f.goods) + ")可以捡。<br>";
  static const std::array<const char*, 5> kLabels = {"个神豆，", "个玄冰，", "个矿石，", "个药材，", "个木材可采集。"};
  return Guarded(l.game, "查看", l.Speaker().ID, "调用查看程序时出错。", [&] {
    GatherPools pools = ReadGatherPools(l.game);
    text += "江湖里共有";
    for (size_t i = 0; i < kLabels.size(); ++i) text += N(pools[i]) + kLabels[i];
    return View(text);
  });
}

}  // namespace

Outcome LookCommand(const CommandLine& l) {
  const std::string& what = l.b;
  if (what == "赌场" || what == "赌博") return LookAtGames(l);
  if (what == "个人") return LookAtVisitor(l);
  if (what == "设置" || what == "环境") return LookAtSettings(l);
  if (what == "拍卖") return LookAtAuction(l);
  return LookAtFloor(l);
}

}  // namespace jade
