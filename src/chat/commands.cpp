#include "chat/commands.h"

#include "actions/auction.h"
#include "actions/bank.h"
#include "actions/chance.h"
#include "actions/combat.h"
#include "actions/duel.h"
#include "actions/feast.h"
#include "actions/hunting.h"
#include "actions/items.h"
#include "actions/looking.h"
#include "actions/officers.h"
#include "actions/shop.h"
#include "actions/social.h"
#include "actions/work.h"
#include "chat/room_commands.h"
#include "chat/room_requests.h"
#include "game/game.h"
#include "game/page_frame.h"

namespace jade {

namespace {

int SendTitleLevel(const Settings& s) { return s.SendTitle; }
int HalfSendTitleLevel(const Settings& s) { return s.SendTitle / 2; }

const char* const kTooWeak = "你的武功不够，或已经没有力气了。";
const char* const kNotMember = "你不是会员，不能使用本功能。";

const CommandChecks kEffectChecks{.members_only = {"该功能只有会员才可以使用！"},
                                  .argument = Argument::kC,
                                  .no_argument = {"命令格式错误，正确格式是：/T 特效号 内容", "Red"},
                                  .idle_over = 30,
                                  .level_over = HalfSendTitleLevel,
                                  .too_weak = {kTooWeak, "Red"}};
const CommandChecks kTitleChecks{.argument = Argument::kB,
                                 .no_argument = {"命令格式错误，正确格式是：/主题 内容", "Red"},
                                 .idle_over = 50,
                                 .level_over = SendTitleLevel,
                                 .too_weak = {kTooWeak, "Red"}};
const CommandChecks kShoutChecks{.argument = Argument::kB, .no_argument = {"命令格式错，正确格式是：/叫喊 内容。"}};
const CommandChecks kDedicateChecks{
    .members_only = {kNotMember, "red", false},
    .argument = Argument::kB,
    .no_argument = {"命令格式错，正确格式是：/点歌 歌名 或 /送礼 礼名。", "Red", false}};
const CommandChecks kHideChecks{.power_admin = {"你不是高级管理员，不能使用该功能。"}};
const CommandChecks kBuyChecks{
    .argument = Argument::kB, .no_argument = {"命令格式错，正确格式是：/购买 商品ID号。", "red", false}};
const CommandChecks kMoveChecks{
    .argument = Argument::kB, .no_argument = {"命令格式错误，正确格式是：/比试 招式ID号"}};
const CommandChecks kStatusTextChecks{.members_only = {kNotMember, "red", false}};
const CommandChecks kGiftChecks{.argument = Argument::kBoth,
                                .no_argument = {"命令格式错，正确格式是：/赠送 物品名(类) 数量(ID)"}};
const CommandChecks kHandOutChecks{
    .argument = Argument::kBoth, .no_argument = {"命令格式错，正确格式是：/发钱 类型(同门、弟子、会员、所有人) 数量"}};
const CommandChecks kAuctionChecks{.argument = Argument::kBoth,
                                   .no_argument = {"命令格式错，正确格式是：/拍卖 物品ID 拍卖价"}};
const CommandChecks kBidChecks{.argument = Argument::kB, .no_argument = {"命令格式错，正确格式是：/竞买 竞买价"}};
const CommandChecks kEatChecks{.argument = Argument::kBoth, .no_argument = {"命令格式错，正确格式是：/吃 类型 数量"}};
const CommandChecks kEquipChecks{
    .argument = Argument::kB, .no_argument = {"命令格式错，正确格式是：/装备 物品ID", "red", false}};
const CommandChecks kAppointChecks{.argument = Argument::kB, .no_argument = {"命令格式错，正确格式为：/册封 身份名。"}};

// Every command word in the order it is compared; rows whose action is not offered yet
// answer "不能处理的命令。" like an unknown word.
const CommandRow kCommands[] = {
    {"SAVE", SaveCommand}, {"保存", SaveCommand},
    {"EXIT", ExitCommand}, {"退出", ExitCommand},
    {"act", ActCommand},
    {"T", EffectCommand, kEffectChecks}, {"特效", EffectCommand, kEffectChecks},
    {"主题", TitleCommand, kTitleChecks}, {"TITLE", TitleCommand, kTitleChecks},
    {"叫喊", ShoutCommand, kShoutChecks},
    {"回答", AnswerCommand}, {"答案", AnswerCommand},
    {"出题", SetQuizCommand},
    {"偷钱", StealCommand},
    {"攻击", AttackCommand},
    {"狩猎", HuntCommand}, {"打猎", HuntCommand},
    {"存钱", DepositCommand},
    {"取钱", WithdrawCommand},
    {"状态", StatusSheetCommand}, {"STATE", StatusSheetCommand}, {"ZT", StatusSheetCommand},
    {"吃", EatCommand, kEatChecks}, {"EAT", EatCommand, kEatChecks},
    {"用药", MedicineCommand}, {"使用", MedicineCommand},
    {"道具", PropCardCommand},
    {"点穴", PressPointCommand},
    {"解穴", ReleasePointCommand},
    {"捉贼", CatchThiefCommand},
    {"出招", MoveCommand, kMoveChecks},
    {"比武", DuelCommand},
    {"认输", ConcedeCommand},
    {"解毒", AntidoteCommand},
    {"下毒", PoisonCommand}, {"投毒", PoisonCommand},
    {"投掷", HiddenWeaponCommand}, {"暗器", HiddenWeaponCommand},
    {"赠送", GiftCommand, kGiftChecks},
    {"竞买", BidCommand, kBidChecks}, {"叫价", BidCommand, kBidChecks},
    {"拍卖", AuctionCommand, kAuctionChecks},
    {"装备", EquipCommand, kEquipChecks}, {"ZB", EquipCommand, kEquipChecks},
    {"发钱", HandOutCommand, kHandOutChecks}, {"分钱", HandOutCommand, kHandOutChecks},
    {"传授", TeachCommand},
    {"钓鱼", CastLineCommand},
    {"收竿", PullLineCommand},
    {"采集", GatherCommand}, {"CJ", GatherCommand},
    {"警告", WarnCommand}, {"WARN", WarnCommand},
    {"踢出", KickCommand},
    {"拘留", ConfineCommand}, {"禁闭", ConfineCommand},
    {"逮捕", ArrestCommand},
    {"刑拘", CriminalHoldCommand},
    {"入派", ProposeCommand},
    {"拜师", ProposeCommand},
    {"求婚", ProposeCommand},
    {"同意", AcceptCommand},
    {"挑战", ChallengeCommand},
    {"应战", AnswerChallengeCommand},
    {"声望", ShameCommand}, {"名声", ShameCommand}, {"威望", ShameCommand},
    {"停战", TruceCommand},
    {"册封", AppointCommand, kAppointChecks},
    {"火器", FirearmCommand},
    {"宴请", HoldFeastCommand},
    {"赴宴", AttendFeastCommand},
    {"赛马", BetOnHorseCommand},
    {"坐庄", OpenDiceTableCommand},
    {"观看", LookCommand}, {"查看", LookCommand}, {"CK", LookCommand}, {"GK", LookCommand}, {"观察", LookCommand},
    {"下注", PlaceDiceBetCommand},
    {"开宝", RevealDiceCommand},
    {"保护", ProtectCommand},
    {"购买", BuyCommand, kBuyChecks},
    {"捡起", PickUpCommand}, {"拾起", PickUpCommand}, {"JQ", PickUpCommand},
    {"陷阱", TrapCommand}, {"XJ", TrapCommand},
    {"GETIP", ShowAddressCommand}, {"看IP", ShowAddressCommand},
    {"封IP", BanAddressCommand},
    {"列IP", ListBannedCommand}, {"IPLIST", ListBannedCommand},
    {"解IP", LiftBanCommand},
    {"点歌", DedicateCommand, kDedicateChecks}, {"送礼", DedicateCommand, kDedicateChecks},
    {"换名", RenameCommand},
    {"私聊", WatchPrivateCommand},
    {"隐身", HideCommand, kHideChecks},
    {"现身", ShowCommand},
    {"设置", DuelModeCommand},
    {"通告", NoticeCommand},
    {"炸弹", BombCommand},
    {"S", StatusTextCommand, kStatusTextChecks},
};

const char* const kLostSession = "<script>alert('未发现你的在线资料，可能是断线了，请再试一次或重新登录。');</script>";
const char* const kTooFast = "<script>alert('输入太快，请慢一点。');</script>";
const char* const kNoStream =
    "<script>alert(\"你已经与服务器断开连接了，\\n请按“清屏”重新建立联接。\");</script>";

}  // namespace

const std::span<const CommandRow> kCommandTable(kCommands);

int64_t CommandLine::IdleSeconds() const { return room.Now() - Speaker().EnterTime; }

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
  bool missing = k.argument == Argument::kBoth ? l.b.empty() || l.c.empty()
                                               : k.argument != Argument::kNone && (k.argument == Argument::kC ? l.c : l.b).empty();
  if (missing) return &k.no_argument;
  if (k.too_weak.text && (l.IdleSeconds() <= k.idle_over || (k.level_over && u.Level <= k.level_over(s)))) {
    return &k.too_weak;
  }
  return nullptr;
}

}  // namespace

