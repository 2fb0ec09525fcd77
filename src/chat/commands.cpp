#include "chat/commands.h"

#include "chat/room_commands.h"
#include "chat/room_requests.h"
#include "game/game.h"
#include "game/page_frame.h"

namespace jade {

namespace {

// Every command word in the order it is compared; rows whose action is not offered yet
// answer "不能处理的命令。" like an unknown word.
const CommandRow kCommands[] = {
    {"SAVE", SaveCommand}, {"保存", SaveCommand},
    {"EXIT", ExitCommand}, {"退出", ExitCommand},
    {"act", ActCommand},
    {"T", EffectCommand}, {"特效", EffectCommand},
    {"主题", TitleCommand}, {"TITLE", TitleCommand},
    {"叫喊", ShoutCommand},
    {"回答", AnswerCommand}, {"答案", AnswerCommand},
    {"出题", SetQuizCommand},
    {"偷钱", nullptr},
    {"攻击", nullptr},
    {"狩猎", nullptr}, {"打猎", nullptr},
    {"存钱", nullptr},
    {"取钱", nullptr},
    {"状态", StatusSheetCommand}, {"STATE", StatusSheetCommand}, {"ZT", StatusSheetCommand},
    {"吃", nullptr}, {"EAT", nullptr},
    {"用药", nullptr}, {"使用", nullptr},
    {"道具", nullptr},
    {"点穴", nullptr},
    {"解穴", nullptr},
    {"捉贼", nullptr},
    {"出招", nullptr},
    {"比武", nullptr},
    {"认输", nullptr},
    {"解毒", nullptr},
    {"下毒", nullptr}, {"投毒", nullptr},
    {"投掷", nullptr}, {"暗器", nullptr},
    {"赠送", nullptr},
    {"竞买", nullptr}, {"叫价", nullptr},
    {"拍卖", nullptr},
    {"装备", nullptr}, {"ZB", nullptr},
    {"发钱", nullptr}, {"分钱", nullptr},
    {"传授", nullptr},
    {"钓鱼", nullptr},
    {"收竿", nullptr},
    {"采集", nullptr}, {"CJ", nullptr},
    {"警告", nullptr}, {"WARN", nullptr},
    {"踢出", nullptr},
    {"拘留", nullptr}, {"禁闭", nullptr},
    {"逮捕", nullptr},
    {"刑拘", nullptr},
    {"入派", nullptr},
    {"拜师", nullptr},
    {"求婚", nullptr},
    {"同意", nullptr},
    {"挑战", nullptr},
    {"应战", nullptr},
    {"声望", nullptr}, {"名声", nullptr}, {"威望", nullptr},
    {"停战", nullptr},
    {"册封", nullptr},
    {"火器", nullptr},
    {"宴请", nullptr},
    {"赴宴", nullptr},
    {"赛马", nullptr},
    {"坐庄", nullptr},
    {"观看", nullptr}, {"查看", nullptr}, {"CK", nullptr}, {"GK", nullptr}, {"观察", nullptr},
    {"下注", nullptr},
    {"开宝", nullptr},
    {"保护", nullptr},
    {"购买", nullptr},
    {"捡起", nullptr}, {"拾起", nullptr}, {"JQ", nullptr},
    {"陷阱", TrapCommand}, {"XJ", TrapCommand},
    {"GETIP", nullptr}, {"看IP", nullptr},
    {"封IP", nullptr},
    {"列IP", nullptr}, {"IPLIST", nullptr},
    {"解IP", nullptr},
    {"点歌", DedicateCommand}, {"送礼", DedicateCommand},
    {"换名", RenameCommand},
    {"私聊", nullptr},
    {"隐身", HideCommand},
    {"现身", ShowCommand},
    {"设置", nullptr},
    {"通告", nullptr},
    {"炸弹", nullptr},
    {"S", StatusTextCommand},
};

const char* const kLostSession = "<script>alert('未发现你的在线资料，可能是断线了，请再试一次或重新登录。');</script>";
const char* const kNoStream =
    "<script>alert(\"你已经与服务器断开连接了，\\n请按“清屏”重新建立联接。\");</script>";

}  // namespace

const std::span<const CommandRow> kCommandTable(kCommands);

std::string RunCommand(const CommandLine& line) {
  for (const CommandRow& row : kCommandTable) {
    if (line.word != row.word) continue;
    if (row.handler) return row.handler(line);
    break;
  }
  line.room.SendToSlot(FormatSay(line.game.GetClock(), "Red", "提示", "", "", "", "不能处理的命令。"), line.slot);
  return "";
}

PageAnswer HandleSay(Room& room, Game& game, const HttpRequest& request) {
  int slot = RequestSlot(room, game, request);
  if (slot < 0) return PageAnswer(kLostSession);
  Visitor& u = room.Slot(slot);
  if (!u.Socket) return PageAnswer(kNoStream);
  int64_t now = room.Now();
  if (now - u.LastActive < 3) return PageAnswer("<script>alert('输入太快，请慢一点。');</script>");

  const std::string& form = request.body;
  auto field = [&](const char* name) { return DecodeFormText(GetFormValue(form, name)); };
  const Clock& clock = game.GetClock();
  std::string body;
  if (GetFormValue(form, "l") == "S") {
    std::string colour = ScriptText(field("c")), qualifier = ScriptText(field("f"));
    std::string target = field("t"), text = ScriptText(field("s")), extra = ScriptText(field("i"));
    if (GetFormValue(form, "w").empty()) {
      u.ChatBonus += 2;
      room.SendToRoom(FormatSay(clock, colour, "", ScriptText(u.Name), qualifier, ScriptText(target), text, extra));
    } else {
      int to = room.FindSlotByName(target);
      if (to < room.InUseBound()) {
        room.SendToPair(FormatSay(clock, colour, "私聊", ScriptText(u.Name), qualifier, ScriptText(target), text, extra),
                        slot, to);
      } else {
        room.SendToSlot("<script>alert('" + ScriptText(target) + "不在线。');</script>", slot);
      }
    }
  } else {
    std::string a = field("a"), b = field("b"), c = field("c"), d = field("d");
    if (u.Status != "0" && a != "S" && a != "EXIT") {
      body = "<script>alert('你现在的状态不是在线，不能使用本命令。');</script>";
    } else if (a == "换房") {
      PageAnswer moved = room.MoveToRoom(slot, b);
      if (!moved.body.empty()) return moved;  // the visitor has left this room
    } else {
      body = RunCommand(CommandLine{room, game, slot, a, b, c, d, request});
    }
  }
  if (!u.Free()) u.LastActive = now;  // unless the speaker has just left (退出)
  return PageAnswer(body.empty() ? "<html></html>" : body);
}

}  // namespace jade
