#include "chat/commands.h"

#include "chat/room_requests.h"
#include "game/game.h"
#include "game/guard.h"
#include "game/page_frame.h"

namespace jade {

namespace {

const char* const kLostSession = "<script>alert('未发现你的在线资料，可能是断线了，请再试一次或重新登录。');</script>";
const char* const kTooFast = "<script>alert('输入太快，请慢一点。');</script>";
const char* const kNoStream =
    "<script>alert(\"你已经与服务器断开连接了，\\n请按“清屏”重新建立联接。\");</script>";

}  // namespace

int64_t CommandLine::IdleSeconds() const { return room.Now() - Speaker().EnterTime; }

Rank CommandLine::SpeakerRank() const { return room.RankOf(Speaker()); }

const SessionCheck& CommandLine::Session() const {
  if (!session_read) {
    session_read = CheckVisitorSession(game, Speaker().ID, Speaker().Token, row && row->session ? row->session : "ID");
  }
  return *session_read;
}

void CommandLine::Say(const Outcome& outcome) const { room.Say(outcome, slot); }

Outcome CommandLine::Line(Audience to, std::string colour, std::string kind, std::string text, std::string target) const {
  Outcome o;
  o.text = std::move(text);
  o.to = to;
  o.colour = std::move(colour);
  o.kind = std::move(kind);
  o.speaker = Speaker().Name;
  o.target = std::move(target);
  return o;
}

Outcome Refuse(const CommandLine& l, const char* colour, bool named, std::string text, std::string target) {
  Outcome o = l.Line(Audience::kSpeaker, colour, "提示", std::move(text), std::move(target));
  if (!named) o.speaker.clear();
  return o;
}

Outcome Announced(Outcome op, const char* colour, const char* kind, const Parties& names, Audience to, int other) {
  op.speaker = names.speaker;
  op.target = names.target;
  if (op.to == Audience::kSpeaker) return op;  // a refusal or an error: red, "提示"
  op.to = to;
  op.other = other;
  op.colour = colour;
  op.kind = kind;
  return op;
}

Outcome Guarded(Game& game, std::string_view what, int character, const char* failure,
                const std::function<Outcome()>& op) {
  auto failed = [failure] {
    Outcome out = Refused(failure);
    out.failed = true;
    return out;
  };
  return RunGuarded(game, [&] { return GuardSite{std::string(what), character}; }, failed, op);
}

std::optional<Outcome> FirstRefusal(const CommandLine& l, RefusalRules rules) {
  for (const RefusalRule& rule : rules) {
    if (!rule.fails(l)) continue;
    return Refuse(l, rule.colour, rule.named, rule.text ? std::string(rule.text) : rule.text_of(l),
                  rule.names_target ? l.d : "");
  }
  return std::nullopt;
}

bool NotMember(const CommandLine& l) { return l.game.settings.Member && !l.Speaker().IsMember; }
bool NoTarget(const CommandLine& l) { return !l.TargetSlot(); }
bool NoOtherTarget(const CommandLine& l) {
  std::optional<int> t = l.TargetSlot();
  return !t || *t == l.slot;
}
bool NoB(const CommandLine& l) { return l.b.empty(); }
bool NoC(const CommandLine& l) { return l.c.empty(); }
bool NoBOrNoC(const CommandLine& l) { return l.b.empty() || l.c.empty(); }
bool TooWeakFor(const CommandLine& l, int idle_over, int (*level_over)(const Settings&)) {
  return l.IdleSeconds() <= idle_over || l.Speaker().Level <= level_over(l.game.settings);
}

namespace {

// The row of the line's word, or nullptr when none offers it.
const CommandRow* RowOf(const Room& room, const std::string& word) {
  for (const CommandRow& row : room.Catalog().commands) {
    if (word == row.word) return row.handler ? &row : nullptr;
  }
  return nullptr;
}

}  // namespace

std::string RunCommand(CommandLine& line) {
  line.row = RowOf(line.room, line.word);
  Outcome out;
  if (!line.row) {
    out = Refuse(line, "Red", false, "不能处理的命令。");
  } else if (std::optional<Outcome> refused = FirstRefusal(line, line.row->rules)) {
    out = std::move(*refused);
  } else {
    out = line.row->handler(line);
  }
  line.room.Say(out, line.slot);
  return out.answer;
}

namespace {

// Flood control leaves alone the sects that keep order: the whole site's and the room's.
bool IsOperator(const Room& room, const Visitor& u) { return room.RankOf(u) != Rank::kPlayer; }

// A talk line: to the room, or to one visitor and the speaker.
void Talk(Room& room, int slot, const std::string& form) {
  auto field = [&](const char* name) { return DecodeFormText(GetFormValue(form, name)); };
  Visitor& u = room.Slot(slot);
  std::string said = field("s");
  if (!IsOperator(room, u) && IsRepeatedLine(u.Repeats, said, room.Now())) {
    Outcome o;
    o.text = "请不要重复同样的话。";
    o.colour = "Red";
    return room.Say(o, slot);
  }
  Outcome o;
  o.colour = field("c");
  o.kind = "";
  o.speaker = u.Name;
  o.qualifier = field("f");
  o.target = field("t");
  o.text = ScriptText(said);
  o.extra = field("i");
  if (GetFormValue(form, "w").empty()) {
    u.ChatBonus += 2;
    o.to = Audience::kRoom;
  } else if (std::optional<int> to = room.FindSlotByName(o.target)) {
    o.kind = "私聊";
    o.to = Audience::kPair;
    o.other = *to;
  } else {
    o = Script("<script>alert('" + ScriptText(o.target) + "不在线。');</script>");
  }
  room.Say(o, slot);
}

// The post of the visitor in slot, now.
PageAnswer SayAs(Room& room, Game& game, int slot, const HttpRequest& request) {
  Visitor& u = room.Slot(slot);
  if (!u.Socket) return PageAnswer(kNoStream);
  int64_t now = room.Now();
  if (now - u.LastActive < 3) return PageAnswer(kTooFast);

  const std::string& form = request.body;
  std::string body;
  if (GetFormValue(form, "l") == "S") {
    Talk(room, slot, form);
  } else {
    auto field = [&](const char* name) { return DecodeFormText(GetFormValue(form, name)); };
    std::string a = field("a"), b = field("b"), c = field("c"), d = field("d");
    if (u.Status != "0" && a != "S" && a != "EXIT") {
      body = "<script>alert('你现在的状态不是在线，不能使用本命令。');</script>";
    } else if (a == "换房") {
      PageAnswer moved = room.MoveToRoom(slot, b);
      if (!moved.body.empty()) return moved;  // the visitor has left this room
    } else {
      CommandLine line{room, game, slot, a, b, c, d, request};
      body = RunCommand(line);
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
  int64_t turn = IsOperator(room, u) ? now : TakeTurn(u.Pacing, now, s.FloodBurst, s.FloodRate);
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
