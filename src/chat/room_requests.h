// What a room's port answers: the push stream (Connect.xsl), the room's Info.xsl, entering
// (LoginChat.xsl and the room's login form), lines and commands (Say.xsl) and static files.
#pragma once

#include <optional>

#include "chat/room.h"

namespace jade {

void HandleRoomRequest(Room& room, Game& game, Connection& connection, const HttpRequest& request);

// Entering: each answers through reply (the form entry after its password is checked).
// By link (password null) the token must be the character's session; by the room's form the
// password stands for it (token unused).
// leave_first (by link, Out=1): a character still in a room leaves it first.
void EnterRoom(Room& room, Game& game, int id, const std::string* password, const std::string& token,
               const std::string& style, const std::string& address, const PageReply& reply,
               bool leave_first = false);
// A guest: the name must be one the guest login gave or one nobody has; few per address.
PageAnswer EnterAsGuest(Room& room, Game& game, const std::string& name, const std::string& style,
                        const std::string& address);

// The slot of a room request: the cID cookie within the slots whose Token is the Rnd
// cookie; none otherwise (a failed session check of the request's address).
std::optional<int> RequestSlot(Room& room, Game& game, const HttpRequest& request);

}  // namespace jade
