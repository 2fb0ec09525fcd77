// Each room's visitors with their level, sect and address; a form per visitor to kick him
// (with the reason the room hears) or ban his address, and one notice form for all rooms.
// Every action is audited, refused ones too.
#include "admin/online_pages.h"

#include "actions/officers.h"
#include "chat/room.h"
#include "game/game.h"
#include "game/site_figures.h"
#include "pages/list_page.h"
#include "pages/page_util.h"

namespace jade {

namespace {

std::string VisitorRow(const Visitor& v, int room, const std::string& token_input) {
  std::string name = HtmlText(v.Name);
  return "<form method=Post action='/OnlineAct.xsl'>" + token_input + "<input type=hidden name=Room value='" +
         std::to_string(room) + "'><input type=hidden name=Name value='" + name + "'><tr align=middle>" + Cell(name) +
         Cell(v.IsGuest() ? "游客" : std::to_string(v.ID)) + Cell(std::to_string(v.Level)) + Cell(HtmlText(v.Sect)) +
         Cell(HtmlText(v.Address)) +
         "<td>原因：<input type=text name=Why size=12> <input type=submit name=but value='踢出'> "
         "<input type=submit name=but value='封IP'></td></tr></form>";
}

const char* const kKickTopic = "operator kick";

std::string RoomName(Game& game, int k) {
  return k >= 1 && static_cast<size_t>(k) <= game.room_names.size() ? game.room_names[static_cast<size_t>(k - 1)] : "";
}

// The visitors of room k as the process that serves it wrote them (jade_presence), while
// that process keeps its room's row fresh; the robber is never written.
std::vector<Visitor> VisitorsElsewhere(Game& game, int k) {
  Database& db = game.Db();
  auto rows = db.Query("select ID,Name,Address,Level,Sect from jade_presence where Room=? and Holder in "
                       "(select Holder from jade_room where Number=? and Updated>" + DbNowSeconds(db) + "-" +
                           std::to_string(kStaleSeconds) + ") order by Slot",
                       {k, k});
  std::vector<Visitor> visitors;
  for (; !rows.Eof(); rows.Next()) {
    Visitor& v = visitors.emplace_back();
    v.ID = rows.Int(size_t{0});
    v.Name = rows.Text(size_t{1});
    v.Address = rows.Text(size_t{2});
    v.Level = rows.Int(size_t{3});
    v.Sect = rows.Text(size_t{4});
  }
  return visitors;
}

// The robber is the game's own and no one to kick: neither listed nor counted.
std::vector<Visitor> VisitorsOf(Game& game, int k) {
  if (!game.served.ServesRoom(k)) return VisitorsElsewhere(game, k);
  Room* room = FindRoom(game, k);
  std::vector<Visitor> visitors;
  for (int i = 0; room && i < room->InUseBound(); ++i) {
    const Visitor& v = room->Slot(i);
    if (!v.Free() && !v.IsRobber) visitors.push_back(v);
  }
  return visitors;
}

std::string RoomSection(Game& game, int k, const std::string& token_input) {
  std::string name = RoomName(game, k);
  std::string rows;
  int listed = 0;
  for (const Visitor& v : VisitorsOf(game, k)) {
    rows += VisitorRow(v, k, token_input);
    ++listed;
  }
  return "<h3>" + HtmlText(name) + "（" + std::to_string(listed) + "人）</h3><table border=1><tr align=middle "
         "bgcolor=#DDDDFF><td>姓名<td>ID<td>修行<td>门派<td>IP<td>操作</tr>" + rows + "</table>";
}

struct OnlineAction {
  std::string button, name, why, text;
  int room;
};

// The visitor of that name in room k, wherever the room is served.
std::optional<Visitor> FindVisitor(Game& game, int k, const std::string& name) {
  for (Visitor& v : VisitorsOf(game, k)) {
    if (v.Name == name) return std::move(v);
  }
  return std::nullopt;
}

ActionResult Kick(Game& game, const OnlineAction& a) {
  if (!game.served.ServesRoom(a.room)) {
    if (!FindVisitor(game, a.room, a.name)) return {a.name + "不在线，无法踢出操作。", false};
    if (a.why.empty()) return {"请输入踢出的原因。", false};
    game.Bus().Publish(game.Db(), kKickTopic, std::to_string(a.room) + "\n" + a.name + "\n" + a.why);
    return {a.name + "所在的" + RoomName(game, a.room) + "由另一进程服务，已通知该进程踢出。"};
  }
  Room* room = FindRoom(game, a.room);
  std::optional<int> slot = room ? room->FindSlotByName(a.name) : std::nullopt;
  if (!slot) return {a.name + "不在线，无法踢出操作。", false};
  if (a.why.empty()) return {"请输入踢出的原因。", false};
  KickOut(*room, *slot, kOperatorSpeaker, "", a.why);
  return {a.name + "已被踢出" + (static_cast<size_t>(a.room) <= game.room_names.size()
                                    ? game.room_names[static_cast<size_t>(a.room - 1)] : "") + "。"};
}

ActionResult Ban(Game& game, const OnlineAction& a) {
  std::optional<Visitor> visitor = FindVisitor(game, a.room, a.name);
  if (!visitor) return {a.name + "不在线，无法查到IP地址。", false};
  std::string address = visitor->Address;
  if (!BanAddress(game, address, kOperatorSpeaker)) return {kBanListFullText, false};
  return {"IP地址 " + address + " 已被封住。"};
}

ActionResult Announce(Game& game, const OnlineAction& a) {
  if (a.text.empty()) return {"请输入通告内容。", false};
  game.BroadcastToRooms(Notice(game, kOperatorSpeaker, a.text));
  return {"通告已发到所有聊天室。"};
}

}  // namespace

void SubscribeOperatorKicks(Game& game) {
  // "room\nname\nreason"
  game.Bus().Subscribe(kKickTopic, [&game](std::string_view payload) {
    size_t first = payload.find('\n');
    size_t second = first == std::string_view::npos ? first : payload.find('\n', first + 1);
    if (second == std::string_view::npos) return;  // not an event of ours
    int k = FormNumber(payload.substr(0, first));
    Room* room = game.served.ServesRoom(k) ? FindRoom(game, k) : nullptr;
    std::optional<int> slot = room ? room->FindSlotByName(std::string(payload.substr(first + 1, second - first - 1)))
                                   : std::nullopt;
    if (slot) KickOut(*room, *slot, kOperatorSpeaker, "", std::string(payload.substr(second + 1)));
  });
}

PageAnswer OnlinePage(AdminCall& call) {
  Game& game = call.game;
  std::string token = FormTokenInput(call.session);
  std::string out = game.definitions.PageHeader + TitleLine("在 线 用 户") + "<hr>" +
                    "<form method=Post action='/OnlineAct.xsl'>" + token +
                    "通告所有聊天室：<input type=text name=Text size=50> <input type=submit name=but value='通告'></form>";
  for (int k = 1; k <= game.RoomCount(); ++k) out += RoomSection(game, k, token);
  return out + game.definitions.PageFooter;
}

PageAnswer OnlineActionPage(AdminCall& call) {
  Game& game = call.game;
  OnlineAction a{FormText(call, "but"), FormText(call, "Name"), FormText(call, "Why"), FormText(call, "Text"),
                 FormInt(call, "Room")};
  struct Row {
    const char* button;
    const char* kind;
    ActionResult (*run)(Game&, const OnlineAction&);
  };
  static constexpr Row kActions[] = {{"踢出", "kick", Kick}, {"封IP", "ban", Ban}, {"通告", "notice", Announce}};
  for (const Row& row : kActions) {
    if (a.button != row.button) continue;
    std::string detail = a.button == "通告" ? a.text : "room " + std::to_string(a.room) + " " + a.name + " " + a.why;
    std::string text = AuditedAction(game, AuditOf(call, row.kind, detail), call.request.path, "操作在线用户时出错。",
                                     [&] { return row.run(game, a); });
    return Message(game, "J", "提示", text);
  }
  return Message(game, "J", "提示", "因未知原因，操作失败。");
}

}  // namespace jade
