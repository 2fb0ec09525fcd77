// Proposals that the other side accepts with 同意 (求婚, 入派, 拜师, and a martial art offered
// with 传授 武功). A proposal is the proposer's Engagement (social_common.h), the partner named
// by ID; an art offer is the student's ArtOffer, kept apart so that an offer never cancels a
// request, a challenge or a fight. An outcome is announced only once its statements have run.
#pragma once

#include <cstdint>
#include <string>

#include "chat/commands.h"

namespace jade {

class Game;
class Room;

// A martial art a visitor has been offered (a slot's state), and by whom.
struct ArtOffer {
  int32_t art = 0;
  int32_t from = 0;  // the teacher's ID
};
ArtOffer& OfferTo(Room& room, int slot);

// The proposals' words and the art offer accepted by 同意.
Outcome AcceptProposal(Room& room, Game& game, int acceptor_slot, int proposer_slot, const std::string& kind);

// The rules the command rows check first.
extern const RefusalRules kMarriageRules, kJoinSectRules, kDiscipleRules, kAcceptRules, kTeachRules;

Outcome ProposeCommand(const CommandLine& line);  // 求婚, 入派, 拜师
Outcome AcceptCommand(const CommandLine& line);   // 同意
Outcome TeachCommand(const CommandLine& line);    // 传授: an art offered here, the rest by TeachResource

}  // namespace jade
