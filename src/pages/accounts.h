// Accounts and sessions: login (also as a guest), registration, and the account
// self-service pages (passwords, protection, lost ID, suicide, starting over, renaming,
// age, sex, face) and the allied net bars' login.
#pragma once

#include "http/page_dispatch.h"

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

// The name rules of registration and renaming; "" when the name is acceptable.
std::string NameRuleRefusal(std::string_view name);

}  // namespace jade
