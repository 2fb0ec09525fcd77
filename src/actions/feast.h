// The server's one feast (酒席): a character holds it with 宴请 or on Treat.xsl, others attend
// with 赴宴 or on Feast.xsl for a fee that goes to the charity fund (C.N3). Each guest gets
// a share of the dish's inner force and life; when every place is taken the host gains one
// point of reputation per place. A feast ends when its places are gone or after 600 s.
//
// Only feast menus (goods of kind 酒席) are served. Both pages change the game, so their
// rows refuse requests from other sites. The statements run in one transaction with the
// change of the feast, before anything is announced. The feast has no timed work: it is over
// when its places are gone or its time is, whichever process looks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "chat/commands.h"
#include "game/page_dispatch.h"
#include "game/session.h"

namespace jade {

// The one feast of the whole server, open while places are left (held in the rooms or on
// Treat.xsl; the tavern's page shows it). It lives in its table (jade_feast), read afresh by
// each step; a step changes it only as it read it, in the transaction of its money.
struct FeastState {
  int host = 0;           // the host's ID
  std::string host_name;
  std::string dish;       // W.C2 of the dish
  std::string guests;     // names so far, each followed by "、"
  int32_t places = 0;     // places still free
  int32_t fee = 0;        // what each guest pays
  int64_t start_time = 0; // seconds since 1970
  int32_t seats = 0;             // places at the start: the host's reputation once all are taken
  int32_t force_per_guest = 0;   // the dish's inner force and life, shared among the places
  int32_t life_per_guest = 0;
};
// The feast as it stands (the last one, over or not; a DbError when it cannot be read).
FeastState CurrentFeast(Game& game);
// Opens the feast given unless one is running at its start time; false then.
bool OpenFeast(Game& game, const FeastState& feast);

inline constexpr int64_t kFeastSeconds = 600;
inline constexpr int32_t kDefaultFeastFee = 1000;
inline constexpr int32_t kPageFeastFee = 10000;
inline constexpr double kFeastLockDays = 0.005;  // a guest (or the host) waits this long before the next

bool FeastRunning(const FeastState& feast, int64_t now);

// How a name from the database is made safe where the text goes: ScriptText or HtmlText.
using NameEscape = std::string (*)(std::string_view);

// The host's and the guest's session columns.
inline constexpr const char* kHoldFeastColumns = "C3,N6";
inline constexpr const char* kAttendFeastColumns = "C3,N1,N2,N6,D2";

// For the character of a session checked with those columns (of the page's cookies or of a
// room visitor's slot).
Outcome HoldFeast(Game& game, const SessionCheck& session, int64_t fee, int dish, NameEscape escape);
Outcome AttendFeast(Game& game, const SessionCheck& session, NameEscape escape);

// The rules the command rows check first.
extern const RefusalRules kHoldFeastRules, kAttendFeastRules;

Outcome HoldFeastCommand(const CommandLine& line);    // 宴请
Outcome AttendFeastCommand(const CommandLine& line);  // 赴宴
PageAnswer TreatPage(PageCall& call);                     // Treat.xsl
PageAnswer FeastPage(PageCall& call);                     // Feast.xsl

}  // namespace jade
