// An account's self-service pages: changing the password or its protection, getting a lost
// password or ID back, suicide and starting over, and the paid changes of name, age, sex
// and face.
#pragma once

#include "game/page_dispatch.h"

namespace jade {

PageAnswer ChangePwdPage(PageCall& call);  // ChangePwd.xsl
PageAnswer GetPwdPage(PageCall& call);     // GetPWD.xsl
PageAnswer GetIdPage(PageCall& call);      // GetID.xsl
PageAnswer ProtectPage(PageCall& call);    // Protect.xsl
PageAnswer KillMePage(PageCall& call);     // KillMe.xsl
PageAnswer ResetPage(PageCall& call);      // ReSet.xsl
PageAnswer RenamePage(PageCall& call);     // ReName.xsl
PageAnswer AgePage(PageCall& call);        // Age.xsl
PageAnswer SexPage(PageCall& call);        // SEX.xsl
PageAnswer FacePage(PageCall& call);       // FACE.xsl

}  // namespace jade
