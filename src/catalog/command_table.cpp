// The rooms' command words: each row names its handler, the module file that holds it and
// the checks the interpreter makes before the handler runs.
#include "catalog/catalog.h"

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
#include "game/settings.h"

namespace jade {

namespace {

// The checks hold this function rather than a number, because the level comes from a Settings
// object that is available only when a command is checked. Changing the setting therefore needs no
// change to the table.
int SendTitleLevel(const Settings& s) { return s.SendTitle; }
// The division drops any remainder: a SendTitle of 25 gives 12.
int HalfSendTitleLevel(const Settings& s) { return s.SendTitle / 2; }

// Shared by the two checks that set level_over, so effects and titles refuse a weak character in
// the same words.
const char* const kTooWeak = "你的武功不够，或已经没有力气了。";
// Used by the dedication and status text checks. The effect checks are for members too but carry
// their own wording, so a change here does not reach them.
const char* const kNotMember = "你不是会员，不能使用本功能。";

// Both words for effects, "T" and "特效", use this one object, so they cannot drift apart. The
// designated initializers must follow the order in which CommandChecks declares its members, and a
// member left out keeps its default.
const CommandChecks kEffectChecks{.members_only = {"该功能只有会员才可以使用！"},
                                  .argument = Argument::kC,
                                  .no_argument = {"命令格式错误，正确格式是：/T 特效号 内容", "Red"},
                                  .idle_over = 30,
                                  .level_over = HalfSendTitleLevel,
                                  .too_weak = {kTooWeak, "Red"}};
// Stricter than the effect checks in two values: idle_over is 50 against 30, and the level is the
// whole of SendTitle, not half. With SendTitle at 40 that is 40 here and 20 for effects. There is
// no members_only text, so membership is not asked for.
const CommandChecks kTitleChecks{.argument = Argument::kB,
                                 .no_argument = {"命令格式错误，正确格式是：/主题 内容", "Red"},
                                 .idle_over = 50,
                                 .level_over = SendTitleLevel,
                                 .too_weak = {kTooWeak, "Red"}};
// Only the argument is checked; no idle_over or level_over is set, unlike the title checks. The
// message gives its text alone and leaves its other values at their defaults.
const CommandChecks kShoutChecks{.argument = Argument::kB, .no_argument = {"命令格式错，正确格式是：/叫喊 内容。"}};
// Serves both "点歌" and "送礼", which is why the usage text shows the two forms. Both messages set
// their third value to false, where the effect and title messages leave it at its default.
const CommandChecks kDedicateChecks{
    .members_only = {kNotMember, "red", false},
    .argument = Argument::kB,
    .no_argument = {"命令格式错，正确格式是：/点歌 歌名 或 /送礼 礼名。", "Red", false}};
// The only checks that set power_admin. They belong to "隐身" alone: the row for its counterpart
// "现身" names no checks, so the interpreter refuses nobody there on these grounds.
const CommandChecks kHideChecks{.power_admin = {"你不是高级管理员，不能使用该功能。"}};
// The usage text asks for a goods ID. These checks cover only that an argument is given; whether
// it names something that can be bought is left to BuyCommand.
const CommandChecks kBuyChecks{
    .argument = Argument::kB, .no_argument = {"命令格式错，正确格式是：/购买 商品ID号。", "red", false}};
const CommandChecks kMoveChecks{
    .argument = Argument::kB, .no_argument = {"命令格式错误，正确格式是：/比试 招式ID号"}};
// Sets no argument rule, so "S" with nothing after it is not turned away here and
// StatusTextCommand has to cope with an empty text.
const CommandChecks kStatusTextChecks{.members_only = {kNotMember, "red", false}};
// kBoth goes with the commands whose usage text shows two values, here the goods and the quantity.
// A single value is answered with the usage text.
const CommandChecks kGiftChecks{.argument = Argument::kBoth,
                                .no_argument = {"命令格式错，正确格式是：/赠送 物品名(类) 数量(ID)"}};
// Shared by "发钱" and "分钱". The usage text lists the groups that may be named, so it has to be kept
// in step with the groups HandOutCommand accepts.
const CommandChecks kHandOutChecks{
    .argument = Argument::kBoth, .no_argument = {"命令格式错，正确格式是：/发钱 类型(同门、弟子、会员、所有人) 数量"}};
// Wants the goods ID and the asking price together, whereas a bid needs the price alone and so has
// checks of its own.
const CommandChecks kAuctionChecks{.argument = Argument::kBoth,
                                   .no_argument = {"命令格式错，正确格式是：/拍卖 物品ID 拍卖价"}};
// Shared by "竞买" and "叫价"; the usage text shows only the first of them, whichever word was typed.
const CommandChecks kBidChecks{.argument = Argument::kB, .no_argument = {"命令格式错，正确格式是：/竞买 竞买价"}};
// Both the kind and the quantity are required, so leaving out the quantity does not mean one; it
// brings the usage text.
const CommandChecks kEatChecks{.argument = Argument::kBoth, .no_argument = {"命令格式错，正确格式是：/吃 类型 数量"}};
// Used by "装备" and its short form "ZB". A word added for the same handler should name these checks
// too, since a row without them reaches EquipCommand unchecked.
const CommandChecks kEquipChecks{
    .argument = Argument::kB, .no_argument = {"命令格式错，正确格式是：/装备 物品ID", "red", false}};
// Tests only that a rank name is given. Nothing here asks who is appointing, so any rule about
// that has to be in AppointCommand.
const CommandChecks kAppointChecks{.argument = Argument::kB, .no_argument = {"命令格式错，正确格式为：/册封 身份名。"}};

// Every command word in the order it is compared, with its handler, the module file that
// holds it and what the interpreter checks first.
const CommandRow kCommands[] = {
    {"SAVE", SaveCommand, "chat/room_commands.cpp"},
    {"保存", SaveCommand, "chat/room_commands.cpp"},
    {"EXIT", ExitCommand, "chat/room_commands.cpp"},
    {"退出", ExitCommand, "chat/room_commands.cpp"},
    {"act", ActCommand, "chat/room_commands.cpp"},
    {"T", EffectCommand, "chat/room_commands.cpp", kEffectChecks},
    {"特效", EffectCommand, "chat/room_commands.cpp", kEffectChecks},
    {"主题", TitleCommand, "chat/room_commands.cpp", kTitleChecks},
    {"TITLE", TitleCommand, "chat/room_commands.cpp", kTitleChecks},
    {"叫喊", ShoutCommand, "chat/room_commands.cpp", kShoutChecks},
    {"回答", AnswerCommand, "chat/room_commands.cpp"},
    {"答案", AnswerCommand, "chat/room_commands.cpp"},
    {"出题", SetQuizCommand, "chat/room_commands.cpp"},
    {"偷钱", StealCommand, "actions/combat.cpp"},
    {"攻击", AttackCommand, "actions/combat.cpp"},
    {"狩猎", HuntCommand, "actions/hunting_fishing.cpp"},
    {"打猎", HuntCommand, "actions/hunting_fishing.cpp"},
    {"存钱", DepositCommand, "actions/bank.cpp"},
    {"取钱", WithdrawCommand, "actions/bank.cpp"},
    {"状态", StatusSheetCommand, "chat/room_commands.cpp"},
    {"STATE", StatusSheetCommand, "chat/room_commands.cpp"},
    {"ZT", StatusSheetCommand, "chat/room_commands.cpp"},
    {"吃", EatCommand, "actions/hunting_fishing.cpp", kEatChecks},
    {"EAT", EatCommand, "actions/hunting_fishing.cpp", kEatChecks},
    {"用药", MedicineCommand, "actions/acupoints_poison.cpp"},
    {"使用", MedicineCommand, "actions/acupoints_poison.cpp"},
    {"道具", PropCardCommand, "actions/prop_cards.cpp"},
    {"点穴", PressPointCommand, "actions/acupoints_poison.cpp"},
    {"解穴", ReleasePointCommand, "actions/acupoints_poison.cpp"},
    {"捉贼", CatchThiefCommand, "actions/combat.cpp"},
    {"出招", MoveCommand, "actions/duel.cpp", kMoveChecks},
    {"比武", DuelCommand, "actions/duel.cpp"},
    {"认输", ConcedeCommand, "actions/duel.cpp"},
    {"解毒", AntidoteCommand, "actions/acupoints_poison.cpp"},
    {"下毒", PoisonCommand, "actions/acupoints_poison.cpp"},
    {"投毒", PoisonCommand, "actions/acupoints_poison.cpp"},
    {"投掷", HiddenWeaponCommand, "actions/weapons.cpp"},
    {"暗器", HiddenWeaponCommand, "actions/weapons.cpp"},
    {"赠送", GiftCommand, "actions/social_gifts.cpp", kGiftChecks},
    {"竞买", BidCommand, "actions/auction.cpp", kBidChecks},
    {"叫价", BidCommand, "actions/auction.cpp", kBidChecks},
    {"拍卖", AuctionCommand, "actions/auction.cpp", kAuctionChecks},
    {"装备", EquipCommand, "actions/floor_equipment.cpp", kEquipChecks},
    {"ZB", EquipCommand, "actions/floor_equipment.cpp", kEquipChecks},
    {"发钱", HandOutCommand, "actions/social_gifts.cpp", kHandOutChecks},
    {"分钱", HandOutCommand, "actions/social_gifts.cpp", kHandOutChecks},
    {"传授", TeachCommand, "actions/social.cpp"},
    {"钓鱼", CastLineCommand, "actions/hunting_fishing.cpp"},
    {"收竿", PullLineCommand, "actions/hunting_fishing.cpp"},
    {"采集", GatherCommand, "actions/work.cpp"},
    {"CJ", GatherCommand, "actions/work.cpp"},
    {"警告", WarnCommand, "actions/officers.cpp"},
    {"WARN", WarnCommand, "actions/officers.cpp"},
    {"踢出", KickCommand, "actions/officers.cpp"},
    {"拘留", ConfineCommand, "actions/officers.cpp"},
    {"禁闭", ConfineCommand, "actions/officers.cpp"},
    {"逮捕", ArrestCommand, "actions/officers.cpp"},
    {"刑拘", CriminalHoldCommand, "actions/officers.cpp"},
    {"入派", ProposeCommand, "actions/social.cpp"},
    {"拜师", ProposeCommand, "actions/social.cpp"},
    {"求婚", ProposeCommand, "actions/social.cpp"},
    {"同意", AcceptCommand, "actions/social.cpp"},
    {"挑战", ChallengeCommand, "actions/social.cpp"},
    {"应战", AnswerChallengeCommand, "actions/social.cpp"},
    {"声望", ShameCommand, "actions/social.cpp"},
    {"名声", ShameCommand, "actions/social.cpp"},
    {"威望", ShameCommand, "actions/social.cpp"},
    {"停战", TruceCommand, "actions/social.cpp"},
    {"册封", AppointCommand, "actions/social_gifts.cpp", kAppointChecks},
    {"火器", FirearmCommand, "actions/weapons.cpp"},
    {"宴请", HoldFeastCommand, "actions/feast.cpp"},
    {"赴宴", AttendFeastCommand, "actions/feast.cpp"},
    {"赛马", BetOnHorseCommand, "actions/chance.cpp"},
    {"坐庄", OpenDiceTableCommand, "actions/chance.cpp"},
    {"观看", LookCommand, "actions/looking.cpp"},
    {"查看", LookCommand, "actions/looking.cpp"},
    {"CK", LookCommand, "actions/looking.cpp"},
    {"GK", LookCommand, "actions/looking.cpp"},
    {"观察", LookCommand, "actions/looking.cpp"},
    {"下注", PlaceDiceBetCommand, "actions/chance.cpp"},
    {"开宝", RevealDiceCommand, "actions/chance.cpp"},
    {"保护", ProtectCommand, "actions/social_gifts.cpp"},
    {"购买", BuyCommand, "actions/shop.cpp", kBuyChecks},
    {"捡起", PickUpCommand, "actions/floor_equipment.cpp"},
    {"拾起", PickUpCommand, "actions/floor_equipment.cpp"},
    {"JQ", PickUpCommand, "actions/floor_equipment.cpp"},
    {"陷阱", TrapCommand, "chat/room_commands.cpp"},
    {"XJ", TrapCommand, "chat/room_commands.cpp"},
    {"GETIP", ShowAddressCommand, "actions/officers.cpp"},
    {"看IP", ShowAddressCommand, "actions/officers.cpp"},
    {"封IP", BanAddressCommand, "actions/officers.cpp"},
    {"列IP", ListBannedCommand, "actions/officers.cpp"},
    {"IPLIST", ListBannedCommand, "actions/officers.cpp"},
    {"解IP", LiftBanCommand, "actions/officers.cpp"},
    {"点歌", DedicateCommand, "chat/room_commands.cpp", kDedicateChecks},
    {"送礼", DedicateCommand, "chat/room_commands.cpp", kDedicateChecks},
    {"换名", RenameCommand, "chat/room_commands.cpp"},
    {"私聊", WatchPrivateCommand, "actions/officers.cpp"},
    {"隐身", HideCommand, "chat/room_commands.cpp", kHideChecks},
    {"现身", ShowCommand, "chat/room_commands.cpp"},
    {"设置", DuelModeCommand, "actions/officers.cpp"},
    {"通告", NoticeCommand, "actions/officers.cpp"},
    {"炸弹", BombCommand, "actions/officers.cpp"},
    {"S", StatusTextCommand, "chat/room_commands.cpp", kStatusTextChecks},
};

}  // namespace

// The span takes its length from the array, so a new row needs no count adjusted. The array is
// private to this file but lives as long as the program, which keeps the view valid. The extern
// declaration in catalog.h gives this const object external linkage; without that header it would
// be invisible to other files.
const std::span<const CommandRow> kCommandTable(kCommands);

}  // namespace jade
