#include "actions/officers.h"

#include <algorithm>
#include <optional>

#include "actions/combat.h"
#include "actions/detention.h"
#include "chat/rank.h"
#include "db/characters.h"
#include "game/game.h"
#include "http/http_service.h"
#include "game/page_frame.h"
#include "pages/list_page.h"
#include "platform/clock.h"
#include "platform/encoding.h"

namespace jade {

namespace {

bool IsLeader(const CommandLine& l, const Visitor& v) { return IsLeaderIdentity(l.game.definitions, v.Identity); }
bool SameSect(const Visitor& a, const Visitor& b) { return a.Sect == b.Sect; }

// No member of a sect removes its leader.
bool LeaderOfOwnSect(const CommandLine& l, const Visitor& target) {
  return SameSect(l.Speaker(), target) && IsLeader(l, target);
}
// An officer never acts on one of a higher rank.
bool AboveSpeaker(const CommandLine& l, const Visitor& target) {
  Rank s = l.SpeakerRank();
  return s != Rank::kPlayer && l.room.RankOf(target) > s;
}

std::string Sect(const CommandLine& l) { return ScriptText(l.Speaker().Sect); }
std::string PowerAdmin(const CommandLine& l) { return ScriptText(l.game.settings.PowerAdmin); }
std::string Admin(const CommandLine& l) { return ScriptText(l.room.Config().Admin); }
std::string Admin2(const CommandLine& l) { return ScriptText(l.room.Config().Admin2); }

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
Outcome Detain(const CommandLine& l, int target) { return DetainVisitor(l.room, l.game, l.slot, target, l.word, l.b); }

// The refusals of the officers' commands name nobody; their texts are red.
constexpr RefusalRule Plain(bool (*fails)(const CommandLine&), const char* text) { return {fails, text, "Red", false}; }
constexpr RefusalRule Plain(bool (*fails)(const CommandLine&), std::string (*text_of)(const CommandLine&)) {
  return {fails, nullptr, "Red", false, false, text_of};
}
// d names nobody here: the refusal names the line's c ("不在线" after it).
template <const char* tail>
std::string NotOnlineText(const CommandLine& l) {
  return ScriptText(l.c) + tail;
}
constexpr char kNoKick[] = "不在线，无法踢出操作。";
constexpr char kNoArrest[] = "不在线，无法进行逮捕。";

bool NotPowerAdmin(const CommandLine& l) { return l.SpeakerRank() != Rank::kPowerAdmin; }
bool BelowOfficer(const CommandLine& l) { return l.SpeakerRank() < Rank::kOfficer; }

const RefusalRule kWarnList[] = {
    Plain(NoB, "命令格式错，正确格式是：/警告 警告内容。"),
    Plain(BelowRank<Rank::kSecondOfficer>,
          [](const CommandLine& l) { return "你不是" + Admin2(l) + "、" + Admin(l) + "或" + PowerAdmin(l) + "，不能使用本命令。"; }),
};
const RefusalRule kKickList[] = {
    Plain(NoB, "命令格式错，正确格式是：/踢出 原因。"),
    Plain(NoTarget, NotOnlineText<kNoKick>),
};
const RefusalRule kArrestList[] = {
    Plain(NoB, "命令格式错，正确格式是：/逮捕 逮捕原因。"),
    Plain(BelowOfficer, [](const CommandLine& l) { return "你不是" + Admin(l) + "或" + PowerAdmin(l) + "，不能使用本命令。"; }),
    Plain(NoTarget, NotOnlineText<kNoArrest>),
};
const RefusalRule kCriminalHoldList[] = {
    Plain(NoB, "命令格式错，正确格式是：/刑拘 刑拘的原因。"),
    Plain(NotPowerAdmin, [](const CommandLine& l) { return "你不是" + PowerAdmin(l) + "，不能使用本命令。"; }),
    Plain(NoTarget, NotOnlineText<kNoArrest>),
};
const RefusalRule kBombList[] = {
    {NotPowerAdmin, nullptr, "Red", true, false,
     [](const CommandLine& l) { return "你不是" + PowerAdmin(l) + "，不能使用该命令。"; }},
    Plain(NoB, "命令格式错，正确格式是：/炸弹 使用原因。"),
    {NoTarget, "%2不在线，无法使用。", "Red", false, true},
};
const RefusalRule kLiftBanList[] = {
    Plain(NotPowerAdmin, "你不是管理员，不能使用本命令。"),
    Plain(NoB, "命令格式错，正确格式是：/解IP IP地址。"),
};
bool PowerLeader(const CommandLine& l) { return l.SpeakerRank() == Rank::kPowerAdmin && IsLeader(l, l.Speaker()); }
bool AtLeastOfficer(const CommandLine& l) { return l.SpeakerRank() >= Rank::kOfficer; }
// The room's Admin or the PowerAdmin sect, or the leader of the target's own sect.
bool MayConfine(const CommandLine& l) {
  std::optional<int> t = l.TargetSlot();
  bool own_leader = t && IsLeader(l, l.Speaker()) && SameSect(l.Speaker(), l.room.Slot(*t));
  return AtLeastOfficer(l) || own_leader;
}
// An officer of the room confines neither the PowerAdmin sect nor a leader of his own rank.
bool ConfinesAbove(const CommandLine& l) {
  const Visitor& target = l.Target();
  Rank r = l.room.RankOf(target);
  return l.SpeakerRank() == Rank::kOfficer && (r == Rank::kPowerAdmin || (r == Rank::kOfficer && IsLeader(l, target)));
}
const RefusalRule kConfineList[] = {
    {[](const CommandLine& l) { return !MayConfine(l); }, nullptr, "red", true, false,
     [](const CommandLine& l) { return "你不是" + Admin(l) + "或" + PowerAdmin(l) + "或掌门人，不要再使用本命令。"; }},
    {NoB, "命令格式错，正确格式是：/拘留（禁闭） 拘留原因。", "red", false},
    NamingTarget(NoTarget, "%2不在线，无法进行拘留。"),
    {ConfinesAbove, nullptr, "red", false, false,
     [](const CommandLine& l) { return "你无权拘留" + PowerAdmin(l) + "。"; }},
};
// The Scout list names who may watch private talk (by the name stored); without one, the
// PowerAdmin sect.
bool MayWatch(const CommandLine& l) {
  const std::string& scouts = l.game.settings.Scout;
  if (scouts.empty()) return l.SpeakerRank() == Rank::kPowerAdmin;
  std::optional<std::string> name = StoredName(l);
  return name && scouts.find("," + *name + ",") != std::string::npos;
}
const RefusalRule kWatchPrivateList[] = {
    {[](const CommandLine& l) { return !MayWatch(l); }, "你无权查看私聊。"},
    {[](const CommandLine& l) { return l.room.WatchSlot >= 0 && l.room.WatchSlot != l.slot; },
     "已经有一个高管在查看私聊了。"},
};
const RefusalRule kShowAddressList[] = {
    {[](const CommandLine& l) { return NotMember(l) && !AtLeastOfficer(l); }, "该功能只有会员、管理员才可以使用！", "red",
     false},
    {NoTarget, "%2不在线，无法查到IP地址。", "Red", false, true},
    Plain([](const CommandLine& l) {
      return !AtLeastOfficer(l) && int64_t{l.Speaker().Level} - l.Target().Level < l.game.settings.GetIP;
    }, "你的修行或权限不够，无法查看别人的IP地址。"),
};
const RefusalRule kBanAddressList[] = {
    Plain([](const CommandLine& l) {
      Rank s = l.SpeakerRank();
      return !(s == Rank::kPowerAdmin ||
               (s == Rank::kOfficer && static_cast<int>(l.Speaker().Identity.size()) > l.room.Config().IP_Admin_Len));
    }, "你不是管理员，不能使用本命令。"),
    Plain(NoB, "命令格式错，正确格式是：/封IP IP地址。"),
    Plain([](const CommandLine& l) { return !l.game.access.HasFreeBanEntry(); }, kBanListFullText),
};
const RefusalRule kDuelModeList[] = {
    Plain(NoB, "命令格式错，正确格式是：/设置 比武状态(开、关、比武、练习)"),
    {[](const CommandLine& l) { return !PowerLeader(l); }, "你无权设置比武状态。"},
};
const RefusalRule kNoticeList[] = {
    Plain(NoB, "命令格式错，正确格式是：/通告 内容"),
    {[](const CommandLine& l) { return !PowerLeader(l); }, "你无权发布通知。"},
};

// A line of the speaker's to the audience.
Outcome Said(const CommandLine& l, Audience to, const char* colour, const char* kind, std::string qualifier,
             std::string target, std::string text) {
  Outcome o = l.Line(to, colour, kind, std::move(text), std::move(target));
  o.qualifier = std::move(qualifier);
  return o;
}

}  // namespace

constinit const RefusalRules kWarnRules = kWarnList;
constinit const RefusalRules kKickRules = kKickList;
constinit const RefusalRules kArrestRules = kArrestList;
constinit const RefusalRules kCriminalHoldRules = kCriminalHoldList;
constinit const RefusalRules kBombRules = kBombList;
constinit const RefusalRules kLiftBanRules = kLiftBanList;
constinit const RefusalRules kDuelModeRules = kDuelModeList;
constinit const RefusalRules kNoticeRules = kNoticeList;
constinit const RefusalRules kShowAddressRules = kShowAddressList;
constinit const RefusalRules kConfineRules = kConfineList;
constinit const RefusalRules kWatchPrivateRules = kWatchPrivateList;
constinit const RefusalRules kBanAddressRules = kBanAddressList;

Outcome WarnCommand(const CommandLine& l) {
  return Said(l, Audience::kRoom, "Red", "警告", "严肃地", l.d,
              "<b>" + Sect(l) + "%1严肃地对%2说：" + ScriptText(l.b) + "</b>");
}

Outcome KickCommand(const CommandLine& l) {
  int t = l.TargetSlot().value();
  Visitor& target = l.room.Slot(t);
  if (l.SpeakerRank() == Rank::kPlayer && !(IsLeader(l, l.Speaker()) && SameSect(l.Speaker(), target))) {
    std::optional<std::string> name = StoredName(l);
    if (!name || *name != target.Master) {
      return Refuse(l, "Red", false, "你不是他的师傅、也不是他的掌门，以及" + Admin2(l) + "、" + Admin(l) + "或" +
                                         PowerAdmin(l) + "，不能使用本命令。");
    }
  }
  if (AboveSpeaker(l, target) || LeaderOfOwnSect(l, target)) return Refuse(l, "Red", false, kLadder);
  KickOut(l.room, t, l.Speaker().Name, l.Speaker().Sect, l.b);
  return {};
}

void KickOut(Room& room, int slot, const std::string& by, const std::string& by_sect, const std::string& reason) {
  std::string name = room.Slot(slot).Name;
  room.Say({.text = "<b>%2因" + ScriptText(reason) + "被" + ScriptText(by_sect) + "%1赶出了聊天室。</b>" +
                    DelUserInText(name),
            .to = Audience::kRoom, .colour = "Red", .kind = "踢出", .speaker = by, .target = name});
  room.ReleaseSlot(slot);
}

Outcome ConfineCommand(const CommandLine& l) { return Detain(l, l.TargetSlot().value()); }

Outcome ArrestCommand(const CommandLine& l) {
  int t = l.TargetSlot().value();
  if (AboveSpeaker(l, l.room.Slot(t)) || LeaderOfOwnSect(l, l.room.Slot(t))) return Refuse(l, "Red", false, kLadder);
  return Detain(l, t);
}

Outcome CriminalHoldCommand(const CommandLine& l) {
  int t = l.TargetSlot().value();
  if (LeaderOfOwnSect(l, l.room.Slot(t))) return Refuse(l, "Red", false, kLadder);
  return Detain(l, t);
}

// Ends the victim's use of the room page (the page shows that he has left); nothing more.
const char* const kBombScript = "<script>parent.close();</script>";

Outcome BombCommand(const CommandLine& l) {
  int t = l.TargetSlot().value();
  std::string name = l.room.Slot(t).Name;
  l.room.Say(Script(kBombScript), t);
  l.Say(Said(l, Audience::kRoom, "Red", "炸弹", "", name, "%2因" + ScriptText(l.b) + "被管理员%1用炸弹炸出了聊天室。"));
  l.room.ReleaseSlot(t);
  return {};
}

// ---------------------------------------------------------------------------------------
// Addresses

std::string MaskedAddress(const std::string& address, int keep) {
  // Shows the first keep parts and stars for the rest: a.b.c.d with keep 2 becomes a.b.*.*, with
  // keep 0 it becomes *.*.*.*, and from keep 4 on it is returned whole.
  constexpr int kParts = 4;
  if (keep >= kParts) return address;
  std::string shown;
  size_t from = 0;
  for (int i = 0; i < keep && from != std::string::npos; ++i) {
    size_t dot = address.find('.', from);
    shown += (i ? "." : "") + address.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    from = dot == std::string::npos ? dot : dot + 1;
  }
  // A negative keep is treated as 0, which holds the result to four parts; starting at -1 would
  // add a fifth star.
  for (int i = std::max(keep, 0); i < kParts; ++i) shown += shown.empty() ? "*" : ".*";
  return shown;
}

Outcome ShowAddressCommand(const CommandLine& l) {
  bool officer = l.SpeakerRank() >= Rank::kOfficer;
  Visitor& target = l.Target();
  if (!target.Socket) return {.text = "无法查到%2的IP，也许他已经不在线了。", .colour = "Red", .target = target.Name};
  std::string address = HttpService::ClientAddress(*target.Socket);
  if (!officer) address = MaskedAddress(address, l.game.settings.GetIP_Length);
  return {.text = "%2的IP地址为:" + ScriptText(address), .colour = "Blue", .kind = "看IP", .target = target.Name};
}

bool BanAddress(Game& game, const std::string& address, const std::string& by) {
  return AddBan(game, OneLine(address), by + " " + DateTimeText(game.GetClock().NowLocal()));
}

Outcome BanAddressCommand(const CommandLine& l) {
  // The rules saw a free entry in this process's copy; another process may have taken it.
  if (!BanAddress(l.game, l.b, l.Speaker().Name)) return Refuse(l, "Red", false, kBanListFullText);
  return Said(l, Audience::kRoom, "Red", "封IP", "", "", "<b>IP地址 " + ScriptText(l.b) + " 被" + Sect(l) + "%1封住了。</b>");
}

Outcome ListBannedCommand(const CommandLine& l) {
  if (NotPowerAdmin(l)) return {.text = "你不是" + PowerAdmin(l) + "，不能使用本命令。", .colour = "Red", .kind = "警告"};
  const auto& work = l.game.definitions.WorkList;
  std::string table = "[被封IP列表] <br>";
  for (size_t i = 0; i < 2; ++i) table += i < work.size() ? work[i] : "";
  table += "<td>被封的IP地址<td>封IP者";
  for (const BannedAddress& b : l.game.access.banned) {
    if (!b.address.empty()) table += "<tr><td>" + HtmlText(b.address) + "<td>" + HtmlText(b.banned_by);
  }
  table += "</table>";
  return Script("<script>parent.wb1('" + ScriptText(table) + "');</script>");
}

Outcome LiftBanCommand(const CommandLine& l) {
  if (!LiftBan(l.game, l.b)) return Refuse(l, "Red", false, "IP地址 " + ScriptText(l.b) + " 没有被封。");
  return Said(l, Audience::kRoom, "Red", "解IP", "", "", "<b>IP地址 " + ScriptText(l.b) + " 被" + Sect(l) + "%1解开了。</b>");
}

// ---------------------------------------------------------------------------------------
// Room management

Outcome WatchPrivateCommand(const CommandLine& l) {
  bool opening = l.room.WatchSlot < 0;
  l.room.WatchSlot = opening ? l.slot : -1;
  const char* text = opening ? "查看私聊功能已经成功打开。" : "查看私聊功能已经成功关闭。";
  return l.Line(Audience::kSpeaker, "blue", "提示", text);
}

Outcome DuelModeCommand(const CommandLine& l) {
  l.room.FormalDuel = l.b == "开" || l.b == "比武";
  const char* text = l.room.FormalDuel ? "<B>正式比武开始，现在是正式比武模式。</B>" : "<B>正式比武停止，现在是比武练习模式。</B>";
  return l.Line(Audience::kAllRooms, "blue", "比武", text);
}

Outcome Notice(Game& game, const std::string& by, const std::string& text) {
  game.settings.Message = text;
  game.TellSite("message", text);  // the notice every room shows its newcomers, in every process
  return {.text = "<B>" + ScriptText(text) + "</B>", .to = Audience::kAllRooms, .colour = "blue", .kind = "通告",
          .speaker = by};
}

Outcome NoticeCommand(const CommandLine& l) { return Notice(l.game, l.Speaker().Name, l.b); }

}  // namespace jade
