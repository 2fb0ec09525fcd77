// Proposals that the other side accepts with 同意 (求婚, 入派, 拜师, and a martial art offered
// with 传授 武功). A proposal lives in PendingAction/PendingPartner, the partner named by ID;
// an art offer lives in ArtOffer/ArtOfferFrom. An outcome is announced only once its
// statements have run.
#pragma once

#include <string>

#include "chat/commands.h"

namespace jade {

class Game;
class Room;

// The proposals' words and the art offer accepted by 同意.
Outcome AcceptProposal(Room& room, Game& game, int acceptor_slot, int proposer_slot, const std::string& kind);

// The rules the command rows check first.
extern const RefusalRules kMarriageRules, kJoinSectRules, kDiscipleRules;

Outcome ProposeCommand(const CommandLine& line);  // 求婚, 入派, 拜师
Outcome AcceptCommand(const CommandLine& line);   // 同意
Outcome TeachCommand(const CommandLine& line);    // 传授: an art offered here, the rest by TeachResource

}  // namespace jade
