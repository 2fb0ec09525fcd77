// Sects: the list of sects (MP.xsl), joining an open one (JoinMP.xsl), founding one with a
// founding card (CreateMP.xsl), the leader's settings (SetMP.xsl), seizing the leadership
// with a seizing card (GetMP.xsl), leaving or expelling (LiPai.xsl), the fellow members
// (TM.xsl) and the leader's wage (GongZi.xsl). Also what the masters' pages share with
// them: the announcement of a game event in every room and the wage rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "game/page_dispatch.h"

namespace jade {

class Game;
struct Settings;

PageAnswer SectListPage(PageCall& call);     // MP.xsl
PageAnswer JoinSectPage(PageCall& call);     // JoinMP.xsl
PageAnswer CreateSectPage(PageCall& call);   // CreateMP.xsl
PageAnswer SectSettingsPage(PageCall& call);  // SetMP.xsl
PageAnswer SeizeSectPage(PageCall& call);    // GetMP.xsl
PageAnswer LeaveSectPage(PageCall& call);    // LiPai.xsl
PageAnswer FellowMembersPage(PageCall& call);  // TM.xsl
PageAnswer LeaderWagePage(PageCall& call);   // GongZi.xsl

// A game event told to every room, in red from nobody: kind ("入派", "工资" …), the name
// that takes the place of "%2", and the text (its inserted values already ScriptText).
void AnnounceToRooms(Game& game, std::string_view kind, std::string_view second_name, std::string_view text);

// One round of a wage (a leader's or a master's): experience grown since the base pays
// SetGongZi tenths of the growth and the total becomes the base; otherwise nothing is paid
// and the base drops by ten fees, not below 0. None when a figure would not fit 32 bits.
struct WageRound {
  int64_t wage = 0;
  int64_t base = 0;
  bool grown = false;  // the experience grew: the wage is announced
};
std::optional<WageRound> WageSince(const Settings& settings, int64_t base, int64_t total);

// The whole day number of today, and whether a wage paid on last_day is still too recent.
int64_t WageToday(Game& game);
bool WageTooEarly(Game& game, int64_t last_day);
std::string WageWaitText(const Settings& settings);  // "6天的时间还没有过去，你急什么？"

}  // namespace jade
