// Law and death: the prisoners (LaoFan.xsl) with ransom (ShuChu.xsl) and, for the
// administrators' sect, beheading and release (ZhanShou.xsl, ShiFang.xsl); buying off
// killing aura (ReKill.xsl); the recently dead (MinAnLu.xsl). Revival and the services on a
// character's record are afterlife.h's.
#pragma once

#include "game/page_dispatch.h"

namespace jade {

PageAnswer PrisonersPage(PageCall& call);      // LaoFan.xsl
PageAnswer RansomPage(PageCall& call);         // ShuChu.xsl
PageAnswer BeheadPage(PageCall& call);         // ZhanShou.xsl
PageAnswer ReleasePage(PageCall& call);        // ShiFang.xsl
PageAnswer RepentPage(PageCall& call);         // ReKill.xsl
PageAnswer RecentDeadPage(PageCall& call);     // MinAnLu.xsl

}  // namespace jade
