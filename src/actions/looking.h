// Looking around a room (观看, 查看, CK, GK, 观察): the dice table and the race, another
// visitor, the room's switches, the running auction, or the beast, the floor and the world's
// stock of materials. Every answer goes to the looker alone; only observing a visitor costs
// idle time.
#pragma once

#include <string>

#include "chat/commands.h"

namespace jade {

// The view is chosen by the line's first argument; the observed visitor is the line's target.
Outcome LookCommand(const CommandLine& line);  // 观看, 查看, CK, GK, 观察

}  // namespace jade
