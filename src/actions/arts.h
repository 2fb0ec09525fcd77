// Martial arts: the arts a character knows (WuGong.xsl), the school that teaches the
// common arts and the character's own (WuGuang.xsl, learning through XiuLian.xsl, which
// also studies a manual carried as goods), discarding one art (FeiQi.xsl) or all of them
// (FeiWuGong.xsl), creating an art (CreateWG.xsl) and improving one's own (GaiJin.xsl),
// and the public list of duel moves (BiWuZhaoShi.xsl).
#pragma once

#include "game/page_dispatch.h"

namespace jade {

PageAnswer MyArtsPage(PageCall& call);        // WuGong.xsl
PageAnswer SchoolPage(PageCall& call);        // WuGuang.xsl
PageAnswer LearnArtPage(PageCall& call);      // XiuLian.xsl
PageAnswer DiscardArtPage(PageCall& call);    // FeiQi.xsl
PageAnswer ImproveArtPage(PageCall& call);    // GaiJin.xsl
PageAnswer DiscardAllArtsPage(PageCall& call);  // FeiWuGong.xsl
PageAnswer CreateArtPage(PageCall& call);     // CreateWG.xsl
PageAnswer DuelMovesPage(PageCall& call);     // BiWuZhaoShi.xsl

}  // namespace jade
