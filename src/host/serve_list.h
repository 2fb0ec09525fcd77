// What one process serves (--serve LIST): the game port, the operators' port and which
// rooms. Everything by default; a site on several processes splits it among them.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace jade {

struct ServeList {
  bool game = true;
  bool admin = true;
  bool all_rooms = true;
  std::set<int> rooms;  // when not all_rooms

  bool Everything() const { return game && admin && all_rooms; }
  bool ServesRoom(int k) const { return all_rooms || rooms.count(k) > 0; }

  // "game,admin,1,2": the words game and admin and room numbers, comma-separated; nullopt
  // with why in error when a word is none of these or the list names nothing.
  static std::optional<ServeList> Parse(std::string_view text, std::string* error);
};

}  // namespace jade
