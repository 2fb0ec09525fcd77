// The room officers' commands: warning, kicking out, detaining and arresting (through
// DetainVisitor), bombing a visitor out, looking up, banning and lifting peer addresses,
// watching private talk, the room's duel mode and the notice. Rights follow the ladder
// of the one rank function (PowerAdmin > Admin > Admin2, by sect), and no member of a sect
// removes its leader.
#pragma once

#include <string>

#include "chat/commands.h"

namespace jade {

// The rules the command rows check first.
extern const RefusalRules kWarnRules, kKickRules, kArrestRules, kCriminalHoldRules, kBombRules, kLiftBanRules,
    kDuelModeRules, kNoticeRules, kShowAddressRules, kBanAddressRules, kConfineRules, kWatchPrivateRules;

Outcome WarnCommand(const CommandLine& line);          // 警告, WARN
Outcome KickCommand(const CommandLine& line);          // 踢出
Outcome ConfineCommand(const CommandLine& line);       // 拘留, 禁闭
Outcome ArrestCommand(const CommandLine& line);        // 逮捕
Outcome CriminalHoldCommand(const CommandLine& line);  // 刑拘
Outcome BombCommand(const CommandLine& line);          // 炸弹
Outcome ShowAddressCommand(const CommandLine& line);   // GETIP, 看IP
Outcome BanAddressCommand(const CommandLine& line);    // 封IP
Outcome ListBannedCommand(const CommandLine& line);    // 列IP, IPLIST
Outcome LiftBanCommand(const CommandLine& line);       // 解IP
Outcome WatchPrivateCommand(const CommandLine& line);  // 私聊
Outcome DuelModeCommand(const CommandLine& line);      // 设置
Outcome NoticeCommand(const CommandLine& line);        // 通告

// What the commands do once their rules and the ladder let them, shared with the operators'
// page of who is online (by: the name the line gives as its speaker, "%1").
// The visitor of slot is sent out of the room, which hears who did it and why.
void KickOut(Room& room, int slot, const std::string& by, const std::string& by_sect, const std::string& reason);
// The address goes on the banned list (refused at its next connection); false when it is full.
bool BanAddress(Game& game, const std::string& address, const std::string& by);
inline constexpr const char* kBanListFullText = "被封的IP地址已满，请先解开一些再封。";
// The notice: kept as the game's Message; the line for every room.
Outcome Notice(Game& game, const std::string& by, const std::string& text);

// A peer address with only its first `keep` parts shown ("1.2.3.*" for 3).
std::string MaskedAddress(const std::string& address, int keep);

}  // namespace jade
