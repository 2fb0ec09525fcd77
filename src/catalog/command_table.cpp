// The rooms' command words: each row names its handler, the module file that holds it and
// the checks the interpreter makes before the handler runs.
#include "catalog/command_table.h"

#include "actions/auction.h"
#include "actions/bank.h"
#include "actions/challenge.h"
#include "actions/chance.h"
#include "actions/combat.h"
#include "actions/duel.h"
#include "actions/feast.h"
#include "actions/floor_equipment.h"
#include "actions/hunting_fishing.h"
#include "actions/acupoints_poison.h"
#include "actions/prop_cards.h"
#include "actions/weapons.h"
#include "actions/looking.h"
#include "actions/officers.h"
#include "actions/shop.h"
#include "actions/theft.h"
#include "actions/social.h"
#include "actions/social_gifts.h"
#include "actions/work.h"
#include "chat/room_commands.h"
#include "pages/status.h"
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

const RefusalRule kEffectRules[] = {
    {NotMember, "该功能只有会员才可以使用！"},
    {NoC, "命令格式错误，正确格式是：/T 特效号 内容", "Red"},
    {TooWeak<30, HalfSendTitleLevel>, kTooWeak, "Red"},
};
const RefusalRule kTitleRules[] = {
    {NoB, "命令格式错误，正确格式是：/主题 内容", "Red"},
    {TooWeak<50, SendTitleLevel>, kTooWeak, "Red"},
};
int Fifty(const Settings&) { return 50; }

const RefusalRule kShoutRules[] = {
    {NoB, "命令格式错，正确格式是：/叫喊 内容。"},
    NamingTarget(NoTarget, "%2不在线，无法对他喊话。"),
    {TooWeak<30, Fifty>, "你已经没有力气了或修行不够。"},
};
const RefusalRule kDedicateRules[] = {
    {NotMember, kNotMember, "red", false},
    {NoB, "命令格式错，正确格式是：/点歌 歌名 或 /送礼 礼名。", "Red", false},
    NamingTarget(NoTarget, "%2不在线，无法使用。"),
    {Tired<30>, "你已经没有力气了。"},
};
const RefusalRule kHideRules[] = {
    {BelowRank<Rank::kPowerAdmin>, "你不是高级管理员，不能使用该功能。"},
    {[](const CommandLine& l) { return l.Speaker().Hidden; }, "你已经隐身过了。"},
};
const RefusalRule kBuyRules[] = {{NoB, "命令格式错，正确格式是：/购买 商品ID号。", "red", false}};
const RefusalRule kStatusTextRules[] = {{NotMember, kNotMember, "red", false}};
const RefusalRule kGiftRules[] = {{NoBOrNoC, "命令格式错，正确格式是：/赠送 物品名(类) 数量(ID)"}};
const RefusalRule kHandOutRules[] = {
    {NoBOrNoC, "命令格式错，正确格式是：/发钱 类型(同门、弟子、会员、所有人) 数量"}};
const RefusalRule kAuctionRules[] = {{NoBOrNoC, "命令格式错，正确格式是：/拍卖 物品ID 拍卖价"}};
const RefusalRule kBidRules[] = {{NoB, "命令格式错，正确格式是：/竞买 竞买价"}};
const RefusalRule kEatRules[] = {{NoBOrNoC, "命令格式错，正确格式是：/吃 类型 数量"}};
const RefusalRule kEquipRules[] = {{NoB, "命令格式错，正确格式是：/装备 物品ID", "red", false}};
const RefusalRule kGatherRules[] = {
    {NoBOrNoC, "命令格式错，正确格式是：/采集 类型(神豆,玄冰,矿石,药材,木材) 数量", "Red", false}};
const RefusalRule kAppointRules[] = {{NoB, "命令格式错，正确格式为：/册封 身份名。"}};

