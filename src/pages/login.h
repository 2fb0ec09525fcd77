// Logging in: the game's login form (also as a guest), the state checks a login shares with
// a room's entry, and the allied net bars' login.
#pragma once

#include <string>

#include "db/database.h"
#include "game/page_dispatch.h"

namespace jade {

PageAnswer LoginPage(PageCall& call);   // Login.xsl and the root
PageAnswer NetBarPage(PageCall& call);  // NetBar.xsl

// The state checks of a login or a room entry, in their order, on a row with C7, C11 and
// D2; "" lets the character in. A room also holds back "败" and "哑" while D2 is ahead.
std::string LockedStateRefusal(const ResultSet& row, double now, bool any_state_held);

}  // namespace jade
