// What visitors give each other: experience, skill or inner force taught (传授), resources
// and goods given (赠送), sect titles (册封), money handed out to those online (发钱, 分钱),
// and chat protection bought (保护). Money and goods move in one transaction, in 64 bits,
// and a result that would not fit a 32-bit column is refused.
#pragma once

#include <string>

#include "chat/commands.h"

namespace jade {

class Game;
class Room;

// kind: "经验", "技能", anything else is inner force.
Outcome TeachResource(Room& room, Game& game, int teacher_slot, int student_slot, int amount, const std::string& kind);
// kind: a resource word (amount at least 10) or anything else for goods (amount = goods ID).
Outcome GiveGift(Room& room, Game& game, int giver_slot, int receiver_slot, int amount, const std::string& kind);
Outcome AppointTitle(Room& room, Game& game, int leader_slot, int member_slot, const std::string& title);
// kind (c): 同门 or 本派门人, 弟子, 会员, anything else for everybody; amount within
// 100..10000. The line's row re-checks the session with C3,N8.
Outcome HandOutMoney(const CommandLine& line, int amount, const std::string& kind);
// The line's row re-checks the session with N6,T.
Outcome BuyProtection(const CommandLine& line);

// The rules the command row checks first.
extern const RefusalRules kProtectRules;

Outcome GiftCommand(const CommandLine& line);     // 赠送
Outcome AppointCommand(const CommandLine& line);  // 册封
Outcome HandOutCommand(const CommandLine& line);  // 发钱, 分钱
Outcome ProtectCommand(const CommandLine& line);  // 保护

}  // namespace jade
