// The automatic quiz (AutoChuTi.xsl: its form, and the post that loads a quiz bank and
// starts Timer2) and the reload of the configuration while the server runs (LoadINI.xsl:
// the settings, the definition files or one room's settings; what the ports, the rooms
// and the database were opened with stays).
#include "admin/quiz_reload_pages.h"
#include "chat/room.h"
#include "pages/list_page.h"
#include "pages/page_util.h"

namespace jade {

namespace {

// In seconds; it prefills the form's interval field and is the fallback AutoQuizPage gives
// FormInt.
constexpr int kDefaultQuizPeriod = 300;

ActionResult Reload(Game& game, int a) {
  if (a == 0) {
    game.ReloadSettings();
    return {"重新载入INI参数设置成功"};
  }
  if (a < 0) {
    game.LoadDefinitionFiles();
    return {"重新载入INC定义信息成功"};
  }
  std::string room = "聊天室" + std::to_string(a);
  if (!game.RoomAt(a)) return {room + "不存在", false};
  game.SendErrand(a, RoomErrand::kReloadSettings, "");
  return {room + "重新载入INI参数设置成功"};
}

std::string ReloadChoices(Game& game) {
  std::string options = "<option value=0>系统参数(jade.ini)<option value=-1>定义文件(INC)";
  // Rooms count from 1 and room_names from 0, so room k has its name at k - 1. With 3 rooms and 2
  // names, room 3 is still offered, with its number alone.
  for (int k = 1; k <= game.RoomCount(); ++k) {
    std::string name = static_cast<size_t>(k) <= game.room_names.size() ? game.room_names[static_cast<size_t>(k - 1)] : "";
    options += "<option value=" + std::to_string(k) + ">" + std::to_string(k) + " " + HtmlText(name);
  }
  return options;
}

}  // namespace

PageAnswer QuizAndReloadForm(AdminCall& call) {
  Game& game = call.game;
  AutoQuiz& quiz = call.quiz;
  std::string token = FormTokenInput(call.session);
  // The timer's interval is in milliseconds and the page shows seconds: 300000 is shown as 300.
  std::string state = quiz.Timer2().Enabled()
                          ? "自动出题进行中，每" + std::to_string(quiz.Timer2().Interval() / 1000) + "秒一题，题库余" +
                                std::to_string(quiz.Bank().size()) + "题。"
                          : std::string("自动出题未开始。");
  // Both forms carry the session's token, the reload form too although it is sent with GET,
  // because a reload changes the running server.
  return game.definitions.PageHeader + TitleLine("自 动 出 题") + "<hr>" + state +
         "<form method=Post action='/AutoChuTi.xsl'>" + token +
         "题库文件：<input type=text name=TiKu size=20 value='tiku.txt'>（管理区目录中的 .txt 文件，每行：题目 答案）<br>"
         "出题间隔：<input type=text name=Time size=6 value=" + std::to_string(kDefaultQuizPeriod) +
         ">秒<br><input type=submit value='开始自动出题'></form>" + TitleLine("重 新 载 入 设 置") +
         "<hr><form method=get action='/LoadINI.xsl'>" + token + "载入：<select name=A size=1>" + ReloadChoices(game) +
         "</select> <input type=submit value='重新载入'></form>" + game.definitions.PageFooter;
}

PageAnswer AutoQuizPage(AdminCall& call) {
  int period = FormInt(call, "Time", kDefaultQuizPeriod);
  std::string file = FormText(call, "TiKu");
  AuditEntry audit = AuditOf(call, "quiz", file + " " + std::to_string(period) + "s");
  std::string text = AuditedAction(call.game, audit, call.request.path, "执行定义自动出题程序时出错。", [&] {
    // Setup reports whether the bank was replaced; that becomes the action's success flag, so a
    // refused file counts as a failed action while its text still reaches the operator.
    AutoQuiz::Outcome outcome = call.quiz.Setup(period, file);
    return ActionResult{outcome.text, outcome.replaced};
  });
  return Message(call.game, "J", "提示", text);
}

PageAnswer ReloadPage(AdminCall& call) {
  int a = FormInt(call, "A");
  // The entry is prepared before the reload and holds the number as requested, so an attempt on a
  // room that does not exist can still be told from the others.
  AuditEntry audit = AuditOf(call, "reload", "A=" + std::to_string(a));
  std::string text = AuditedAction(call.game, audit, call.request.path, "重新载入设置时出错。",
                                   [&] { return Reload(call.game, a); });
  return Message(call.game, "J", "提示", text);
}

}  // namespace jade
