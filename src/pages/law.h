// Law, death and revival: the prisoners (LaoFan.xsl) with ransom (ShuChu.xsl) and, for the
// administrators' sect, beheading and release (ZhanShou.xsl, ShiFang.xsl); buying off
// killing aura (ReKill.xsl); the recently dead (MinAnLu.xsl) and revival (ReLife.xsl);
// heirs and inheritance (JiCheng.xsl); and the paid services on a character's record and
// time: erasing a mark (Fake.xsl), information on another (Witting.xsl), rest (Serai.xsl).
#pragma once

#include "game/page_dispatch.h"

namespace jade {

PageAnswer PrisonersPage(PageCall& call);      // LaoFan.xsl
PageAnswer RansomPage(PageCall& call);         // ShuChu.xsl
PageAnswer BeheadPage(PageCall& call);         // ZhanShou.xsl
PageAnswer ReleasePage(PageCall& call);        // ShiFang.xsl
PageAnswer RepentPage(PageCall& call);         // ReKill.xsl
PageAnswer RecentDeadPage(PageCall& call);     // MinAnLu.xsl

PageAnswer RevivePage(PageCall& call);         // ReLife.xsl
PageAnswer InheritPage(PageCall& call);        // JiCheng.xsl
PageAnswer EraseMarkPage(PageCall& call);      // Fake.xsl
PageAnswer InformationPage(PageCall& call);    // Witting.xsl
PageAnswer RestPage(PageCall& call);           // Serai.xsl

}  // namespace jade
