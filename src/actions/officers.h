// The room officers' commands: warning, kicking out, detaining and arresting (through
// DetainVisitor), bombing a visitor out, looking up, banning and lifting peer addresses,
// watching private talk, the room's duel mode and the notice. Rights follow the ladder
// PowerAdmin > Admin > Admin2 officers (by sect), and no member of a sect removes its leader.
#pragma once

#include <string>

#include "chat/commands.h"

namespace jade {

std::string WarnCommand(const CommandLine& line);          // 警告, WARN
std::string KickCommand(const CommandLine& line);          // 踢出
std::string ConfineCommand(const CommandLine& line);       // 拘留, 禁闭
std::string ArrestCommand(const CommandLine& line);        // 逮捕
std::string CriminalHoldCommand(const CommandLine& line);  // 刑拘
std::string BombCommand(const CommandLine& line);          // 炸弹
std::string ShowAddressCommand(const CommandLine& line);   // GETIP, 看IP
std::string BanAddressCommand(const CommandLine& line);    // 封IP
std::string ListBannedCommand(const CommandLine& line);    // 列IP, IPLIST
std::string LiftBanCommand(const CommandLine& line);       // 解IP
std::string WatchPrivateCommand(const CommandLine& line);  // 私聊
std::string DuelModeCommand(const CommandLine& line);      // 设置
std::string NoticeCommand(const CommandLine& line);        // 通告

// A peer address with only its first `keep` parts shown ("1.2.3.*" for 3).
std::string MaskedAddress(const std::string& address, int keep);

}  // namespace jade
