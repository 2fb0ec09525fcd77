#include "chat/chat_log.h"

#include <algorithm>

#include "game/game.h"

namespace jade {

std::string OneLine(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
  return text;
}

void LogChatError(Game& game, std::string_view what, std::string_view id, std::string_view error) {
  game.AddLogLine(" " + std::string(what) + " 出错（角色 " + std::string(id.empty() ? "0" : id) + "）：" +
                  OneLine(std::string(error)));
}

}  // namespace jade
