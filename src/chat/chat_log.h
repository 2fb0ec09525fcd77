// Lines the rooms write to the console's log.
#pragma once

#include <string>
#include <string_view>

namespace jade {

class Game;

// A failure that the player only sees as the handler's own error text: what failed (a page
// or a command), the character (id "" counts as 0) and the error, on one line.
void LogChatError(Game& game, std::string_view what, std::string_view id, std::string_view error);

}  // namespace jade
