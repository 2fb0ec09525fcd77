/*
 * Turns a Say.xsl post into talk or a command and decides when it may run. HandleSay finds the
 * speaker's slot and asks for a turn: the post is refused, run at once or put into held_posts,
 * from which RunHeldPost brings it back. Both ways meet in SayAs, where a form whose l is S goes
 * to Talk and the rest is a room change or a word for RunCommand. Lines for the room travel
 * through the streams, so the answer itself is often an empty page.
 */
#include "chat/commands.h"

#include "chat/room_commands.h"
#include "chat/room_requests.h"
#include "game/game.h"
#include "game/page_frame.h"

namespace jade {

namespace {

const char* const kLostSession = "<script>alert('未发现你的在线资料，可能是断线了，请再试一次或重新登录。');</script>";
const char* const kTooFast = "<script>alert('输入太快，请慢一点。');</script>";
const char* const kNoStream =
    "<script>alert(\"你已经与服务器断开连接了，\\n请按“清屏”重新建立联接。\");</script>";

}  // namespace

int64_t CommandLine::IdleSeconds() const { return room.Now() - Speaker().EnterTime; }

// The name and the target are escaped here, while text goes to FormatSay as given, so a caller
// that puts a visitor's input into it must escape that first.
std::string Refuse(const CommandLine& l, const char* colour, bool named, const std::string& text,
                   const std::string& target) {
  std::string who = named ? ScriptText(l.Speaker().Name) : "";
  l.room.SendToSlot(FormatSay(l.game.GetClock(), colour, "提示", who, "", ScriptText(target), text), l.slot);
  return "";
}

namespace {

// The first check of the row that the line fails, or nullptr.
const RowRefusal* FailedCheck(const CommandChecks& k, const CommandLine& l) {
  const Settings& s = l.game.settings;
  const Visitor& u = l.Speaker();
  if (k.members_only.text && s.Member && !u.IsMember) return &k.members_only;
  if (k.power_admin.text && u.Sect != s.PowerAdmin) return &k.power_admin;
  // kBoth fails when either argument is empty: b "5" with c "" is refused. The other kinds look at
  // one argument, and kNone lets everything through.
  bool missing = k.argument == Argument::kBoth ? l.b.empty() || l.c.empty()
                                               : k.argument != Argument::kNone && (k.argument == Argument::kC ? l.c : l.b).empty();
  if (missing) return &k.no_argument;
  // Both limits are strict: with idle_over 60, a speaker at 60 seconds is too weak and one at 61
  // passes. A null level_over leaves the level out of it.
  if (k.too_weak.text && (l.IdleSeconds() <= k.idle_over || (k.level_over && u.Level <= k.level_over(s)))) {
    return &k.too_weak;
  }
  return nullptr;
}

}  // namespace

std::string RunCommand(const CommandLine& line) {
  // The first row with the word decides. A row without a handler ends the search, so its word gets
  // the same answer as an unknown one.
  for (const CommandRow& row : line.room.Catalog().commands) {
    if (line.word != row.word) continue;
    if (!row.handler) break;
    if (const RowRefusal* r = FailedCheck(row.checks, line)) return Refuse(line, r->colour, r->named, r->text);
    return row.handler(line);
  }
  line.room.SendToSlot(FormatSay(line.game.GetClock(), "Red", "提示", "", "", "", "不能处理的命令。"), line.slot);
  return "";
}

namespace {

// Flood control leaves alone the sects that keep order: the whole site's and the room's.
bool IsOperator(const Room& room, const Settings& s, const Visitor& u) {
  // Without this a visitor of no sect would count as an operator wherever one of the three
  // settings is empty.
  if (u.Sect.empty()) return false;
  return u.Sect == s.PowerAdmin || u.Sect == room.Config().Admin || u.Sect == room.Config().Admin2;
}

// A talk line: to the room, or to one visitor and the speaker.
void Talk(Room& room, Game& game, int slot, const std::string& form) {
  auto field = [&](const char* name) { return DecodeFormText(GetFormValue(form, name)); };
  const Clock& clock = game.GetClock();
  Visitor& u = room.Slot(slot);
  std::string said = field("s");
  // The operator test comes first, so an operator's lines are not even recorded in Repeats. A
  // refusal is shown to the speaker alone.
  if (!IsOperator(room, game.settings, u) && IsRepeatedLine(u.Repeats, said, room.Now())) {
    room.SendToSlot(FormatSay(clock, "Red", "提示", "", "", "", "请不要重复同样的话。"), slot);
    return;
  }
  std::string colour = ScriptText(field("c")), qualifier = ScriptText(field("f"));
  // The target stays unescaped because FindSlotByName compares it with the names as stored; it is
  // escaped where it enters a line.
  std::string target = field("t"), text = ScriptText(said), extra = ScriptText(field("i"));
  if (GetFormValue(form, "w").empty()) {
    // Only public talk earns the bonus, and it must have passed the repeat filter above.
    u.ChatBonus += 2;
    room.SendToRoom(FormatSay(clock, colour, "", ScriptText(u.Name), qualifier, ScriptText(target), text, extra));
  } else if (std::optional<int> to = room.FindSlotByName(target)) {
    room.SendToPair(FormatSay(clock, colour, "私聊", ScriptText(u.Name), qualifier, ScriptText(target), text, extra),
                    slot, *to);
  } else {
    room.SendToSlot("<script>alert('" + ScriptText(target) + "不在线。');</script>", slot);
  }
}

// The post of the visitor in slot, now.
PageAnswer SayAs(Room& room, Game& game, int slot, const HttpRequest& request) {
  Visitor& u = room.Slot(slot);
  if (!u.Socket) return PageAnswer(kNoStream);
  int64_t now = room.Now();
  // With LastActive at 100, a post at 102 is refused and one at 103 runs. A LastActive ahead of
  // now gives a negative gap, which is refused as well. The refusal leaves LastActive alone, so
  // trying again does not lengthen the wait.
  if (now - u.LastActive < 3) return PageAnswer(kTooFast);

  const std::string& form = request.body;
  std::string body;
  if (GetFormValue(form, "l") == "S") {
    Talk(room, game, slot, form);
  } else {
    auto field = [&](const char* name) { return DecodeFormText(GetFormValue(form, name)); };
    std::string a = field("a"), b = field("b"), c = field("c"), d = field("d");
    // Any Status but "0" blocks commands other than S and EXIT, the room change included; talk has
    // already taken the other branch.
    if (u.Status != "0" && a != "S" && a != "EXIT") {
      body = "<script>alert('你现在的状态不是在线，不能使用本命令。');</script>";
    } else if (a == "换房") {
      PageAnswer moved = room.MoveToRoom(slot, b);
      // An empty body means that the move did not take place, and the visitor stays and gets the
      // empty page. Otherwise the return skips the LastActive update, since the slot is no longer
      // his.
      if (!moved.body.empty()) return moved;  // the visitor has left this room
    } else {
      body = RunCommand(CommandLine{room, game, slot, a, b, c, d, request});
    }
  }
  if (!u.Free()) u.LastActive = now;  // unless the speaker has just left (退出)
  return PageAnswer(body.empty() ? "<html></html>" : body);
}

}  // namespace

void HandleSay(Room& room, Game& game, const HttpRequest& request, const PageReply& reply) {
  std::optional<int> slot = RequestSlot(room, game, request);
  if (!slot) return reply(PageAnswer(kLostSession));
  Visitor& u = room.Slot(*slot);
  const Settings& s = game.settings;
  int64_t now = game.GetClock().NowMicros();
  // An operator runs now and leaves his bucket untouched. For the others a negative turn is a
  // refusal, and a turn later than now sends the post to held_posts.
  int64_t turn = IsOperator(room, s, u) ? now : TakeTurn(u.Pacing, now, s.FloodBurst, s.FloodRate);
  if (turn < 0) return reply(PageAnswer(kTooFast));
  if (turn <= now) return reply(SayAs(room, game, *slot, request));
  room.held_posts.Hold(turn, {*slot, u.Token, request, reply});
}

void RunHeldPost(Room& room, Game& game, HeldPosts::Post& post) {
  // The slot may have been freed or given to someone else during the wait, so the token must still
  // match. SayAs then checks the stream and the three-second gap afresh, as of this moment.
  bool still_his = !room.Slot(post.slot).Free() && room.Slot(post.slot).Token == post.token;
  post.reply(still_his ? SayAs(room, game, post.slot, post.request) : PageAnswer(kLostSession));
}

}  // namespace jade
