#include "actions/work.h"

#include <algorithm>
#include <array>
#include <climits>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "chat/room.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/guard.h"
#include "game/page_frame.h"
#include "game/singletons.h"
#include "pages/list_page.h"
#include "pages/page_util.h"

namespace jade {

GatherPools ReadGatherPools(Game& game) {
  GatherPools pools{};
  for (auto rows = game.Db().Query("select Kind,Amount from jade_gather_pool"); !rows.Eof(); rows.Next()) {
    int kind = rows.Int("Kind");
    if (kind >= 0 && kind < static_cast<int>(pools.size())) pools[static_cast<size_t>(kind)] = rows.Int("Amount");
  }
  return pools;
}

namespace {

// Adds to a pool, up to what its column holds; the owner's write, fenced by its lease. The
// amount added, or nothing when the lease has passed to another process.
std::optional<int64_t> FillPool(Game& game, int kind, int64_t amount) {
  DbTransaction tx(game.Db());
  if (!StillOwnsSingleton(game, kGatherLease)) return std::nullopt;
  int64_t held = ReadGatherPools(game)[static_cast<size_t>(kind)];
  // Gatherers elsewhere only take from it meanwhile: the sum still fits.
  int64_t added = std::min<int64_t>(amount, INT32_MAX - held);
  game.Db().Execute("insert into jade_gather_pool(Kind,Amount) values(?,?) on conflict (Kind) do update set "
                    "Amount=jade_gather_pool.Amount+excluded.Amount",
                    {kind, added});
  tx.Commit();
  return added;
}

}  // namespace

int64_t DiscoverResources(Game& game) {
  static const char* const kDiscoveries[] = {"南山森林里出现了神豆", "北面的冰山里发现了大量的玄冰",
                                             "西北面的山里发现了许多的矿石", "西面的深山里有许多药材可以采集",
                                             "南面的森林里有许多可以砍伐的木材"};
  if (OwnsSingleton(game, kGatherLease)) {
    int k = game.GetRandom().Below(5);
    int64_t amount = static_cast<int64_t>(game.PlayersOnline()) * 5;
    if (k == 3) amount += amount / 2;
    // With nobody in the rooms nothing is found, and nothing is said.
    bool filled = amount > 0 && RunGuarded(
        game, [] { return GuardSite{"发现资源", 0}; }, [] { return false; },
        [&] { return FillPool(game, k, amount).has_value(); });
    if (filled) {
      game.BroadcastToRooms(Outcome{
          .text = std::string(kDiscoveries[k]) + "(" + std::to_string(amount) + "个)", .colour = "blue", .kind = "系统"});
    }
  }
  int random_part = game.settings.Gather_Timer > 0 ? game.GetRandom().Below(game.settings.Gather_Timer) : 0;
  return (static_cast<int64_t>(random_part) + game.settings.BaseInterval) * 1000;
}

// ---------------------------------------------------------------------------------------
// Changing profession

namespace {

constexpr int kMasteredSkill = 99;
// The not-logged-in sentence of the work pages' message pages.
const char* const kNotLoggedInPage = "你未登录，系统拒绝访问该页<br>请关闭本窗口重新登录。";

}  // namespace

PageAnswer ChangeWorkPage(PageCall& call) {
  Game& c = call.game;
  int price = c.settings.ChangeWork;
  if (price < 1) return Refuse(c, "更换职业功能暂时关闭！");
  const SessionCheck& session = call.session;
  if (!session.Valid()) return session.Refusal(c.settings);
  const ResultSet& y = session.row;
  if (!MayUseMemberServices(c.settings, y)) return Refuse(c, "你不是会员，能不更换职业。");
  if (y.Int64(column::kSilver) < price) return Refuse(c, "你的银两不够。");
  std::string current = y.Text(column::kProfession);
  std::string former = y.Text(column::kFormerProfessions);
  if (y.Int(column::kSkill) > kMasteredSkill - 1 && former.find(current) == std::string::npos) former += current;
  std::string work = FormText(call, "Work");
  if (std::string too_long = TooLongText({{"职业", work, kNameTextBytes}}); !too_long.empty()) return Refuse(c, too_long);
  // An empty profession is part of every text; it earns no mastery.
  int skill = !work.empty() && former.find(work) != std::string::npos ? kMasteredSkill : 0;
  bool paid = Characters(c.Db())
                  .Change(session.id)
                  .Set({{column::kProfession, work}, {column::kFormerProfessions, former}, {column::kSkill, skill}})
                  .Take(column::kSilver, price)
                  .Run() == 1;
  if (!paid) return Refuse(c, "你的银两不够。");
  return Message(c, "J", "成功", "你成功地更换职业为：" + work);
}

// ---------------------------------------------------------------------------------------
// Workshop list

namespace {

// The cells after the name: price, the six materials, the skill needed.
const char* const kWorkShopCells[] = {"N2", "N5", "N6", "N7", "N8", "N9", "N10", "N11"};

void AppendWorkShopRow(std::string& page, const Game& c, const ResultSet& w) {
  std::string id = w.Text("ID");
  page += TablePiece(c, TableLine::kBodyRow) + "<td>(" + id + ")";
  w.AppendText(page, "C2");
  for (const char* cell : kWorkShopCells) {
    page += "<td>";
    w.AppendText(page, cell);
  }
  page += "<td><a href=javascript:Make(" + id + ")>制作</a>";
}

}  // namespace

PageAnswer WorkShopPage(PageCall& call) {
  Game& c = call.game;
  std::string profession = FormText(call, "C");
  auto w = c.Db().Query("select ID,C2,N2,N5,N6,N7,N8,N9,N10,N11,N12 from W where C4=?", {profession});
  ListPage list = PageOfList(w.RowCount(), FormInt(call, "Page"), c.settings.PageSize);
  w.Skip(list.skip);
  std::string body = c.definitions.PageHeader + "<p>" + HtmlText(profession) + "作坊</p>" + TablePiece(c, TableLine::kTable) +
                     TablePiece(c, TableLine::kHeadingRow) + "<td>物品名<td>价格<td>药材<td>矿石<td>玄冰<td>肉干<td>神豆<td>木材<td>技术<td>操作";
  for (size_t shown = 0; shown < list.limit && !w.Eof(); ++shown, w.Next()) AppendWorkShopRow(body, c, w);
  body += "</table>\r\n";
  body += BuildPager("?C=" + UrlComponent(profession) + "&", list.page, list.last,
                     std::to_string(w.RowCount()) + "条记录");
  body +=
      "<script>function Make(ID){document.forms[0].ID.value=ID;scrollBy(0, 35200);document.forms[0].Num.focus();}"
      "</script><form method=POST action=Make.xsl>物品ID <input type=text name=ID size=2 value=0> 制作数量 "
      "<input type=text name=Num size=3 value=1> <input type=submit value='制作'></form>";
  return body + c.definitions.PageFooter;
}

// ---------------------------------------------------------------------------------------
// Making goods

namespace {

// A recipe's material (column of W, per piece) and the character's stock of it (column of Y).
struct RecipeMaterial {
  const char* recipe;
  const char* stock;
};
const RecipeMaterial kRecipeMaterials[] = {
    {"N5", column::kHerbs}, {"N6", column::kOre},   {"N7", column::kIce},
    {"N8", column::kDriedMeat}, {"N9", column::kBeans}, {"N10", column::kWood},
};
// The roll runs from 0 to 14, so 12, 13 and 14 are the lucky ones, 3 in 15.
constexpr int kMakeRoll = 15;
constexpr int kLuckyRoll = 11;  // a roll above this lets a worker of the trade learn

struct MakingRoll {
  bool made = false;
  int64_t pay = 0;
  bool learned = false;
};

MakingRoll RollMaking(Game& c, const ResultSet& goods, const ResultSet& y, int64_t full_pay) {
  int64_t base = y.Text(column::kProfession) == goods.Text("C4") ? int64_t{y.Int(column::kSkill)} + 1 : 0;
  int64_t roll = c.GetRandom().Below(kMakeRoll);
  int64_t score = base + roll + (y.Text(column::kMember) == "1" ? 1 : 0);
  int64_t needed = goods.Int("N11");
  MakingRoll out;
  out.made = score >= needed;
  out.pay = out.made ? full_pay : 0;
  out.learned = roll > kLuckyRoll && out.pay > 0 && base > 0 && base < needed;
  return out;
}

// False, with nothing written, when the character's columns cannot take it.
bool WriteMaking(Game& c, int id, const ResultSet& goods, int64_t num, const MakingRoll& out) {
  DbTransaction tx(c.Db());
  if (out.made) c.Db().Execute("update W set N1=N1+? where ID=?", {num, goods.Int("ID")});
  CharacterChange change = Characters(c.Db()).Change(id);
  change.Add(column::kSilver, out.pay).Add(column::kSkill, out.learned ? 1 : 0);
  for (const auto& m : kRecipeMaterials) change.Add(m.stock, -goods.Int64(m.recipe) * num);
  if (change.Run() != 1) return false;  // the stock stays as it was too
  tx.Commit();
  return true;
}

}  // namespace

PageAnswer MakePage(PageCall& call) {
  Game& c = call.game;
  auto say = [&c](bool ok, const std::string& text) { return Message(c, ok ? "J" : "L", "提示", text); };
  const SessionCheck& session = call.session;
  if (session.outcome == SessionCheck::Outcome::kNotLoggedIn) return say(false, kNotLoggedInPage);
  auto goods = c.Db().Query("select * from W where ID=? LIMIT 1", {FormInt(call, "ID")});
  if (goods.Eof()) return say(false, "无此ID号物品");
  int64_t num = std::max(FormInt(call, "Num", 1), 1);
  if (!(goods.Int64("N1") + num < c.settings.MaxYield)) return say(false, "商店中此物品已经供大于求。");
  if (!session.Valid()) return say(false, "你是否未登录？");
  const ResultSet& y = session.row;
  for (const auto& m : kRecipeMaterials) {
    if (y.Int64(m.stock) < goods.Int64(m.recipe) * num) return say(false, "所需原料不够。");
  }
  int64_t price = goods.Int64("N2") * num;
  int64_t full_pay = FitsColumn(price) ? price * c.settings.MakeMoney / 100 : -1;
  if (!FitsColumn(full_pay) || full_pay < 0 || !FitsColumn(y.Int64(column::kSilver) + full_pay) ||
      !FitsColumn(y.Int64(column::kSkill) + 1)) {
    return say(false, kTooMuchText);
  }
  MakingRoll out = RollMaking(c, goods, y, full_pay);
  if (!WriteMaking(c, session.id, goods, num, out)) return say(false, kTooMuchText);
  if (!out.made) return say(false, "制作物品失败，所用原料损坏。");
  std::string text = "你成功地制作了" + std::to_string(num) + "个" + goods.Text("C2") + "得到" + std::to_string(out.pay) + "两银子";
  if (out.learned) text += "，技术等级上升1级。";
  return say(true, text);
}

// ---------------------------------------------------------------------------------------
// Gathering

namespace {

struct Material {
  const char* name;
  const char* stock;  // column of Y
  // Has to agree with the order used by DiscoverResources.
  size_t pool;        // entry of GatherState::pools
  const char* worker;
};
// Wood must stay last, because MaterialNamed falls back to the last entry.
const std::array<Material, 5> kMaterials = {{
    {"神豆", column::kBeans, 0, "采豆工"},
    {"玄冰", column::kIce, 1, "采冰工"},
    {"矿石", column::kOre, 2, "采矿工"},
    {"药材", column::kHerbs, 3, "采药工"},
    {"木材", column::kWood, 4, "伐木工"},
}};

const Material& MaterialNamed(const std::string& name) {
  for (const Material& m : kMaterials) {
    if (name == m.name) return m;
  }
  return kMaterials.back();  // any other name is wood
}

constexpr int64_t kCheapestPiece = 10;     // seconds of action per piece at least
constexpr int64_t kMemberMostPieces = 50;
// This equals kPiecesToLearn, so a visitor who is no member has to gather the full ten to learn.
constexpr int64_t kGuestMostPieces = 10;
constexpr int64_t kPiecesToLearn = 10;
const char* const kNotLoggedInText = "你未登录，系统拒绝访问该页\\n请关闭本窗口重新登录。";
const char* const kNotInRoom = "你未进入聊天室。";

// Credits the character; false when a column would leave 32 bits (or the row is gone).
bool CreditGathering(Game& game, int id, const Material& m, int64_t pieces, int64_t experience, bool learned) {
  return Characters(game.Db())
             .Change(id)
             .Add(column::kExperience, experience)
             .Add(column::kSkill, learned ? 1 : 0)
             .Add(m.stock, pieces)
             .Run() == 1;
}

}  // namespace

std::string Gather(Game& game, Visitor& g, const std::string& material, int count) {
  int id = g.ID;
  auto failed = [] { return std::string("调用采集原料二程序时出错。"); };
  return RunGuarded(game, [id] { return GuardSite{"采集", id}; }, failed, [&]() -> std::string {
    if (id == 0) return kNotLoggedInText;  // a guest has no character to credit
    const Material& m = MaterialNamed(material);
    int64_t bonus = g.Profession == m.worker ? int64_t{g.Skill} + 1 : 0;
    int64_t r = game.GetRandom().Below(10);
    int64_t cost = std::max(kCheapestPiece, 100 - r - (g.IsMember ? bonus : bonus / 2));
    int64_t action = (game.GetClock().NowSeconds() - g.EnterTime) / cost;
    int64_t pool = ReadGatherPools(game)[m.pool];
    int64_t pieces = std::min({std::max<int64_t>(count, 1), action, pool});
    if (pieces < 1) return std::string("采集失败，行动力不足或已经没有") + m.name + "可采集了。";
    pieces = std::min(pieces, g.IsMember ? kMemberMostPieces : kGuestMostPieces);
    if (game.GetRandom().Below(100) + r + bonus <= 50) return std::string("采集") + m.name + "失败，可再试一次。";
    int64_t spent = pieces * cost;
    bool learned = r >= g.Skill / 10 && bonus > 0 && pieces >= kPiecesToLearn;
    DbTransaction tx(game.Db());  // what the pool gives, the character gets
    if (game.Db().Execute("update jade_gather_pool set Amount=Amount-? where Kind=? and Amount>=?",
                          {pieces, static_cast<int>(m.pool), pieces}) != 1) {
      return std::string("采集失败，行动力不足或已经没有") + m.name + "可采集了。";  // others took it meanwhile
    }
    if (!CreditGathering(game, id, m, pieces, spent / 60, learned)) return kTooMuchText;
    tx.Commit();
    // Memory changes only once the character is credited.
    g.EnterTime += spent;
    std::string text = "你共采集到" + std::to_string(pieces) + "个" + m.name;
    if (learned) {
      ++g.Skill;
      text += "，职业技能上升1级。";
    }
    return text;
  });
}

namespace {

// Gather.xsl's question to the character's room: the page's process copies what the room
// needs from the request, lines in this order, the material last (it is the form's).
struct GatherQuestion {
  int id = 0;
  int slot = -1;  // the cID cookie
  std::string address;
  int count = 1;
  std::string token;  // the Rnd cookie
  std::string material;

