// The desktop dialect of operator-written SQL in the engines' own: Now() becomes the game
// clock's day number, a date literal #2026-12-14 22:10# the day number of that time, "select
// top N" becomes LIMIT N and each "?" a numbered placeholder;
// and the small tests of a statement's text that the database makes before running it.
#pragma once

#include <string>
#include <string_view>

namespace jade {

class Clock;

// Statement text as the engine will see it; used_now tells whether Now() was replaced by
// the time of day. placeholder: the prefix of the numbered names (":p", or "$" for libpq).
std::string TranslateDialect(std::string_view sql, const Clock& clock, bool has_params, bool* used_now,
                             std::string_view placeholder);

// True when the text begins with "select" (after blanks and opening brackets).
bool IsSelect(std::string_view sql);

// True when a statement separator outside quotes is followed by more SQL. Direct engines
// refuse such a text whole; ODBC drivers may run its parts one after the other.
bool SeveralStatements(std::string_view sql);

}  // namespace jade
