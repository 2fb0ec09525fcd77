// The one place that names every module: the game port's page tables, the rooms' command
// words and the parts every room is made of. Each page and command row names the module
// file that holds its handler; the host hands these to the game and the rooms at start.
#pragma once

#include <span>

#include "chat/commands.h"
#include "game/page_dispatch.h"

namespace jade {

extern const PageTables kGamePages;
extern const std::span<const CommandRow> kCommandTable;
extern const RoomCatalog kRoomCatalog;

}  // namespace jade
