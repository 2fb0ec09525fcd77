// What a room's port answers: the push stream (Connect.xsl), the room's Info.xsl, entering
// (LoginChat.xsl and the room's login form), lines and commands (Say.xsl) and static files.
#pragma once

#include "chat/room.h"

namespace jade {

void HandleRoomRequest(TfrmChat& room, TfrmMain& console, Connection& connection, const HttpRequest& request);

// Entering: each answers through reply (the form entry after its password is checked).
void EnterRoom(TfrmChat& room, TfrmMain& console, int id, const std::string* password, const std::string& token,
               const std::string& style, const std::string& address, const PageReply& reply);
PageAnswer EnterAsGuest(TfrmChat& room, TfrmMain& console, const std::string& name, const std::string& style);

// The slot of a room request: the cID cookie within the slots whose Token is the Rnd
// cookie; -1 otherwise.
int RequestSlot(TfrmChat& room, const HttpRequest& request);

}  // namespace jade
