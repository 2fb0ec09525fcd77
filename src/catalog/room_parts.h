// What every room is made of beyond the chat layer: the command words and the parts of the
// rules, made for each room.
#pragma once

#include "chat/commands.h"

namespace jade {

extern const RoomCatalog kRoomCatalog;

}  // namespace jade
