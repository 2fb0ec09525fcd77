/*
 * Passes a room's failure on to the game, which writes the line.
 */
#include "chat/chat_log.h"

#include <algorithm>

#include "game/game.h"

namespace jade {

void LogChatError(Game& game, std::string_view what, std::string_view id, std::string_view error) {
  game.LogFailure(what, id, error);
}

}  // namespace jade
