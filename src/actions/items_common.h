// What the item actions share: the goods an actor carries, number changes that must fit
// their columns and day locks on the game's clock.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "chat/commands.h"

namespace jade {

class Database;
class Game;
class Room;
struct Visitor;

namespace items {

// A row of W the actor carries.
struct Goods {
  int id = 0;
  std::string name;  // W.C2
  int64_t n3 = 0, n4 = 0;
};

// The goods list (Y.C20) of a character; nullopt when the row is gone.
std::optional<std::string> CarriedList(Database& db, int character_id);
// The goods of that kind (W.C1) if the list carries them.
std::optional<Goods> CarriedGoods(Database& db, int goods_id, const char* kind, const std::string& list);

struct Change {
  const char* column;  // a number column of Y
  int64_t delta;
};
// Adds every delta to its column of a character in one statement, and sets the goods list
// when given one. False, with nothing written, when the row is gone or a result would not
// fit its 32-bit column.
bool ApplyChanges(Database& db, int character_id, std::initializer_list<Change> changes,
                  const std::string* goods = nullptr);
// Writes the goods list alone.
void WriteGoodsList(Database& db, int character_id, const std::string& list);

// The game clock's day number plus days: the end of a lock in Y.D2.
double DayLock(Game& game, double days);

}  // namespace items
}  // namespace jade
