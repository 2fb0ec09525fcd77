// Revival, inheritance and the paid services on a character's record and time: revival
// (ReLife.xsl), heirs and inheritance (JiCheng.xsl), erasing a mark (Fake.xsl),
// information on another character (Witting.xsl) and rest (Serai.xsl).
#pragma once

#include "game/page_dispatch.h"

namespace jade {

PageAnswer RevivePage(PageCall& call);       // ReLife.xsl
PageAnswer InheritPage(PageCall& call);      // JiCheng.xsl
PageAnswer EraseMarkPage(PageCall& call);    // Fake.xsl
PageAnswer InformationPage(PageCall& call);  // Witting.xsl
PageAnswer RestPage(PageCall& call);         // Serai.xsl

}  // namespace jade
