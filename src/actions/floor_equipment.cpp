// Picking up what lies on the room's floor and wearing carried equipment.
#include "actions/floor_equipment.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "actions/social_common.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "game/session.h"
#include "platform/ini_file.h"

namespace jade {

using namespace social;

namespace {

const char* const kPickUpFailure = "调用捡物品程序时出错。";
const char* const kEquipFailure = "调用使用装备程序时出错。";
const char* const kEquipmentKind = "装备";
const char* const kNothingFound = "%2在地上找来找去，也没有发现自己想要的物品。";
constexpr int64_t kPickUpCost = 30;        // idle seconds a pick-up costs
// One more than the cost, so a picker who just qualifies keeps 31 - 30 = 1 idle second.
constexpr int64_t kPickUpStrength = 31;    // idle seconds a picker needs
constexpr int64_t kGoodsListReserve = 3;   // room kept below WP_Max_Length for one more entry

// A resource on the floor and the column it is carried in.
struct FloorResource {
  // Compared with the typed kind and repeated in the outcome text.
  const char* word;
  const char* column;
  // A function rather than a member pointer, because the silver lies in Room itself and the other
  // counters in room.floor. It returns a reference so that the caller can empty the counter.
  int64_t& (*counter)(Room& room);
};

const FloorResource kFloorResources[] = {
    {"神豆", column::kBeans, [](Room& r) -> int64_t& { return r.floor.beans; }},
    {"银两", column::kSilver, [](Room& r) -> int64_t& { return r.GroundSilver; }},
    {"肉干", column::kDriedMeat, [](Room& r) -> int64_t& { return r.floor.meat; }},
    {"玄冰", column::kIce, [](Room& r) -> int64_t& { return r.floor.ice; }},
    {"矿石", column::kOre, [](Room& r) -> int64_t& { return r.floor.ore; }},
    {"药材", column::kHerbs, [](Room& r) -> int64_t& { return r.floor.herbs; }},
    {"木材", column::kWood, [](Room& r) -> int64_t& { return r.floor.wood; }},
};

// Matches the whole word. Null is no error: PickUpFromFloor then treats the request as one for
// goods.
const FloorResource* FloorResourceOf(const std::string& word) {
  auto found = std::find_if(std::begin(kFloorResources), std::end(kFloorResources),
                            [&](const FloorResource& r) { return word == r.word; });
  return found == std::end(kFloorResources) ? nullptr : &*found;
}

Outcome PickUpResource(Room& room, Game& game, const Visitor& v, const FloorResource& r) {
  Characters chars(game.Db());
  ResultSet row = chars.Read(v.ID, {r.column});
  if (row.Eof()) return Done("%2可能未正常登录。");
  int64_t& lying = r.counter(room);
  int64_t amount = std::max<int64_t>(lying, 0);  // a floor never owes anything
  if (!FitsColumn(row.Int64(r.column) + amount)) return Refused(kTooMuchText);
  chars.Credit(v.ID, r.column, amount);
  lying = 0;  // only once the picker has it
  return Done("%2捡到" + std::to_string(amount) + "个" + r.word);
}

Outcome PickUpGoods(Room& room, Game& game, const Visitor& v, const std::string& goods_id) {
  Characters chars(game.Db());
  ResultSet row = chars.Read(v.ID, {column::kGoods});
  if (row.Eof()) return Done("%2可能未正常登录。");
  std::string carried = row.Text(column::kGoods);
  if (static_cast<int64_t>(carried.size()) >= int64_t{game.settings.WP_Max_Length} - kGoodsListReserve) {
    return Done("%2身上所带物品太多，不能再拿了。");
  }
  std::string floor = room.floor.goods;
  std::optional<int> goods = ParseInt32(goods_id);
  std::string id = goods ? std::to_string(*goods) : "";
  std::string text = kNothingFound;
  if (goods && *goods != 0 && RemoveListItem(floor, id)) {
    chars.Set(v.ID, column::kGoods, AppendListItem(carried, id));
    text = "%2捡起一件物品(ID" + id + ")";
  }
  // Each pick-up also sweeps away one empty entry a goods-less body dropped.
  RemoveListItem(floor, kEmptyIdList);
  room.floor.goods = std::move(floor);
  return Done(text);
}

// The worn entries that are still carried.
std::string CarriedOnly(const std::string& worn, std::string_view carried) {
  // Starts from the empty-list value, so a wearer with nothing left gets that and not a blank
  // string.
  std::string kept = kEmptyIdList;
  for (const std::string& item : ListItems(worn)) {
    if (CountListItem(carried, item) > 0) kept = AppendListItem(kept, item);
  }
  return kept;
}

// The attack and defence of the worn list.
std::pair<int64_t, int64_t> SumEquipment(Game& game, const std::string& worn) {
  std::vector<std::string> items = ListItems(worn);
  // An IN clause with no values is not valid SQL, so an empty list is answered without a query.
  if (items.empty()) return {0, 0};
  std::vector<DbParam> ids;
  std::string in;
  for (const std::string& item : items) {
    // Adds one bound value per placeholder, so the two must grow together: three items give
    // "?,?,?". IDs without a row in W add nothing to the sums.
    ids.emplace_back(FormNumber(item));
    in += in.empty() ? "?" : ",?";
  }
  ResultSet rows = game.Db().Query("select N3,N4 from W where ID in (" + in + ")", ids);
  std::pair<int64_t, int64_t> sums{0, 0};
  for (; !rows.Eof(); rows.Next()) {
    sums.first += rows.Int64("N3");
    sums.second += rows.Int64("N4");
  }
  return sums;
}

Outcome Toggle(Room& room, Game& game, int slot, int goods) {
  const Visitor& v = room.Slot(slot);
  WornEquipment& worn_now = WornBy(room, slot);
  ResultSet row = Characters(game.Db()).Read(v.ID, {column::kGoods});
  if (row.Eof()) return Done("%1可能未正常登录。");
  std::string carried = row.Text(column::kGoods);
  std::string id = std::to_string(goods);
  const char* none = "你没有该装备。";
  if (goods == 0 || CountListItem(carried, id) == 0) return Done(none);
  ResultSet w = game.Db().Query("select C2,C5 from W where ID=? and C1=? LIMIT 1", {goods, kEquipmentKind});
  if (w.Eof()) return Done(none);
  std::string worn = worn_now.list;
  std::string text;
  if (RemoveListItem(worn, id)) {
    text = "收起了一件装备(" + ScriptText(w.Text("C2")) + ")。";
  } else {
    worn = AppendListItem(worn, id);
    text = ScriptText(w.Text("C5"));
  }
  worn = CarriedOnly(worn, carried);
  auto [attack, defence] = SumEquipment(game, worn);
  if (!FitsColumn(attack) || !FitsColumn(defence)) return Refused(kTooMuchText);
  worn_now = {worn, static_cast<int32_t>(attack), static_cast<int32_t>(defence)};
  return Done(text + "(使用装备:" + worn + ",攻击力:" + std::to_string(attack) + ",防御力:" + std::to_string(defence) + ")");
}

}  // namespace

Outcome PickUpFromFloor(Room& room, Game& game, int picker_slot, const std::string& kind,
                              const std::string& goods_id) {
  const Visitor& v = room.Slot(picker_slot);
  return Guarded(game, "捡起", v.ID, kPickUpFailure, [&] {
    const FloorResource* r = FloorResourceOf(kind);
    return r ? PickUpResource(room, game, v, *r) : PickUpGoods(room, game, v, goods_id);
  });
}

Outcome ToggleEquipment(Room& room, Game& game, int wearer_slot, int goods_id) {
  return Guarded(game, "装备", room.Slot(wearer_slot).ID, kEquipFailure,
                 [&] { return Toggle(room, game, wearer_slot, goods_id); });
}

WornEquipment& WornBy(Room& room, int slot) { return room.SlotState<WornEquipment>(slot); }

namespace {

// "list|attack|defence": what a move to a room of another process carries of it.
std::string WornToText(const WornEquipment& worn) {
  return worn.list + "|" + std::to_string(worn.attack) + "|" + std::to_string(worn.defence);
}

WornEquipment WornFromText(std::string_view text) {
  size_t first = text.find('|'), second = text.find('|', first + 1);
  if (second == std::string_view::npos) return {};
  return {std::string(text.substr(0, first)), std::atoi(std::string(text.substr(first + 1, second - first - 1)).c_str()),
          std::atoi(std::string(text.substr(second + 1)).c_str())};
}

const bool kWornCarried = CarriedInText<WornEquipment>("worn", WornToText, WornFromText);

}  // namespace

void KeepEquipmentCarried(Room& room, Game& game, int wearer_slot, std::string_view carried) {
  WornEquipment& worn = WornBy(room, wearer_slot);
  std::string kept = CarriedOnly(worn.list, carried);
  if (kept == worn.list) return;
  worn = {kept, 0, 0};
  Guarded(game, "装备", room.Slot(wearer_slot).ID, "", [&] {  // counts nothing until worn again
    auto [attack, defence] = SumEquipment(game, kept);
    if (FitsColumn(attack) && FitsColumn(defence)) {
      worn.attack = static_cast<int32_t>(attack);
      worn.defence = static_cast<int32_t>(defence);
    }
    return Outcome{};
  });
}

// ---------------------------------------------------------------------------------------
// The commands

namespace {

const RefusalRule kPickUpList[] = {
    {[](const CommandLine& l) { return l.Speaker().ID <= 0; }, "游客不能捡物品。"},  // nobody to carry it
    {[](const CommandLine& l) { return l.IdleSeconds() < kPickUpStrength; }, "体力不足，不能捡物品"},
    {NoB, "命令格式错，正确格式是：/捡起 类型 [物品ID]。"},
};

}  // namespace

constinit const RefusalRules kPickUpRules = kPickUpList;

Outcome PickUpCommand(const CommandLine& l) {
  Visitor& v = l.Speaker();
  v.EnterTime += kPickUpCost;
  Outcome out = PickUpFromFloor(l.room, l.game, l.slot, l.b, l.c);
  if (out.to == Audience::kSpeaker) return Refuse(l, "red", true, out.text);
  return {.text = out.text, .to = Audience::kRoom, .colour = "blue", .kind = "捡起", .target = v.Name};
}

Outcome EquipCommand(const CommandLine& l) {
  Outcome out = ToggleEquipment(l.room, l.game, l.slot, ParseInt32(l.b).value_or(0));
  return Announced(std::move(out), "blue", "装备", {l.Speaker().Name, ""}, Audience::kSpeaker);
}

}  // namespace jade
