// The daily sweep and the rankings behind it: the punishments and caps of the rules, the
// rankings and world statistics stored in table C, the parameter page info.htm, and the
// page that shows them (Count.xsl), which runs the sweep when the last one is half a day old.
#pragma once

#include "game/page_dispatch.h"

namespace jade {

class Game;

PageAnswer CountPage(PageCall& call);

// The rankings and world statistics stored in table C, and the parameter page info.htm.
void BuildRankings(Game& game);
void WriteParameterPage(Game& game);

// The daily sweep: the punishments and caps, then BuildRankings and WriteParameterPage.
// The rules apply all or none. A failure is logged (as an error of the page at site) and
// leaves the time of the last sweep as it was.
void RunDailySweep(Game& game, const PageSite& site);

}  // namespace jade
