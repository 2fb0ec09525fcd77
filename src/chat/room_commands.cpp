#include "chat/room_commands.h"

#include <algorithm>

#include "db/game_data.h"
#include "game/game.h"
#include "game/guard.h"
#include "game/page_frame.h"
#include "pages/credentials.h"
#include "pages/status.h"
#include "platform/encoding.h"

namespace jade {

namespace {

const Clock& ClockOf(const CommandLine& l) { return l.game.GetClock(); }
std::string Who(const CommandLine& l) { return ScriptText(l.Speaker().Name); }
std::string TimeOfDay(const CommandLine& l) { return LongTimeText(ClockOf(l).NowLocal()); }
// A command that costs idle time moves the start of the unpaid period forward.
void Spend(const CommandLine& l, int64_t seconds) { l.Speaker().EnterTime += seconds; }

bool IsPowerAdmin(const CommandLine& l) { return l.SpeakerRank() == Rank::kPowerAdmin; }
bool IsAdmin(const CommandLine& l) { return l.SpeakerRank() == Rank::kOfficer; }

void LogQuiz(const CommandLine& l, const std::string& what) {
  if (l.game.settings.LogDir.empty()) return;
  l.game.AppendLogLine(DateTimeText(ClockOf(l).NowLocal()) + " " + std::to_string(l.Speaker().ID) + " " +
                          l.request.peer_address + " " + OneLine(what));
}

}  // namespace

Outcome SaveCommand(const CommandLine& l) { return l.room.SaveIdlePoints(l.slot, false, l.word); }

Outcome ExitCommand(const CommandLine& l) { return l.room.LeaveRoom(l.slot, l.word); }

Outcome ActCommand(const CommandLine& l) { return l.Line(Audience::kRoom, "", "动作", ScriptText(l.b), l.d); }

Outcome EffectCommand(const CommandLine& l) {
  const auto& effects = l.game.definitions.EffectList;
  if (effects.empty()) return Refuse(l, "Red", true, "本站没有设置特效。");  // nothing is charged
  Spend(l, 30);
  int n = std::clamp(FormNumber(l.b, 1), 1, static_cast<int>(effects.size()));
  std::string text = ReplaceAll(effects[static_cast<size_t>(n - 1)], "BODY", l.c);
  return l.Line(Audience::kRoom, "black", "特效", ScriptText(text), l.d);
}

Outcome TitleCommand(const CommandLine& l) {
  Spend(l, 50);
  return l.Line(Audience::kAllRooms, "black", " ",
                "在" + ScriptText(l.room.Config().RoomName) + "发千里传音<marquee border=1> " + ScriptText(l.b) +
                    "</marquee>");
}

Outcome ShoutCommand(const CommandLine& l) {
  Spend(l, 30);
  return l.Line(Audience::kRoom, "black", "叫喊", "%1对着%2大声喊道：<b>" + ScriptText(l.b) + "</b>", l.Target().Name);
}

Outcome AnswerCommand(const CommandLine& l) {
  Game& c = l.game;
  // An empty answer, or one that spans two accepted answers, is never right.
  std::optional<bool> won = RunGuarded(
      c, [&] { return GuardSite{"命令 回答", l.Speaker().ID}; }, [] { return std::optional<bool>(); },
      [&]() -> std::optional<bool> {
        QuizState quiz = CurrentQuiz(c);
        bool right = !quiz.question.empty() && !l.b.empty() && l.b.find('|') == std::string::npos &&
                     quiz.answers.find("|" + l.b + "|") != std::string::npos;
        // The first right answer of any room of any process closes the question.
        return right && c.Db().Execute("update jade_quiz set Question='',Answers='' where ID=1 and Question=? and "
                                       "Answers=?",
                                       {quiz.question, quiz.answers}) == 1;
      });
  if (!won) return Refuse(l, "Red", false, "调用回答程序时出错。");
  if (!*won) return l.Line(Audience::kSpeaker, "Red", "答题", "你回答错误！");
  int credit = c.settings.Qu_Result;
  l.Speaker().EnterTime -= credit;
  l.Say(l.Line(Audience::kAllRooms, "red", "答题",
               "<u>%1答对题目增加泡点时间" + std::to_string(credit) + "秒，正确答案是：" + ScriptText(l.b) + "</u>"));
  LogQuiz(l, "回答:" + l.b);
  return Script("<script>parent.DB();</script>", Audience::kAllRooms);
}

Outcome SetQuizCommand(const CommandLine& l) {
  Game& c = l.game;
  std::string question = PoseQuiz(c, l.Speaker().Name, l.b, l.c, l.Speaker().Name);
  LogQuiz(l, "出题:" + question + " 答案:" + l.c);
  return {};
}

std::string KeepQuiz(Game& game, const std::string& question, const std::string& answers, const std::string& setter) {
  std::string shown = question;
  shown.erase(std::remove(shown.begin(), shown.end(), '"'), shown.end());
  game.Db().Execute("insert into jade_quiz(ID,Question,Answers,Setter) values(1,?,?,?) on conflict (ID) do update set "
                    "Question=excluded.Question,Answers=excluded.Answers,Setter=excluded.Setter",
                    {shown, "|" + answers + "|", setter});
  return shown;
}

void AnnounceQuiz(Game& game, const std::string& speaker, const std::string& question, const std::string& shown) {
  game.BroadcastToRooms(
      Outcome{.text = "<b>" + ScriptText(question) + "</b> [%1出题]", .colour = "Black", .kind = "出题", .speaker = speaker});
  game.BroadcastToRooms(Script("<script>parent.DB(\"[出题] <b>" + ScriptText(shown) + "</b>\");</script>"));
}

std::string PoseQuiz(Game& game, const std::string& speaker, const std::string& question, const std::string& answers,
                     const std::string& setter) {
  std::string shown = KeepQuiz(game, question, answers, setter);
  AnnounceQuiz(game, speaker, question, shown);
  return shown;
}

QuizState CurrentQuiz(Game& game) {
  auto row = game.Db().Query("select Question,Answers,Setter from jade_quiz where ID=1");
  if (row.Eof()) return {};
  return {row.Text("Question"), row.Text("Answers"), row.Text("Setter")};
}

namespace {

bool NoQuestion(const CommandLine& l) {
  return RunGuarded(
      l.game, [&] { return GuardSite{"命令 回答", l.Speaker().ID}; }, [] { return false; },
      [&] { return CurrentQuiz(l.game).question.empty(); });
}

}  // namespace

Outcome StatusSheetCommand(const CommandLine& l) {
  // The session (the row's kStatusColumns) is read in the sheet's guard.
  Outcome sheet = Guarded(l.game, "页面 State.xsl", l.Speaker().ID, "调用显示状态程序时出错。",
                          [&] { return Done(RenderCharacterStatus(l.game, l.Session())); });
  return Script("<script>parent.wb1('" + ScriptText(sheet.text) + "');</script>");
}

Outcome DedicateCommand(const CommandLine& l) {
  Spend(l, 30);
  return l.Line(Audience::kRoom, "black", l.word, ScriptText(l.b), l.Target().Name);
}

// A name one may take in the room: no reserved speaker, no single-byte character, nobody
// here, and no other character's (one's own registered name is free to take back).
bool IsNameFree(Room& room, Game& game, const std::string& name, int slot) {
  if (IsReservedName(name) || HasSingleByteChar(name) || room.FindSlotByName(name)) return false;
  int id = room.Slot(slot).ID;
  return RunGuarded(
      game, [id] { return GuardSite{"命令 换名", id}; }, [] { return false; },
      [&] { return game.Db().Query("select ID from Y where C3=? and ID<>? LIMIT 1", {name, id}).Eof(); });
}

Outcome RenameCommand(const CommandLine& l) {
  int cost = l.room.Config().ChangeName;
  if (!IsNameFree(l.room, l.game, l.b, l.slot)) return Refuse(l, "Red", false, "换名失败，该名字已经存在或非法。");
  Outcome changed = Script("<script>parent.ChangeName('" + Who(l) + "','" + ScriptText(l.b) + "','" + TimeOfDay(l) +
                               "');</script>",
                           Audience::kRoom);
  l.Speaker().Name = l.b;
  Spend(l, cost);
  return changed;
}

Outcome HideCommand(const CommandLine& l) {
  Visitor& u = l.Speaker();
  u.Hidden = u.Protected = true;
  l.Say(Script("<script>parent.UserLeave('" + Who(l) + "','" + TimeOfDay(l) + "'," + std::to_string(u.Level) +
                   ")</script>",
               Audience::kRoom));
  return l.Line(Audience::kSpeaker, "blue", "隐身", "你成功地隐身了。");
}

Outcome ShowCommand(const CommandLine& l) {
  Visitor& u = l.Speaker();
  u.Hidden = u.Protected = false;
  l.Say(Script(l.room.ArrivalFragment(u), Audience::kRoom));
  return l.Line(Audience::kSpeaker, "blue", "现身", "你成功地现身了。");
}

Outcome TrapCommand(const CommandLine& l) {
  l.room.traps.trap_slot = FormNumber(l.b, 1);
  return {.text = "有人在聊天室的地上挖了一个陷阱，看来总有一个人要倒霉了", .to = Audience::kRoom, .kind = "陷阱"};
}

Outcome StatusTextCommand(const CommandLine& l) {
  // The text lands in double-quoted script strings of later first streams.
  std::string status = l.b;
  status.erase(std::remove_if(status.begin(), status.end(), [](char c) { return c == '"' || c == '\r' || c == '\n'; }),
               status.end());
  std::string too_long = TooLongText({{"状态", status, kTitleTextBytes}});
  if (!too_long.empty()) return Refuse(l, "red", false, too_long);
  l.Speaker().Status = status;
  return Script("<script>parent.SetUser('" + Who(l) + "','" + ScriptText(status) + "','" + TimeOfDay(l) + "')</script>",
                Audience::kRoom);
}

// ---------------------------------------------------------------------------------------
// The rules the command rows check first

namespace {

// The room's Admin sect may set the quiz in the room's hours, with a long enough identity.
bool MaySetQuiz(const CommandLine& l) {
  const RoomSettings& r = l.room.Config();
  CivilTime t = ClockOf(l).NowLocal();
  int now = t.hour * 3600 + t.minute * 60 + t.second;
  bool admin_may = IsAdmin(l) && static_cast<int>(l.Speaker().Identity.size()) > r.Qu_Admin_Len &&
                   now > r.Qu_StartTime && now < r.Qu_EndTime;
  return IsPowerAdmin(l) || admin_may;
}

// The refusals of renaming name nobody; their texts are red.
constexpr RefusalRule Plain(bool (*fails)(const CommandLine&), const char* text, const char* colour = "Red") {
  return {fails, text, colour, false};
}

const RefusalRule kAnswerList[] = {{NoQuestion, "现在没有人出题!", "Red"}};
const RefusalRule kSetQuizList[] = {
    {[](const CommandLine& l) { return !MaySetQuiz(l); }, nullptr, "Red", true, false,
     [](const CommandLine& l) {
       return "你不是" + ScriptText(l.room.Config().Admin) + "或" + ScriptText(l.game.settings.PowerAdmin) +
              "或者是权限不够，不能出题!";
     }},
    {NoBOrNoC, "命令格式错，正确格式是：/出题 题目内容 答案!", "Red"},
    {[](const CommandLine& l) { return !IsPowerAdmin(l) && l.IdleSeconds() <= 60; }, nullptr, "red", true, false,
     [](const CommandLine& l) { return ScriptText(l.room.Config().Admin) + "出题必须间隔60秒时间。"; }},
};
const RefusalRule kRenameList[] = {
    Plain([](const CommandLine& l) { return l.room.Config().ChangeName == 0; }, "该室不允许临时换名。"),
    Plain(NotMember, "你不是会员，不能使用本功能。", "red"),
    {[](const CommandLine& l) { return l.IdleSeconds() < l.room.Config().ChangeName; }, nullptr, "Red", false, false,
     [](const CommandLine& l) { return "换名需要泡点时间" + std::to_string(l.room.Config().ChangeName) + "秒。"; }},
    Plain(NoB, "命令格式错，正确格式是：/换名 新名字。"),
    Plain([](const CommandLine& l) { return static_cast<int>(l.b.size()) > l.game.settings.SF_Max_Length; },
          "换名失败，名字太长。"),
    Plain([](const CommandLine& l) { return l.b.size() <= 3; }, "换名失败，名字太短。"),
};
const RefusalRule kShowList[] = {{[](const CommandLine& l) { return !l.Speaker().Hidden; }, "你还没有隐身过。"}};
const RefusalRule kTrapList[] = {
    {[](const CommandLine& l) { return l.room.traps.trap_slot != -1; }, "聊天室内已经有一个陷阱了。"},
    {[](const CommandLine& l) {
       int n = FormNumber(l.b, 1);
       return n < 1 || n > l.room.SlotCount();
     },
     nullptr, "red", true, false,
     [](const CommandLine& l) { return "陷阱范围超出最大容量：1--" + std::to_string(l.room.SlotCount()); }},
    {[](const CommandLine& l) { return l.IdleSeconds() <= 50 || l.Speaker().Level <= 30; }, "你现在行动力不够或武功不够。"},
};

}  // namespace

constinit const RefusalRules kAnswerRules = kAnswerList;
constinit const RefusalRules kSetQuizRules = kSetQuizList;
constinit const RefusalRules kRenameRules = kRenameList;
constinit const RefusalRules kShowRules = kShowList;
constinit const RefusalRules kTrapRules = kTrapList;

}  // namespace jade