  std::string Text() const {
    // A token that would break the lines is no token: it fails, and counts, as one.
    std::string sent = token.find('\n') == std::string::npos ? token : "";
    return std::to_string(id) + "\n" + std::to_string(slot) + "\n" + address + "\n" + std::to_string(count) + "\n" +
           sent + "\n" + material;
  }
  static GatherQuestion From(const std::string& text) {
    std::array<std::string, 5> line;
    size_t at = 0;
    for (std::string& l : line) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) return {};
      l = text.substr(at, end - at);
      at = end + 1;
    }
    return {FormNumber(line[0]), FormNumber(line[1], -1), line[2], FormNumber(line[3], 1), line[4], text.substr(at)};
  }
};

const char* const kRoomSilent = "聊天室暂时没有回应，请稍后再试。";

}  // namespace

// The room visitor the question speaks for: the slot of cID, holding this character with this
// visit's token (a mismatch counts against the address, as a page's own check would).
std::string AnswerGather(Room& room, const std::string& argument) {
  Game& c = room.GetGame();
  GatherQuestion q = GatherQuestion::From(argument);
  if (q.id == 0 || q.slot < 0 || q.slot >= room.SlotCount()) return kNotInRoom;
  Visitor& v = room.Slot(q.slot);
  if (v.ID != q.id || !RequestHoldsSlotToken(c, v.Token, q.token, q.address)) return kNotInRoom;
  return Gather(c, v, q.material, q.count);
}

