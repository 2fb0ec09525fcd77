// Who is online, room by room (Online.xsl), and what an operator does from there
// (OnlineAct.xsl): kick a visitor out, ban his address, announce to every room. The actions
// are the officers' own operations, said in the operators' name.
#pragma once

#include "admin/admin_pages.h"

namespace jade {

PageAnswer OnlinePage(AdminCall& call);
PageAnswer OnlineActionPage(AdminCall& call);
// A kick that an operator made on another process for a visitor of a room served here.
void SubscribeOperatorKicks(Game& game);

// The name the rooms hear for an operator's action ("%1").
inline constexpr const char* kOperatorSpeaker = "站长";

}  // namespace jade