// Every command word in the order it is compared, with its handler, the module file that
// holds it, the rules the interpreter checks first and the columns of a session re-check.
const CommandRow kCommands[] = {
    {"SAVE", SaveCommand, "chat/room_commands.cpp"},
    {"保存", SaveCommand, "chat/room_commands.cpp"},
    {"EXIT", ExitCommand, "chat/room_commands.cpp"},
    {"退出", ExitCommand, "chat/room_commands.cpp"},
    {"act", ActCommand, "chat/room_commands.cpp"},
    {"T", EffectCommand, "chat/room_commands.cpp", kEffectRules},
    {"特效", EffectCommand, "chat/room_commands.cpp", kEffectRules},
    {"主题", TitleCommand, "chat/room_commands.cpp", kTitleRules},
    {"TITLE", TitleCommand, "chat/room_commands.cpp", kTitleRules},
    {"叫喊", ShoutCommand, "chat/room_commands.cpp", kShoutRules},
    {"回答", AnswerCommand, "chat/room_commands.cpp", kAnswerRules},
    {"答案", AnswerCommand, "chat/room_commands.cpp", kAnswerRules},
    {"出题", SetQuizCommand, "chat/room_commands.cpp", kSetQuizRules},
    {"偷钱", StealCommand, "actions/theft.cpp", kStealRules},
    {"攻击", AttackCommand, "actions/combat.cpp", kAttackRules},
    {"狩猎", HuntCommand, "actions/hunting_fishing.cpp", kHuntRules},
    {"打猎", HuntCommand, "actions/hunting_fishing.cpp", kHuntRules},
    {"存钱", DepositCommand, "actions/bank.cpp", {}, kBankColumns},
    {"取钱", WithdrawCommand, "actions/bank.cpp", {}, kBankColumns},
    {"状态", StatusSheetCommand, "chat/room_commands.cpp", {}, kStatusColumns},
    {"STATE", StatusSheetCommand, "chat/room_commands.cpp", {}, kStatusColumns},
    {"ZT", StatusSheetCommand, "chat/room_commands.cpp", {}, kStatusColumns},
    {"吃", EatCommand, "actions/hunting_fishing.cpp", kEatRules},
    {"EAT", EatCommand, "actions/hunting_fishing.cpp", kEatRules},
    {"用药", MedicineCommand, "actions/acupoints_poison.cpp", kMedicineRules},
    {"使用", MedicineCommand, "actions/acupoints_poison.cpp", kMedicineRules},
    {"道具", PropCardCommand, "actions/prop_cards.cpp", kPropCardRules},
    {"点穴", PressPointCommand, "actions/acupoints_poison.cpp", kPressPointRules, "C11,N4"},
    {"解穴", ReleasePointCommand, "actions/acupoints_poison.cpp", kReleasePointRules},
    {"捉贼", CatchThiefCommand, "actions/theft.cpp", kCatchRules},
    {"出招", MoveCommand, "actions/duel.cpp", kMoveRules},
    {"比武", DuelCommand, "actions/duel.cpp", kDuelRules, "N2,N4,T"},
    {"认输", ConcedeCommand, "actions/duel.cpp"},
    {"解毒", AntidoteCommand, "actions/acupoints_poison.cpp", kAntidoteRules},
    {"下毒", PoisonCommand, "actions/acupoints_poison.cpp", kPoisonRules},
    {"投毒", PoisonCommand, "actions/acupoints_poison.cpp", kPoisonRules},
    {"投掷", HiddenWeaponCommand, "actions/weapons.cpp", kHiddenWeaponRules},
    {"暗器", HiddenWeaponCommand, "actions/weapons.cpp", kHiddenWeaponRules},
    {"赠送", GiftCommand, "actions/social_gifts.cpp", kGiftRules},
    {"竞买", BidCommand, "actions/auction.cpp", kBidRules, "C20,N6"},
    {"叫价", BidCommand, "actions/auction.cpp", kBidRules, "C20,N6"},
    {"拍卖", AuctionCommand, "actions/auction.cpp", kAuctionRules, "C20"},
    {"装备", EquipCommand, "actions/floor_equipment.cpp", kEquipRules},
    {"ZB", EquipCommand, "actions/floor_equipment.cpp", kEquipRules},
    {"发钱", HandOutCommand, "actions/social_gifts.cpp", kHandOutRules, "C3,N8"},
    {"分钱", HandOutCommand, "actions/social_gifts.cpp", kHandOutRules, "C3,N8"},
    {"传授", TeachCommand, "actions/social.cpp", kTeachRules},
    {"钓鱼", CastLineCommand, "actions/hunting_fishing.cpp", kCastLineRules},
    {"收竿", PullLineCommand, "actions/hunting_fishing.cpp"},
    {"采集", GatherCommand, "actions/work.cpp", kGatherRules},
    {"CJ", GatherCommand, "actions/work.cpp", kGatherRules},
    {"警告", WarnCommand, "actions/officers.cpp", kWarnRules},
    {"WARN", WarnCommand, "actions/officers.cpp", kWarnRules},
    {"踢出", KickCommand, "actions/officers.cpp", kKickRules},
    {"拘留", ConfineCommand, "actions/officers.cpp", kConfineRules},
    {"禁闭", ConfineCommand, "actions/officers.cpp", kConfineRules},
    {"逮捕", ArrestCommand, "actions/officers.cpp", kArrestRules},
    {"刑拘", CriminalHoldCommand, "actions/officers.cpp", kCriminalHoldRules},
    {"入派", ProposeCommand, "actions/social.cpp", kJoinSectRules},
    {"拜师", ProposeCommand, "actions/social.cpp", kDiscipleRules},
    {"求婚", ProposeCommand, "actions/social.cpp", kMarriageRules},
    {"同意", AcceptCommand, "actions/social.cpp", kAcceptRules},
    {"挑战", ChallengeCommand, "actions/challenge.cpp", kChallengeRules},
    {"应战", AnswerChallengeCommand, "actions/challenge.cpp", kAnswerChallengeRules},
    {"声望", ShameCommand, "actions/challenge.cpp", kShameRules},
    {"名声", ShameCommand, "actions/challenge.cpp", kShameRules},
    {"威望", ShameCommand, "actions/challenge.cpp", kShameRules},
    {"停战", TruceCommand, "actions/challenge.cpp", kTruceRules},
    {"册封", AppointCommand, "actions/social_gifts.cpp", kAppointRules},
    {"火器", FirearmCommand, "actions/weapons.cpp", kFirearmRules},
    {"宴请", HoldFeastCommand, "actions/feast.cpp", kHoldFeastRules, kHoldFeastColumns},
    {"赴宴", AttendFeastCommand, "actions/feast.cpp", kAttendFeastRules, kAttendFeastColumns},
    {"赛马", BetOnHorseCommand, "actions/chance.cpp", kHorseRaceRules},
    {"坐庄", OpenDiceTableCommand, "actions/chance.cpp", kOpenDiceRules},
    {"观看", LookCommand, "actions/looking.cpp"},
    {"查看", LookCommand, "actions/looking.cpp"},
    {"CK", LookCommand, "actions/looking.cpp"},
    {"GK", LookCommand, "actions/looking.cpp"},
    {"观察", LookCommand, "actions/looking.cpp"},
    {"下注", PlaceDiceBetCommand, "actions/chance.cpp", kDiceBetRules},
    {"开宝", RevealDiceCommand, "actions/chance.cpp", kRevealDiceRules},
    {"保护", ProtectCommand, "actions/social_gifts.cpp", kProtectRules, "N6,T"},
    {"购买", BuyCommand, "actions/shop.cpp", kBuyRules, kBuyGoodsColumns},
    {"捡起", PickUpCommand, "actions/floor_equipment.cpp", kPickUpRules},
    {"拾起", PickUpCommand, "actions/floor_equipment.cpp", kPickUpRules},
    {"JQ", PickUpCommand, "actions/floor_equipment.cpp", kPickUpRules},
    {"陷阱", TrapCommand, "chat/room_commands.cpp", kTrapRules},
    {"XJ", TrapCommand, "chat/room_commands.cpp", kTrapRules},
    {"GETIP", ShowAddressCommand, "actions/officers.cpp", kShowAddressRules},
    {"看IP", ShowAddressCommand, "actions/officers.cpp", kShowAddressRules},
    {"封IP", BanAddressCommand, "actions/officers.cpp", kBanAddressRules},
    {"列IP", ListBannedCommand, "actions/officers.cpp"},
    {"IPLIST", ListBannedCommand, "actions/officers.cpp"},
    {"解IP", LiftBanCommand, "actions/officers.cpp", kLiftBanRules},
    {"点歌", DedicateCommand, "chat/room_commands.cpp", kDedicateRules},
    {"送礼", DedicateCommand, "chat/room_commands.cpp", kDedicateRules},
    {"换名", RenameCommand, "chat/room_commands.cpp", kRenameRules},
    {"私聊", WatchPrivateCommand, "actions/officers.cpp", kWatchPrivateRules},
    {"隐身", HideCommand, "chat/room_commands.cpp", kHideRules},
    {"现身", ShowCommand, "chat/room_commands.cpp", kShowRules},
    {"设置", DuelModeCommand, "actions/officers.cpp", kDuelModeRules},
    {"通告", NoticeCommand, "actions/officers.cpp", kNoticeRules},
    {"炸弹", BombCommand, "actions/officers.cpp", kBombRules},
    {"S", StatusTextCommand, "chat/room_commands.cpp", kStatusTextRules},
};

}  // namespace

// The span takes its length from the array, so a new row needs no count adjusted. The array is
// private to this file but lives as long as the program, which keeps the view valid. The extern
// declaration in catalog.h gives this const object external linkage; without that header it would
// be invisible to other files.
const std::span<const CommandRow> kCommandTable(kCommands);

}  // namespace jade
