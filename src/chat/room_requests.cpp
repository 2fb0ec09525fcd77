#include "chat/room_requests.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "chat/commands.h"
#include "chat/rank.h"
#include "chat/room_commands.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/guard.h"
#include "game/page_frame.h"
#include "http/http_service.h"
#include "http/response.h"
#include "pages/credentials.h"
#include "pages/login.h"
#include "pages/page_util.h"
#include "pages/password_flow.h"
#include "pages/registration.h"

namespace jade {

namespace {

const char* const kAddressFull = "从你的地址进入本室的人已经太多了，请换一个房间。";
const char* const kInRoomRefusal = "你已经进入了某室，请先踢出自己";

// The name of room k; "" for none of ours.
std::string RoomNameAt(Game& game, int k) {
  if (k < 1 || k > static_cast<int>(game.room_names.size())) return "";
  return game.room_names[static_cast<size_t>(k - 1)];
}

// The name of the room whose port a character's Y.N11 holds; "" for none of ours.
std::string RoomNameAtPort(Game& game, int port) { return RoomNameAt(game, port - game.GamePort()); }

// The refusal of a character still in a room: the written text, the room's name, and (for an
// entry by link, whose cookies carry the session) one button that leaves that room and
// enters this one (LoginChat.xsl?Out=1).
std::string InRoomRefusal(Game& game, int port, const std::string& style, bool by_link) {
  std::string name = RoomNameAtPort(game, port);
  std::string text = kInRoomRefusal;
  if (!name.empty()) text += "（" + HtmlText(name) + "）";
  if (by_link) {
    std::string safe_style;
    for (char ch : style) {
      if (std::isalnum(static_cast<unsigned char>(ch))) safe_style += ch;
    }
    text += "<form method=\"get\" action=\"LoginChat.xsl\" style=\"margin:10px 0 0\">"
            "<input type=\"hidden\" name=\"Style\" value=\"" + safe_style + "\">"
            "<input type=\"hidden\" name=\"Out\" value=\"1\">"
            "<input type=\"submit\" id=\"leaveAndEnter\" value=\"离开" + (name.empty() ? std::string("那里") : HtmlText(name)) +
            "，进入本室\"></form>";
  }
  return text;
}

// Out=1 of an entry by link: the character leaves the room he is in first, as by 退出 where
// his slot is still there (his idle time paid), and his room presence is cleared as
// BootMe.xsl clears it.
void LeaveOtherRoomFirst(Game& game, int id, int port) {
  game.SendErrand(port - game.GamePort(), RoomErrand::kLeave, std::to_string(id));
  Characters(game.Db()).Set(id, column::kRoomPort, 0);
}
const char* const kNoCookieRefusal =
    "你未登录江湖或你的IE不支持江湖所需要的Cookie功能，请试试用“登录”方式进入。";

// The answer to an entry: the room's page, the slot and the visit's token.
PageAnswer EntryAnswer(int slot, const std::string& token, const std::string& style) {
  return {StylePageScript("chat", style), SetCookie("cID", std::to_string(slot)) + SetCookie("Rnd", token, true)};
}

// ---------------------------------------------------------------------------------------
// The push stream

void OpenPushStream(Room& room, Game& game, Connection& connection, const HttpRequest& request) {
  std::optional<int> slot = RequestSlot(room, game, request);
  if (!slot) {
    // A page opening its stream again after a break is told quietly that its place is gone.
    bool resuming = !GetFormValue(request.params, "N").empty();
    SendPage(connection, resuming ? "<script>parent.Gone&&parent.Gone();</script>" : kNotLoggedInScript);
    return;
  }
  Visitor& u = room.Slot(*slot);
  u.StreamDeadline = 0;
  u.LeaveAt = 0;  // a page that went away has come back (a reload)
  ++u.StreamNo;
  if (u.Socket && u.Socket.get() != &connection) {
    // The older stream hears who took over, then nothing more.
    u.Socket->Send(Fragment(game.GetClock(), {.text = "你的连接被另一个终端占用，他的IP是：" + request.peer_address,
                                              .colour = "Red",
                                              .kind = "断开",
                                              .target = u.Name}));
  }
  u.Socket = connection.shared_from_this();
  HttpService::MarkPushStream(connection);
  int64_t now = room.Now();
  if (u.EnterTime == 0) u.EnterTime = now;

  std::string room_name = ScriptText(room.Config().RoomName);
  std::string p;
  p.reserve(1024 + static_cast<size_t>(room.InUseBound()) * 96);  // the visitor list of a full room
  p += ResponseHead(200);
  p +=
      "Accept-Ranges: bytes\r\nContent-Type: text/html";
  p += FramePolicyHeader(game, request);
  p += "\r\n\r\n"
      "<html>\r\n<head>\r\n"
      // Well formed, so that today's browsers run the scripts that follow it.
      "<meta http-equiv=\"content-type\" content=\"text/html; charset=gb2312\">\r\n"
      "<title>Power By JADE Server 1.2</title>\r\n</head>\r\n<body>\r\n";
  p += "<script>parent.RoomName='" + room_name + "';</script>\r\n";
  p += "<script>parent.MyName='" + ScriptText(u.Name) + "';</script>\r\n";
  p += "<script>parent.RoomName='" + room_name + "';</script>\r\n";
  p += "<script>parent.MainBody();parent.MyBody();</script>\r\n";
  // The page keeps the room's run and listens for the keep-alives (three periods of silence
  // and it reconnects).
  // The room's line number now: a page that has had no line yet resumes from it, so that
  // it neither loses what is said during a break nor gets what was said before it came.
  // The stream's own number lets the page's beacon (Leave.xsl) name the stream it had.
  p += "<script>parent.RoomEpoch='" + room.Epoch() + "';parent.RoomLine=" + std::to_string(room.Ring().LastSeq()) +
       ";parent.StreamNo=" + std::to_string(u.StreamNo) + ";parent.BeatEvery=" +
       std::to_string(std::max(game.settings.Heartbeat, 0)) + ";</script>\r\n";
  // A stream opened again after a break names the last line it had: the lines since then.
  std::optional<std::vector<SharedBytes>> missed;
  bool resuming = !GetFormValue(request.params, "N").empty();
  if (resuming && GetFormValue(request.params, "E") == room.Epoch()) {
    missed = room.Ring().Since(FormNumber(GetFormValue(request.params, "N"), -1), u.Token,
                               game.GetClock().NowMicros());
  }
  if (resuming && !missed) p += "<script>parent.Missed&&parent.Missed();</script>\r\n";
  bool first = now < u.LastActive;  // the first stream of a visit (or of a frozen visitor)
  // A page loaded afresh (a reload) asks for the lists it does not have (L=1).
  bool fresh_page = !resuming && GetFormValue(request.params, "L") == "1";
  if (first || (resuming && !missed) || fresh_page) {  // the room's lists
    if (first) u.LastActive = std::max(now, u.FrozenUntil);
    p += "<script>\r\nparent.ClearUser();\r\n";
    for (const auto& name : game.room_names) p += "parent.AddRoom('" + ScriptText(name) + "');\r\n";
    for (int i = 0; i < room.InUseBound(); ++i) {
      const Visitor& v = room.Slot(i);
      if (v.Free() || v.Hidden) continue;
      p += AddUserCall(v, {'"', true, v.Status, ""}) + "\r\n";
    }
    p += "parent.UserList();\r\n</script>\r\n";
  }
  if (missed) {  // one write for the head and every missed line
    for (const SharedBytes& line : *missed) p += *line;
    connection.Send(std::move(p));
    return;
  }
  p += "<script>";
  if (!resuming) {  // a page opening its stream again has shown the notice once already
    p += "parent.wb1('<font color=red><b>〖通告〗" + ScriptText(game.settings.Message) + "</b></font><br>');\r\n";
  }
  QuizState quiz = RunGuarded(
      game, [] { return GuardSite{"页面 Connect.xsl", 0}; }, [] { return QuizState{}; },
      [&] { return CurrentQuiz(game); });
  if (!quiz.question.empty()) {
    p += "parent.wb1('管理员" + ScriptText(quiz.setter) + "正在出题：<b>" + ScriptText(quiz.question) +
         "</b>，欢迎参加答题。<br>');\r\n";
  }
  p += "</script>";
  connection.Send(std::move(p));
}

// ---------------------------------------------------------------------------------------
// Info.xsl

// What Info.xsl?A= asks for; any other value gives the start time and the entries.
enum InfoQuery { kVisitorCount = 0, kConnections = 4 };

std::string RoomInfo(Room& room, Game& game, const HttpRequest& request) {
  int a = FormNumber(GetFormValue(request.params, "A"));
  if (a == kVisitorCount) return "document.write(\"" + std::to_string(room.VisitorCount()) + "\");";
  if (a == kConnections) {
    const auto& connections = room.Service().Tcp().Connections();
    std::string text = "Socket 数为：" + std::to_string(connections.size());
    for (const auto& c : connections) text += "<br>" + HttpService::ClientAddress(*c);
    return text;
  }
  return "document.write(\"系统启动于：" + game.stats.start_time + "，共 <b>" + std::to_string(room.RoomLoginCount) +
         "</b> 人次登录\");";
}

// ---------------------------------------------------------------------------------------
// Entering

// The refusals of a room entry in their order; "" lets the character in.
std::string EntryRefusal(Room& room, Game& game, const ResultSet& y, int id, const std::string& address) {
  const RoomSettings& r = room.Config();
  const Settings& s = game.settings;
  bool privileged = RankOf(y.Text("C8"), r, s) != Rank::kPlayer;
  if (y.Int("N11") >= 1) return kInRoomRefusal;
  std::string locked = LockedStateRefusal(y, game.GetClock().NowDayNumber(), true);
  if (!locked.empty()) return locked;
  if (!privileged && y.Int("N4") < r.MinLevel) return "你的等级不够，不能进入该室。";
  if (!privileged && y.Int("N4") > r.MaxLevel) return "你的等级太高了，不能进入该室。";
  if (!privileged && y.Int("N5") < r.JinYan) return "你的经验不够，不能进入该室。";
  if (!privileged && y.Text("T") == "0" && r.ForMember && s.Member) return "该室仅有会员才能进入";
  for (int i = 0; i < room.InUseBound(); ++i) {
    if (room.Slot(i).ID == id) return "你已经在线了，请勿重复登录！若是掉线，请1分钟后再登录。";
  }
  if (room.AddressAtEntryCap(address)) return kAddressFull;
  return "";
}

// A character's visitor record from his row of Y, entering now.
Visitor VisitorFromRow(const ResultSet& y, Game& game, int id, const std::string& token, const std::string& address,
                       int64_t now) {
  Visitor u;
  u.Address = address;
  u.ID = id;
  u.Token = token;
  u.Name = y.Text("C3");
  u.Sex = y.Text("C4");
  u.Sect = y.Text("C8");
  u.Identity = y.Text("C9");
  u.Spouse = y.Text("C5");
  u.Master = y.Text("C6");
  u.MartialArt = y.Text("C10");
  u.Repute = y.Int("N16");
  u.EnterTime = now;
  u.LastActive = now + 100;  // a first stream is told apart by LastActive still ahead
  u.IsMember = y.Text("T") == "1" || game.access.IsNetBar(address);
  u.Face = y.Text("C2");
  u.AgeDays = static_cast<int32_t>(std::trunc(game.GetClock().NowDayNumber() - y.Double("D1")));
  u.Level = y.Int("N4");
  u.Experience = y.Int("N5");
  u.Profession = y.Text("C17");
  u.Skill = y.Int("N9");
  // The highest officers come and go unseen.
  u.Hidden = u.Sect == game.settings.PowerAdmin && IsLeaderIdentity(game.definitions, u.Identity);
  return u;
}

// token: the session the visit runs under (written to Y.C7 when it is a new one).
PageAnswer AdmitCharacter(Room& room, Game& game, const ResultSet& y, int id, const std::string& token,
                          const std::string& style, const std::string& address, const std::string& rehash,
                          bool by_link) {
  room.ReleaseUnopenedEntries();
  std::string refusal = EntryRefusal(room, game, y, id, address);
  if (refusal == kInRoomRefusal) return Refuse(game, InRoomRefusal(game, y.Int("N11"), style, by_link));
  if (!refusal.empty()) return Refuse(game, refusal);
  const Settings& s = game.settings;
  std::optional<int> slot = room.FreeSlot(room.SlotCount() - (y.Text("C8") == s.PowerAdmin ? 1 : 2));
  if (!slot) return Refuse(game, "现在聊天室中人满为患，请稍后再登录！");
  Visitor& u = room.Slot(*slot);
  u = VisitorFromRow(y, game, id, token, address, room.Now());
  room.AdmitToSlot(*slot);
  if (!u.Hidden) room.Say(Script(room.ArrivalFragment(u), Audience::kRoom));
  auto& db = game.Db();
  CharacterChange entered = Characters(db).Change(id);
  entered.Set(column::kRoomPort, room.RoomPort());
  if (!rehash.empty()) entered.Set(column::kPassword, rehash);
  if (token != y.Text("C7")) entered.Set(column::kToken, token);
  entered.Run();
  room.NotifyEnter(*slot, id);
  return EntryAnswer(*slot, u.Token, style);
}

}  // namespace

std::optional<int> RequestSlot(Room& room, Game& game, const HttpRequest& request) {
  int slot = FormNumber(GetCookieValue(request.cookies, "cID"));
  // cID is checked before any index is taken; a bad one counts as a failed check too.
  bool in_range = slot >= 0 && slot < room.SlotCount() && !room.Slot(slot).IsRobber;  // the robber makes no requests
  std::string_view stored = in_range ? std::string_view(room.Slot(slot).Token) : std::string_view();
  std::string rnd = GetCookieValue(request.cookies, "Rnd");
  if (!SessionTokenMatches(game, stored, rnd, request.peer_address)) return std::nullopt;
  return slot;
}

void EnterRoom(Room& room, Game& game, int id, const std::string* password, const std::string& token,
               const std::string& style, const std::string& address, const PageReply& reply, bool leave_first) {
  GuardSite site{password ? "页面 LoginChat" : "页面 LoginChat.xsl", id};
  auto failed = [&game, reply] { reply(Message(game, "L", "错误", "登录时服务器出现异常错误！")); };
  RunGuarded(game, [&] { return site; }, failed, [&] {
    ++room.RoomLoginCount;
    // A room window he has just closed lets him go now rather than at the end of its grace.
    game.SendErrandToEveryRoom(RoomErrand::kLetPageGoneGo, std::to_string(id));
    auto y = game.Db().Query("select * from Y where ID=? LIMIT 1", {id});
    if (y.Eof()) return reply(Refuse(game, "你的ID号不存在！"));
    if (!password) {
      // By link: the session must be the character's current one.
      if (!SessionTokenMatches(game, y.Text("C7"), token, address)) return reply(Refuse(game, "你的密码不对！"));
      if (leave_first && y.Int("N11") >= 1) {
        LeaveOtherRoomFirst(game, id, y.Int("N11"));
        y = game.Db().Query("select * from Y where ID=? LIMIT 1", {id});
        if (y.Eof()) return reply(Refuse(game, "你的ID号不存在！"));
      }
      return reply(AdmitCharacter(room, game, y, id, token, style, address, "", true));
    }
    // By the room's own form: the password stands for the session.
    PasswordFlow flow{.secrets = {{column::kPassword, y.Text(column::kPassword), *password}},
                      .reread = [&game, id] { return Characters(game.Db()).ReadAll(id); },
                      .wrong = Refuse(game, "你的密码不对！"),
                      .throttled = Refuse(game, kTooManyFailures),
                      .guard = {{"LoginChat", id}, Message(game, "L", "错误", "登录时服务器出现异常错误！")}};
    RunPasswordFlow(game, {address, reply}, std::move(flow),
                    [&room, &game, id, style, address](const PasswordMatch& m) -> PageAnswer {
                      std::string current = m.row.Text(column::kToken);
                      std::string session = IsValidSessionToken(current) ? current : NewSessionToken();
                      return AdmitCharacter(room, game, m.row, id, session, style, address, m.checked[0].rehash,
                                            false);
                    });
  });
}

namespace {

// A guest's name is one the guest login gave (Guest_Name and a number) or one a newcomer
// could register that nobody has.
bool IsAcceptableGuestName(Game& game, const std::string& name) {
  const std::string& prefix = game.settings.Guest_Name;
  if (name.size() > prefix.size() && name.size() <= prefix.size() + 10 && name.compare(0, prefix.size(), prefix) == 0 &&
      name.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
    return true;
  }
  if (!NameRuleRefusal(name).empty() || IsReservedName(name)) return false;
  return game.Db().Query("select ID from Y where C3=? LIMIT 1", {name}).Eof();
}

int GuestsFrom(Room& room, const std::string& address) {
  int guests = 0;
  for (int i = 0; i < room.InUseBound(); ++i) {
    const Visitor& u = room.Slot(i);
    if (u.IsGuest() && u.Address == address) ++guests;
  }
  return guests;
}

// A guest's visitor record, entering now.
Visitor GuestVisitor(const std::string& name, const std::string& address, int64_t now) {
  Visitor u;
  u.Address = address;
  u.ID = 0;
  u.Name = name;
  u.Sex = "男";
  u.Sect = "Guest";
  u.Identity = "游侠";
  u.Spouse = "无";
  u.Master = "无";
  u.MartialArt = "0";
  u.EnterTime = now;
  u.LastActive = now + 100;
  u.Token = NewSessionToken();  // a guest's own token for this visit, never a constant
  u.Face = "01";
  return u;
}

}  // namespace

PageAnswer EnterAsGuest(Room& room, Game& game, const std::string& name, const std::string& style,
                        const std::string& address) {
  auto failed = [&game] { return PageAnswer(Message(game, "L", "错误", "游客登录时服务器出现异常错误！")); };
  return RunGuarded(game, [] { return GuardSite{"页面 LoginChat.xsl", 0}; }, failed, [&]() -> PageAnswer {
    if (!IsAcceptableGuestName(game, name)) return Message(game, "L", "错误", kNoCookieRefusal);
    room.ReleaseUnopenedEntries();
    if (room.FindSlotByName(name)) return Refuse(game, "你已经在线了，请勿重复登录！若是掉线，请1分钟后再登录。");
    if (GuestsFrom(room, address) >= game.settings.MaxGuestsPerAddress) {
      return Refuse(game, "从你的地址进入本室的游客已经太多了，请注册后再来。");
    }
    if (room.AddressAtEntryCap(address)) return Refuse(game, kAddressFull);
    std::optional<int> slot = room.FreeSlot(room.LastGuestSlot());
    if (!slot) return Refuse(game, "现在聊天室中人满为患，请稍后再登录！");
    Visitor& u = room.Slot(*slot);
    u = GuestVisitor(name, address, room.Now());
    room.AdmitToSlot(*slot);
    room.Say(Script(room.ArrivalFragment(u), Audience::kRoom));
    return EntryAnswer(*slot, u.Token, style);
  });
}

namespace {

// A request to the room's port, for the handler of its row.
struct RoomRequest {
  Room& room;
  Game& game;
  Connection& connection;
  const HttpRequest& request;
  const PageReply& reply;
};

// Move=1: a visitor that a room of another process sent here (Room::SendToOtherProcess),
// admitted as a room change: no entry of his own, the arrival names the room he came from.
PageAnswer ArriveFromOtherProcess(const RoomRequest& r, int id, const std::string& style) {
  Game& game = r.game;
  Room& room = r.room;
  auto failed = [&game] { return PageAnswer(Refuse(game, TransferRefusalText(Room::TransferRefusal::kError, ""))); };
  return RunGuarded(game, [id] { return GuardSite{"页面 LoginChat.xsl", id}; }, failed, [&]() -> PageAnswer {
    std::string token = GetCookieValue(r.request.cookies, "Rnd");
    std::optional<Room::MoveRecord> move = IsValidSessionToken(token) ? room.TakeMoveFromOtherProcess(token, id)
                                                                       : std::nullopt;
    if (!move) return Message(game, "L", "错误", kNoCookieRefusal);
    Visitor record = GuestVisitor(move->name, r.request.peer_address, room.Now());
    if (id >= 1) {
      auto y = game.Db().Query("select * from Y where ID=? LIMIT 1", {id});
      if (y.Eof() || !SessionTokenMatches(game, y.Text("C7"), token, r.request.peer_address)) {
        return Refuse(game, "你的密码不对！");
      }
      record = VisitorFromRow(y, game, id, token, r.request.peer_address, room.Now());
    }
    record.Token = token;
    record.EnterTime = move->enter_time;
    record.ChatBonus = move->chat_bonus;
    Room::Transfer moved = room.AcceptTransfer(RoomNameAt(game, move->from_room), record);
    if (moved.refusal != Room::TransferRefusal::kNone) {
      if (id >= 1) Characters(game.Db()).Set(id, column::kRoomPort, 0);  // he is in no room now
      return Refuse(game, TransferRefusalText(moved.refusal, room.Config().RoomName));
    }
    room.CarryInSlotStates(moved.slot, move->slot_states);
    return EntryAnswer(moved.slot, token, style);
  });
}

// An entry by link from the home page: the session's character, or a guest.
void EnterByLink(const RoomRequest& r) {
  std::string style = DecodeFormText(GetFormValue(r.request.params, "Style"));
  int id = FormNumber(GetCookieValue(r.request.cookies, "ID"));
  if (GetFormValue(r.request.params, "Move") == "1") return r.reply(ArriveFromOtherProcess(r, id, style));
  if (id >= 1) {
    std::string rnd = GetCookieValue(r.request.cookies, "Rnd");
    if (rnd.empty()) return r.reply(Message(r.game, "L", "错误", kNoCookieRefusal));
    bool leave_first = GetFormValue(r.request.params, "Out") == "1";
    return EnterRoom(r.room, r.game, id, nullptr, rnd, style, r.request.peer_address, r.reply, leave_first);
  }
  if (!r.game.settings.GuestLogin) return r.reply(Message(r.game, "L", "错误", kNoCookieRefusal));
  r.reply(EnterAsGuest(r.room, r.game, ReadTextCookie(r.request.cookies, "Name"), style, r.request.peer_address));
}

// An entry by the room's own login form.
void EnterByForm(const RoomRequest& r) {
  const std::string& form = r.request.body;
  int id = FormNumber(GetFormValue(form, "ID"));
  if (id < 1) return r.reply(Message(r.game, "L", "错误", "你未输入有效的ID号"));
  std::string pwd = DecodeFormText(GetFormValue(form, "Pwd"));
  if (pwd.empty()) return r.reply(Message(r.game, "L", "错误", "你未输入密码。"));
  EnterRoom(r.room, r.game, id, &pwd, "", DecodeFormText(GetFormValue(form, "Style")), r.request.peer_address,
            r.reply);
}

// Leave.xsl?S=<stream>: the room page's beacon on pagehide (the window closed or reloaded;
// a room change sends none). The visitor leaves as by 退出 unless a stream opens again within
// kPageGoneGrace seconds; S names the stream the page had, so a beacon that comes after the
// reloaded page's new stream changes nothing.
void PageGoneBeacon(const RoomRequest& r) {
  std::optional<int> slot = RequestSlot(r.room, r.game, r.request);
  // A post keeps its query as it came: framed here as a GET's is.
  std::string stream = GetFormValue("&" + r.request.params + "&", "S");
  if (slot) r.room.PageGone(*slot, static_cast<uint32_t>(FormNumber(stream, -1)));
  r.reply(PageAnswer("<html></html>"));
}

// Arts.xsl: the visitor's own martial arts, from his row (Y.C10) and the arts' table, for the
// page's attack picker: "ok" and a line "ID|name|level needed" per art; "no" when the
// request holds no slot's session or the row has moved on (a login elsewhere).
void OwnArts(const RoomRequest& r) {
  std::optional<int> slot = RequestSlot(r.room, r.game, r.request);
  if (!slot || r.room.Slot(*slot).ID <= 0) return r.reply(PageAnswer("no"));
  const Visitor& u = r.room.Slot(*slot);
  auto failed = [&r] { r.reply(PageAnswer("no")); };
  RunGuarded(r.game, [&] { return GuardSite{"页面 Arts.xsl", u.ID}; }, failed, [&] {
    SessionCheck session = CheckVisitorSession(r.game, u.ID, u.Token, "C10");
    if (!session.Valid()) return r.reply(PageAnswer("no"));
    std::string known = session.row.Text("C10"), out = "ok\n";
    auto plain = [](std::string text) {
      for (char& ch : text) {
        if (ch == '|' || ch == '\n' || ch == '\r') ch = ' ';
      }
      return text;
    };
    size_t start = 0;
    while (start <= known.size()) {
      size_t end = std::min(known.find(',', start), known.size());
      int art = FormNumber(std::string_view(known).substr(start, end - start), -1);
      start = end + 1;
      if (art <= 0) continue;  // the list's leading "0"
      ResultSet f = r.game.Db().Query("select C2,N4 from F where ID=? LIMIT 1", {art});
      if (f.Eof()) continue;
      out += std::to_string(art) + "|" + plain(f.Text("C2")) + "|" + std::to_string(f.Int64("N4")) + "\n";
    }
    r.reply(PageAnswer(out));
  });
}

struct RoomPageRow {
  HttpMethod method;
  const char* page;
  PageEffect effect;
  void (*handler)(const RoomRequest&);
};

const RoomPageRow kRoomPages[] = {
    {HttpMethod::kGet, "Connect.xsl", PageEffect::kShows,
     [](const RoomRequest& r) { OpenPushStream(r.room, r.game, r.connection, r.request); }},
    {HttpMethod::kGet, "Info.xsl", PageEffect::kShows,
     [](const RoomRequest& r) { r.reply(RoomInfo(r.room, r.game, r.request)); }},
    {HttpMethod::kGet, "LoginChat.xsl", PageEffect::kChanges, EnterByLink},
    {HttpMethod::kPost, "Say.xsl", PageEffect::kChanges,
     [](const RoomRequest& r) { HandleSay(r.room, r.game, r.request, r.reply); }},
    {HttpMethod::kPost, "Leave.xsl", PageEffect::kChanges, PageGoneBeacon},
    {HttpMethod::kGet, "Arts.xsl", PageEffect::kShows, OwnArts},
    {HttpMethod::kPost, "", PageEffect::kChanges, EnterByForm},
    {HttpMethod::kPost, "LoginChat", PageEffect::kChanges, EnterByForm},
};

}  // namespace

void HandleRoomRequest(Room& room, Game& game, Connection& connection, const HttpRequest& request) {
  std::string frame_policy = FramePolicyHeader(game, request);
  for (const RoomPageRow& row : kRoomPages) {
    if (row.method == request.method && request.path == row.page) {
      PageReply reply = ReplyOn(connection, request, std::move(frame_policy), TimingOf(game, PageKind::kRoom, request));
      if (RefusedAsCrossSite(game, request, row.effect)) return reply(Refuse(game, kCrossSiteRefusal));
      return row.handler(RoomRequest{room, game, connection, request, reply});
    }
  }
  if (request.method == HttpMethod::kGet) {
    ServeStaticFile(connection, game.settings, request.path, request.modified_since, frame_policy);
    return TimingOf(game, PageKind::kStatic, request).Answered();
  }
  ReplyOn(connection, request)(PageAnswer());  // any other POST: an empty answer
}

}  // namespace jade