std::string RunCommand(const CommandLine& line) {
  for (const CommandRow& row : kCommandTable) {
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
  if (u.Sect.empty()) return false;
  return u.Sect == s.PowerAdmin || u.Sect == room.Config().Admin || u.Sect == room.Config().Admin2;
}

// A talk line: to the room, or to one visitor and the speaker.
void Talk(Room& room, Game& game, int slot, const std::string& form) {
  auto field = [&](const char* name) { return DecodeFormText(GetFormValue(form, name)); };
  const Clock& clock = game.GetClock();
  Visitor& u = room.Slot(slot);
  std::string said = field("s");
  if (!IsOperator(room, game.settings, u) && IsRepeatedLine(u.Repeats, said, room.Now())) {
    room.SendToSlot(FormatSay(clock, "Red", "提示", "", "", "", "请不要重复同样的话。"), slot);
    return;
  }
  std::string colour = ScriptText(field("c")), qualifier = ScriptText(field("f"));
  std::string target = field("t"), text = ScriptText(said), extra = ScriptText(field("i"));
  if (GetFormValue(form, "w").empty()) {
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
  if (now - u.LastActive < 3) return PageAnswer(kTooFast);

  const std::string& form = request.body;
  std::string body;
  if (GetFormValue(form, "l") == "S") {
    Talk(room, game, slot, form);
  } else {
    auto field = [&](const char* name) { return DecodeFormText(GetFormValue(form, name)); };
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

}  // namespace

void HandleSay(Room& room, Game& game, const HttpRequest& request, const PageReply& reply) {
  std::optional<int> slot = RequestSlot(room, game, request);
  if (!slot) return reply(PageAnswer(kLostSession));
  Visitor& u = room.Slot(*slot);
  const Settings& s = game.settings;
  int64_t now = game.GetClock().NowMicros();
  int64_t turn = IsOperator(room, s, u) ? now : TakeTurn(u.Pacing, now, s.FloodBurst, s.FloodRate);
  if (turn < 0) return reply(PageAnswer(kTooFast));
  if (turn <= now) return reply(SayAs(room, game, *slot, request));
  room.held_posts.Hold(turn, {*slot, u.Token, request, reply});
}

void RunHeldPost(Room& room, Game& game, HeldPosts::Post& post) {
  bool still_his = !room.Slot(post.slot).Free() && room.Slot(post.slot).Token == post.token;
  post.reply(still_his ? SayAs(room, game, post.slot, post.request) : PageAnswer(kLostSession));
}

}  // namespace jade
