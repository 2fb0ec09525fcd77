// The challenge ritual that lets two visitors fight: 挑战 asks, 应战 answers, 声望 shames a
// challenged visitor who did not answer within 30 seconds, 停战 gives up a fight. A fight
// is an Engagement ("战斗", social_common.h); it ends when either fighter leaves.
#pragma once

#include <memory>

#include "chat/commands.h"

namespace jade {

class Game;
class Room;
class RoomPart;

// Reputation lost to a challenge (a tenth written, 2 in the room): by the challenged who did
// not answer (fled off) or by a fighter who gave up (fled on).
Outcome LoseFace(Room& room, Game& game, int loser_slot, bool fled);

// The rules the command rows check first.
extern const RefusalRules kChallengeRules, kAnswerChallengeRules, kShameRules, kTruceRules;

Outcome ChallengeCommand(const CommandLine& line);        // 挑战
Outcome AnswerChallengeCommand(const CommandLine& line);  // 应战
Outcome ShameCommand(const CommandLine& line);            // 声望, 名声, 威望
Outcome TruceCommand(const CommandLine& line);            // 停战

// The room part that ends a fight when one of the fighters leaves the room.
std::unique_ptr<RoomPart> MakeChallengeTies();

}  // namespace jade
