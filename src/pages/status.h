// Character status and server information: the status sheet (also shown in the rooms),
// Info.xsl and its parameter table, and the remedies for a character's standing
// (reputation, relief, divorce, leaving a stuck room). The rankings are the sweep's.
#pragma once

#include <string>
#include <vector>

#include "game/page_dispatch.h"
#include "game/session.h"

namespace jade {

// The session columns of the status sheet: the whole row, read as State.xsl reads it ahead.
inline constexpr const char* kStatusColumns = "*";

// The status sheet of the character of a session checked with kStatusColumns: an HTML
// fragment, or "你是否未登录？" when the check failed, or "调用显示状态程序时出错。" on a
// failure.
std::string RenderCharacterStatus(Game& game, const SessionCheck& session);

// The sheet's opening and its first rows (all: every row) for a full row of Y, without the
// closing "</table>".
void AppendStatusRows(Game& game, const ResultSet& y, size_t rows, std::string& sheet);

// The parameter table of Info.xsl; for_file: the copy the daily sweep writes to info.htm,
// with its own rows.
std::string ParameterPage(Game& game, bool for_file);

PageAnswer StatePage(PageCall& call);
void StateReads(const HttpRequest& request, std::vector<DbRead>& reads);  // read ahead: the row of the ID cookie
PageAnswer InfoPage(PageCall& call);
PageAnswer ReputePage(PageCall& call);
PageAnswer ReliefPage(PageCall& call);
PageAnswer DivorcePage(PageCall& call);
PageAnswer BootMePage(PageCall& call);

}  // namespace jade
