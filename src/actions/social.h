// Social actions in the rooms: proposals that the other side accepts with 同意 (求婚, 入派,
// 拜师, and a martial art offered with 传授 武功), teaching experience, skill or inner force,
// gifts (赠送), titles within a sect (册封), handing out money (发钱, 分钱), chat protection
// (保护) and the challenge ritual (挑战, 应战, 声望, 停战) that lets two visitors fight.
//
// A proposal or a fight lives in PendingAction/PendingPartner, the partner named by ID; an
// art offer lives in ArtOffer/ArtOfferFrom. Money and goods move in one transaction, in
// 64 bits, and a result that would not fit a 32-bit column is refused; an outcome is
// announced only once its statements have run.
#pragma once

#include <memory>
#include <string>

#include "chat/commands.h"

namespace jade {

class Game;
class Room;
class RoomPart;

// The proposals' words and the art offer accepted by 同意.
Outcome AcceptProposal(Room& room, Game& game, int acceptor_slot, int proposer_slot, const std::string& kind);
// kind: "经验", "技能", anything else is inner force.
Outcome TeachResource(Room& room, Game& game, int teacher_slot, int student_slot, int amount,
                            const std::string& kind);
// kind: a resource word (amount at least 10) or anything else for goods (amount = goods ID).
Outcome GiveGift(Room& room, Game& game, int giver_slot, int receiver_slot, int amount, const std::string& kind);
Outcome AppointTitle(Room& room, Game& game, int leader_slot, int member_slot, const std::string& title);
// kind (c): 同门 or 本派门人, 弟子, 会员, anything else for everybody; amount within
// 100..10000. The line's row re-checks the session with C3,N8.
Outcome HandOutMoney(const CommandLine& line, int amount, const std::string& kind);
// The line's row re-checks the session with N6,T.
Outcome BuyProtection(const CommandLine& line);
// Reputation lost to a challenge (a tenth written, 2 in the room): by the challenged who did
// not answer (fled off) or by a fighter who gave up (fled on).
Outcome LoseFace(Room& room, Game& game, int loser_slot, bool fled);

// The rules the command rows check first.
extern const RefusalRules kChallengeRules, kMarriageRules, kJoinSectRules, kDiscipleRules, kProtectRules;

Outcome ProposeCommand(const CommandLine& line);  // 求婚, 入派, 拜师
Outcome AcceptCommand(const CommandLine& line);   // 同意
Outcome TeachCommand(const CommandLine& line);    // 传授
Outcome GiftCommand(const CommandLine& line);     // 赠送
Outcome AppointCommand(const CommandLine& line);  // 册封
Outcome HandOutCommand(const CommandLine& line);  // 发钱, 分钱
Outcome ProtectCommand(const CommandLine& line);  // 保护
Outcome ChallengeCommand(const CommandLine& line);        // 挑战
Outcome AnswerChallengeCommand(const CommandLine& line);  // 应战
Outcome ShameCommand(const CommandLine& line);            // 声望, 名声, 威望
Outcome TruceCommand(const CommandLine& line);            // 停战

// The room part that ends a fight when one of the fighters leaves the room.
std::unique_ptr<RoomPart> MakeSocialTies();

}  // namespace jade
