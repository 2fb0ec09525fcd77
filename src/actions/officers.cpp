#include "actions/officers.h"

#include <algorithm>
#include <optional>

#include "actions/combat.h"
#include "db/characters.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "pages/list_page.h"
#include "platform/clock.h"
#include "platform/encoding.h"

namespace jade {

namespace {

// What a visitor is in the room's order.
struct Rank {
  bool power = false;   // of the PowerAdmin sect
  bool admin = false;   // of the room's Admin sect
  bool admin2 = false;  // of the room's Admin2 sect
  bool leader = false;  // a leader identity (boss.txt)
  bool Officer() const { return power || admin || admin2; }
};

bool OfSect(const Visitor& v, const std::string& sect) { return !sect.empty() && v.Sect == sect; }

Rank RankOf(const CommandLine& l, const Visitor& v) {
  return {OfSect(v, l.game.settings.PowerAdmin), OfSect(v, l.room.Config().Admin), OfSect(v, l.room.Config().Admin2),
          IsLeaderIdentity(l.game.definitions, v.Identity)};
}

bool SameSect(const Visitor& a, const Visitor& b) { return a.Sect == b.Sect; }

// No member of a sect removes its leader.
bool LeaderOfOwnSect(const Visitor& speaker, const Visitor& target, const Rank& t) {
  return SameSect(speaker, target) && t.leader;
}

std::string Sect(const CommandLine& l) { return ScriptText(l.Speaker().Sect); }
std::string Who(const CommandLine& l) { return ScriptText(l.Speaker().Name); }
std::string PowerAdmin(const CommandLine& l) { return ScriptText(l.game.settings.PowerAdmin); }
std::string Admin(const CommandLine& l) { return ScriptText(l.room.Config().Admin); }
std::string Admin2(const CommandLine& l) { return ScriptText(l.room.Config().Admin2); }

std::string Say(const CommandLine& l, const char* colour, const char* kind, const std::string& qualifier,
                const std::string& target, const std::string& text) {
  return FormatSay(l.game.GetClock(), colour, kind, Who(l), qualifier, ScriptText(target), text);
}

// The speaker's own name as stored: rights given by name are not won by a rename, and a
// guest has none.
std::optional<std::string> StoredName(const CommandLine& l) {
  int id = l.Speaker().ID;
  if (id <= 0) return std::nullopt;
  ResultSet row = Characters(l.game.Db()).Read(id, {column::kName});
  if (row.Eof()) return std::nullopt;
  return row.Text(column::kName);
}

const char* const kLadder = "不能越级踢人。";

// Hands the target over to the detention routine; the room hears the outcome.
std::string Detain(const CommandLine& l, int target) {
  l.room.SendToRoom(DetainVisitor(l.room, l.game, l.slot, target, l.word, l.b));
  return "";
}

std::string NotOnline(const CommandLine& l, const char* tail) { return Refuse(l, "Red", false, ScriptText(l.c) + tail); }

}  // namespace

std::string WarnCommand(const CommandLine& l) {
  if (l.b.empty()) return Refuse(l, "Red", false, "命令格式错，正确格式是：/警告 警告内容。");
  if (!RankOf(l, l.Speaker()).Officer()) {
    return Refuse(l, "Red", false, "你不是" + Admin2(l) + "、" + Admin(l) + "或" + PowerAdmin(l) + "，不能使用本命令。");
  }
  l.room.SendToRoom(Say(l, "Red", "警告", "严肃地", l.d, "<b>" + Sect(l) + "%1严肃地对%2说：" + ScriptText(l.b) + "</b>"));
  return "";
}

std::string KickCommand(const CommandLine& l) {
  if (l.b.empty()) return Refuse(l, "Red", false, "命令格式错，正确格式是：/踢出 原因。");
  std::optional<int> t = l.room.FindSlotByName(l.d);
  if (!t) return NotOnline(l, "不在线，无法踢出操作。");
  Visitor& target = l.room.Slot(*t);
  Rank s = RankOf(l, l.Speaker()), r = RankOf(l, target);
  if (!s.Officer() && !(s.leader && SameSect(l.Speaker(), target))) {
    std::optional<std::string> name = StoredName(l);
    if (!name || *name != target.Master) {
      return Refuse(l, "Red", false, "你不是他的师傅、也不是他的掌门，以及" + Admin2(l) + "、" + Admin(l) + "或" +
                                         PowerAdmin(l) + "，不能使用本命令。");
    }
  }
  if ((s.admin2 && (r.admin || r.power)) || (s.admin && r.power) || LeaderOfOwnSect(l.Speaker(), target, r)) {
    return Refuse(l, "Red", false, kLadder);
  }
  std::string name = target.Name;
  l.room.SendToRoom(Say(l, "Red", "踢出", "", name,
                        "<b>%2因" + ScriptText(l.b) + "被" + Sect(l) + "%1赶出了聊天室。</b>" + DelUserInText(name)));
  l.room.ReleaseSlot(*t);
  return "";
}

std::string ConfineCommand(const CommandLine& l) {
  std::optional<int> t = l.room.FindSlotByName(l.d);
  Rank s = RankOf(l, l.Speaker());
  bool own_leader = t && s.leader && SameSect(l.Speaker(), l.room.Slot(*t));
  if (!s.admin && !s.power && !own_leader) {
    return Refuse(l, "red", true, "你不是" + Admin(l) + "或" + PowerAdmin(l) + "或掌门人，不要再使用本命令。");
  }
  if (l.b.empty()) return Refuse(l, "red", false, "命令格式错，正确格式是：/拘留（禁闭） 拘留原因。");
  if (!t) return Refuse(l, "red", true, "%2不在线，无法进行拘留。", l.d);
  Rank r = RankOf(l, l.room.Slot(*t));
  if (s.admin && (r.power || (r.admin && r.leader))) return Refuse(l, "red", false, "你无权拘留" + PowerAdmin(l) + "。");
  return Detain(l, *t);
}

std::string ArrestCommand(const CommandLine& l) {
  if (l.b.empty()) return Refuse(l, "Red", false, "命令格式错，正确格式是：/逮捕 逮捕原因。");
  Rank s = RankOf(l, l.Speaker());
  if (!s.admin && !s.power) return Refuse(l, "Red", false, "你不是" + Admin(l) + "或" + PowerAdmin(l) + "，不能使用本命令。");
  std::optional<int> t = l.room.FindSlotByName(l.d);
  if (!t) return NotOnline(l, "不在线，无法进行逮捕。");
  Rank r = RankOf(l, l.room.Slot(*t));
  if ((s.admin && r.power) || LeaderOfOwnSect(l.Speaker(), l.room.Slot(*t), r)) return Refuse(l, "Red", false, kLadder);
  return Detain(l, *t);
}

std::string CriminalHoldCommand(const CommandLine& l) {
  if (l.b.empty()) return Refuse(l, "Red", false, "命令格式错，正确格式是：/刑拘 刑拘的原因。");
  if (!RankOf(l, l.Speaker()).power) return Refuse(l, "Red", false, "你不是" + PowerAdmin(l) + "，不能使用本命令。");
  std::optional<int> t = l.room.FindSlotByName(l.d);
  if (!t) return NotOnline(l, "不在线，无法进行逮捕。");
  if (LeaderOfOwnSect(l.Speaker(), l.room.Slot(*t), RankOf(l, l.room.Slot(*t)))) return Refuse(l, "Red", false, kLadder);
  return Detain(l, *t);
}

// Ends the victim's use of the room page (the page shows that he has left); nothing more.
const char* const kBombScript = "<script>parent.close();</script>";

std::string BombCommand(const CommandLine& l) {
  if (!RankOf(l, l.Speaker()).power) return Refuse(l, "Red", true, "你不是" + PowerAdmin(l) + "，不能使用该命令。");
  if (l.b.empty()) return Refuse(l, "Red", false, "命令格式错，正确格式是：/炸弹 使用原因。");
  std::optional<int> t = l.room.FindSlotByName(l.d);
  if (!t) return Refuse(l, "Red", false, "%2不在线，无法使用。", l.d);
  std::string name = l.room.Slot(*t).Name;
  l.room.SendToSlot(kBombScript, *t);
  l.room.SendToRoom(Say(l, "Red", "炸弹", "", name, "%2因" + ScriptText(l.b) + "被管理员%1用炸弹炸出了聊天室。"));
  l.room.ReleaseSlot(*t);
  return "";
}

// ---------------------------------------------------------------------------------------
// Addresses

std::string MaskedAddress(const std::string& address, int keep) {
  constexpr int kParts = 4;
  if (keep >= kParts) return address;
  std::string shown;
  size_t from = 0;
  for (int i = 0; i < keep && from != std::string::npos; ++i) {
    size_t dot = address.find('.', from);
    shown += (i ? "." : "") + address.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    from = dot == std::string::npos ? dot : dot + 1;
  }
  for (int i = std::max(keep, 0); i < kParts; ++i) shown += shown.empty() ? "*" : ".*";
  return shown;
}

std::string ShowAddressCommand(const CommandLine& l) {
  Rank s = RankOf(l, l.Speaker());
  bool officer = s.admin || s.power;
  if (l.game.settings.Member && !l.Speaker().IsMember && !officer) {
    return Refuse(l, "red", false, "该功能只有会员、管理员才可以使用！");
  }
  std::optional<int> t = l.room.FindSlotByName(l.d);
  if (!t) return Refuse(l, "Red", false, "%2不在线，无法查到IP地址。", l.d);
  Visitor& target = l.room.Slot(*t);
  if (!officer && int64_t{l.Speaker().Level} - target.Level < l.game.settings.GetIP) {
    return Refuse(l, "Red", false, "你的修行或权限不够，无法查看别人的IP地址。");
  }
  const Clock& clock = l.game.GetClock();
  std::string name = ScriptText(target.Name);
  if (!target.Socket) {
    l.room.SendToSlot(FormatSay(clock, "Red", "提示", "", "", name, "无法查到%2的IP，也许他已经不在线了。"), l.slot);
    return "";
  }
  std::string address = target.Socket->PeerAddress();
  if (!officer) address = MaskedAddress(address, l.game.settings.GetIP_Length);
  l.room.SendToSlot(FormatSay(clock, "Blue", "看IP", "", "", name, "%2的IP地址为:" + ScriptText(address)), l.slot);
  return "";
}

std::string BanAddressCommand(const CommandLine& l) {
  Rank s = RankOf(l, l.Speaker());
  bool may = s.power || (s.admin && static_cast<int>(l.Speaker().Identity.size()) > l.room.Config().IP_Admin_Len);
  if (!may) return Refuse(l, "Red", false, "你不是管理员，不能使用本命令。");
  if (l.b.empty()) return Refuse(l, "Red", false, "命令格式错，正确格式是：/封IP IP地址。");
  auto& table = l.game.access.banned;
  auto free = std::find_if(table.begin(), table.end(), [](const BannedAddress& b) { return b.address.empty(); });
  if (free == table.end()) return Refuse(l, "Red", false, "被封的IP地址已满，请先解开一些再封。");
  *free = {OneLine(l.b), l.Speaker().Name + " " + DateTimeText(l.game.GetClock().NowLocal())};
  l.room.SendToRoom(Say(l, "Red", "封IP", "", "", "<b>IP地址 " + ScriptText(l.b) + " 被" + Sect(l) + "%1封住了。</b>"));
  return "";
}

std::string ListBannedCommand(const CommandLine& l) {
  const Clock& clock = l.game.GetClock();
  if (!RankOf(l, l.Speaker()).power) {
    l.room.SendToSlot(FormatSay(clock, "Red", "警告", "", "", "", "你不是" + PowerAdmin(l) + "，不能使用本命令。"), l.slot);
    return "";
  }
  const auto& work = l.game.definitions.WorkList;
  std::string table = "[被封IP列表] <br>";
  for (size_t i = 0; i < 2; ++i) table += i < work.size() ? work[i] : "";
  table += "<td>被封的IP地址<td>封IP者";
  for (const BannedAddress& b : l.game.access.banned) {
    if (!b.address.empty()) table += "<tr><td>" + HtmlText(b.address) + "<td>" + HtmlText(b.banned_by);
  }
  table += "</table>";
  l.room.SendToSlot("<script>parent.wb1('" + ScriptText(table) + "');</script>", l.slot);
  return "";
}

std::string LiftBanCommand(const CommandLine& l) {
  if (!RankOf(l, l.Speaker()).power) return Refuse(l, "Red", false, "你不是管理员，不能使用本命令。");
  if (l.b.empty()) return Refuse(l, "Red", false, "命令格式错，正确格式是：/解IP IP地址。");
  bool lifted = false;
  for (BannedAddress& b : l.game.access.banned) {
    if (b.address.empty() || b.address != l.b) continue;
    b.address.clear();
    lifted = true;
  }
  if (!lifted) return Refuse(l, "Red", false, "IP地址 " + ScriptText(l.b) + " 没有被封。");
  l.room.SendToRoom(Say(l, "Red", "解IP", "", "", "<b>IP地址 " + ScriptText(l.b) + " 被" + Sect(l) + "%1解开了。</b>"));
  return "";
}

// ---------------------------------------------------------------------------------------
// Room management

std::string WatchPrivateCommand(const CommandLine& l) {
  const std::string& scouts = l.game.settings.Scout;
  bool may = false;
  if (scouts.empty()) {
    may = RankOf(l, l.Speaker()).power;
  } else if (std::optional<std::string> name = StoredName(l)) {
    may = scouts.find("," + *name + ",") != std::string::npos;
  }
  if (!may) return Refuse(l, "red", true, "你无权查看私聊。");
  if (l.room.WatchSlot >= 0 && l.room.WatchSlot != l.slot) return Refuse(l, "red", true, "已经有一个高管在查看私聊了。");
  bool opening = l.room.WatchSlot < 0;
  l.room.WatchSlot = opening ? l.slot : -1;
  const char* text = opening ? "查看私聊功能已经成功打开。" : "查看私聊功能已经成功关闭。";
  l.room.SendToSlot(Say(l, "blue", "提示", "", "", text), l.slot);
  return "";
}

namespace {
bool PowerLeader(const CommandLine& l) {
  Rank s = RankOf(l, l.Speaker());
  return s.power && s.leader;
}
}  // namespace

std::string DuelModeCommand(const CommandLine& l) {
  if (l.b.empty()) return Refuse(l, "Red", false, "命令格式错，正确格式是：/设置 比武状态(开、关、比武、练习)");
  if (!PowerLeader(l)) return Refuse(l, "red", true, "你无权设置比武状态。");
  l.room.FormalDuel = l.b == "开" || l.b == "比武";
  const char* text = l.room.FormalDuel ? "<B>正式比武开始，现在是正式比武模式。</B>" : "<B>正式比武停止，现在是比武练习模式。</B>";
  l.game.BroadcastToRooms(Say(l, "blue", "比武", "", "", text));
  return "";
}

std::string NoticeCommand(const CommandLine& l) {
  if (l.b.empty()) return Refuse(l, "Red", false, "命令格式错，正确格式是：/通告 内容");
  if (!PowerLeader(l)) return Refuse(l, "red", true, "你无权发布通知。");
  l.game.settings.Message = l.b;
  l.game.BroadcastToRooms(Say(l, "blue", "通告", "", "", "<B>" + ScriptText(l.b) + "</B>"));
  return "";
}

}  // namespace jade
