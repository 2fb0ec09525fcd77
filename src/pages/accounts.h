// Accounts and sessions: login (also as a guest), registration, and the account
// self-service pages (passwords, protection, lost ID, suicide, starting over, renaming,
// age, sex, face) and the allied net bars' login.
#pragma once

#include "db/database.h"
#include "game/page_dispatch.h"

namespace jade {

PageAnswer LoginPage(PageCall& call);
PageAnswer RegisterPage(PageCall& call);
PageAnswer ChangePwdPage(PageCall& call);
PageAnswer GetPwdPage(PageCall& call);
PageAnswer GetIdPage(PageCall& call);
PageAnswer ProtectPage(PageCall& call);
PageAnswer KillMePage(PageCall& call);
PageAnswer ResetPage(PageCall& call);
PageAnswer RenamePage(PageCall& call);
PageAnswer AgePage(PageCall& call);
PageAnswer SexPage(PageCall& call);
PageAnswer FacePage(PageCall& call);
PageAnswer NetBarPage(PageCall& call);

// The state checks of a login or a room entry, in their order, on a row with C7, C11 and
// D2; "" lets the character in. A room also holds back "败" and "哑" while D2 is ahead.
std::string LockedStateRefusal(const ResultSet& row, double now, bool any_state_held);

// The name rules of registration and renaming; "" when the name is acceptable.
std::string NameRuleRefusal(std::string_view name);

}  // namespace jade
