#include "actions/items_common.h"

#include <vector>

#include "chat/room.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"

namespace jade::items {

std::optional<std::string> CarriedList(Database& db, int character_id) {
  ResultSet y = db.Query("select C20 from Y where ID=? LIMIT 1", {character_id});
  if (y.Eof()) return std::nullopt;
  return y.Text("C20");
}

std::optional<Goods> CarriedGoods(Database& db, int goods_id, const char* kind, const std::string& list) {
  // The list decides whether the goods are carried, so an id that is not in it never reaches the
  // query. An id of another kind is also reported as not carried.
  if (CountListItem(list, std::to_string(goods_id)) == 0) return std::nullopt;
  ResultSet w = db.Query("select C2,N3,N4 from W where ID=? and C1=? LIMIT 1", {goods_id, kind});
  if (w.Eof()) return std::nullopt;
  return Goods{goods_id, w.Text("C2"), w.Int64("N3"), w.Int64("N4")};
}

// The deltas and the optional list are gathered in one CharacterChange and sent by a single Run,
// so goods cannot be spent without their effect. Callers must check the result before announcing
// anything.
bool ApplyChanges(Database& db, int character_id, std::initializer_list<Change> changes, const std::string* goods) {
  CharacterChange change = Characters(db).Change(character_id);
  for (const Change& c : changes) change.Add(c.column, c.delta);
  if (goods) change.Set(column::kGoods, *goods);
  return change.Run() == 1;
}

void WriteGoodsList(Database& db, int character_id, const std::string& list) {
  Characters(db).Set(character_id, column::kGoods, list);
}

double DayLock(Game& game, double days) { return game.GetClock().NowDayNumber() + days; }

}  // namespace jade::items
