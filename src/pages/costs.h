// What the player's own acts cost: the fixed penalties the pages charge, and Costs.xsl, which
// gives the web client those figures, the settings the other costs come from and the
// player's standing, so that it can name the price before it sends anything.
#pragma once

#include <cstdint>

#include "game/page_dispatch.h"

namespace jade {

// Breaking a tie (divorce, leaving the master or the sect, being expelled) costs this much
// reputation and adds as much 杀气.
inline constexpr int64_t kBreakingTiesPenalty = 50;
// Asking the charity fund for relief adds this much 杀气, granted or not.
inline constexpr int64_t kReliefKillingAura = 1;

// The session columns Costs.xsl reads with the check.
inline constexpr const char* kCostsColumns = "C2,C3,C5,C6,C8,C9,C10,C11,C20,N2,N3,N4,N5,N6,N8,N11,N13,N14,N15,N16,T";

// JSON: {"fees":{...},"me":{...}|null}. Numbers and booleans, and the face's digits: no text
// of the player's.
// The home page's next-step hint reads the same standing.
PageAnswer CostsPage(PageCall& call);

}  // namespace jade