// The visitor's room may be another process's: the room answers, now or later.
PageAnswer GatherPage(PageCall& call) {
  Game& c = call.game;
  auto say = [&c](const std::string& text) { return Message(c, "J", "提示", text); };
  const SessionCheck& session = call.session;
  if (session.outcome == SessionCheck::Outcome::kNotLoggedIn) return say(kNotLoggedInPage);
  if (!session.Valid()) return say("你是否未登录？");
  if (!MayUseMemberServices(c.settings, session.row)) return say("你不是会员，不能通过这里采集原料");
  int room = session.row.Int(column::kRoomPort) - c.GamePort();
  if (!c.RoomAt(room)) return say(kNotInRoom);
  GatherQuestion q{session.id,         FormNumber(Cookie(call, "cID"), -1), call.request.peer_address,
                   FormInt(call, "Num", 1), Cookie(call, "Rnd"), FormText(call, "Class")};
  c.AskRoom(room, RoomQuestion::kGather, q.Text(),
            [&c, say, guard = call.Guard(), reply = call.Later()](std::optional<std::string> text) {
              reply(guard.Run(c, [&] { return say(text ? *text : kRoomSilent); }));
            });
  return {};
}

Outcome GatherCommand(const CommandLine& l) {
  std::string text = Gather(l.game, l.Speaker(), l.b, FormNumber(l.c, 1));
  return {.text = text, .colour = "blue", .kind = "采集", .speaker = l.Speaker().Name};
}

}  // namespace jade
