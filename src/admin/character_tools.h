// The operators' tools for one player: finding his character by name (FindUser.xsl, a plain
// box, no SQL) and setting a new password for him (ResetPwd.xsl, from the form on his editor).
#pragma once

#include <string>

#include "admin/admin_pages.h"

namespace jade {

PageAnswer FindCharacterPage(AdminCall& call);
PageAnswer ResetCharacterPasswordPage(AdminCall& call);

// The form of a new password for character id, under his editor.
std::string ResetPasswordForm(const OperatorSession& session, int id);

}  // namespace jade
