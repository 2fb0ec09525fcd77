// Character status, server information and rankings: the status sheet (also shown in the
// rooms), Info.xsl, the rankings with the daily sweep behind them, and the remedies for a
// character's standing (reputation, relief, divorce, leaving a stuck room).
#pragma once

#include <string>

#include "game/page_dispatch.h"
#include "pages/page_util.h"

namespace jade {

// The status sheet of a character: an HTML fragment, or "你是否未登录？" when the token
// does not match, or "调用显示状态程序时出错。" on a failure.
// address: where a cookie token came from (its failures count against it); "" for a token
// the server holds itself.
std::string RenderCharacterStatus(Game& game, const std::string& id, const std::string& token,
                                  const std::string& address = "");

// The sheet's opening and its first rows (all: every row) for a full row of Y, without the
// closing "</table>".
void AppendStatusRows(Game& game, const ResultSet& y, size_t rows, std::string& sheet);

PageAnswer StatePage(PageCall& call);
void StateReads(const HttpRequest& request, std::vector<DbRead>& reads);  // read ahead: the row of the ID cookie
PageAnswer InfoPage(PageCall& call);
PageAnswer CountPage(PageCall& call);
PageAnswer ReputePage(PageCall& call);
PageAnswer ReliefPage(PageCall& call);
PageAnswer DivorcePage(PageCall& call);
PageAnswer BootMePage(PageCall& call);

// The rankings and world statistics stored in table C, and the parameter page info.htm.
void BuildRankings(Game& game);
void WriteParameterPage(Game& game);

// The daily sweep: the punishments and caps, then BuildRankings and WriteParameterPage.
// The rules apply all or none. A failure is logged (as an error of the page at site) and
// leaves the time of the last sweep as it was.
void RunDailySweep(Game& game, const PageSite& site);

}  // namespace jade
