#include "actions/shop.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "actions/feast.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/guard.h"
#include "game/page_frame.h"
#include "game/session.h"
#include "pages/list_page.h"
#include "pages/page_util.h"
#include "platform/ini_file.h"

namespace jade {

namespace {

const char* const kBuyGoodsFailure = "调用购买商品程序时出错。";

// The not-logged-in sentence of Mai.xsl, "\n" being a backslash and an n.
const char* const kNotLoggedInText = "你未登录，系统拒绝访问该页\\n请关闭本窗口重新登录。";

// Amounts are reckoned in 64 bits; a result that a 32-bit column cannot hold is refused
// (as the page's failure), never wrapped.
int32_t Fits32(long long value) {
  // The callers here drop the returned number and use the call as a check, so it has to stand
  // before the first write. The exception ends in the page's Guarded or in the catch of BuyGoods.
  if (!FitsColumn(value)) throw std::range_error("amount outside 32 bits");
  return static_cast<int32_t>(value);
}

// A whole-number field that the page takes URL-decoded.
int DecodedInt(const PageCall& call, std::string_view name, int default_value) {
  return FormNumber(FormText(call, name), default_value);
}

// Builds one row from the current record without advancing it. The row is left open, as each
// caller appends its own cell with the links.
std::string BodyRow(const Game& game, const ResultSet& rows, const std::vector<const char*>& columns) {
  std::string row = TablePiece(game, TableLine::kBodyRow);
  for (const char* column : columns) row += Cell(rows.Text(column));
  return row;
}

ResultSet CarriedGoods(Game& game, const std::string& list) {
  return RowsOfIdList(game, "select ID,C1,C2,N2 from W", list);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Carried goods and the market

PageAnswer GoodsPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  std::string list = session.row.Text(column::kGoods);
  ResultSet goods = CarriedGoods(g, list);
  std::string page = g.definitions.PageHeader + "<p>[我的物品] 共" + std::to_string(goods.RowCount()) + "种</p>" +
                     ListOpening(g, "<td>ID<td>类型<td>物品名<td>价值(两)<td>操作</tr>");
  for (; !goods.Eof(); goods.Next()) {
    std::string id = goods.Text("ID");
    page += BodyRow(g, goods, {"ID", "C1", "C2", "N2"}) + "<td><a href=Dan.xsl?ID=" + id + ">当掉</a>";
    if (goods.Text("C1") == "秘籍") page += " | <a href=XiuLian.xsl?ID=" + id + "&Lx=M>修炼</a>";
  }
  page += "</table>所有物品ID列表：" + (list.size() > 2 ? list.substr(2) : std::string());
  return page + g.definitions.PageFooter;
}

namespace {

// The market's columns by kind; the last row serves every other kind (药品 …).
struct MarketLayout {
  // Each heading has one column more than cells, the 操作 column, which MarketPage fills with the
  // buying link. Cells follow the order of the heading, so the price N2 stands after N3 and N4.
  std::vector<std::string> kinds;
  const char* heading;
  std::vector<const char*> cells;
};

const MarketLayout kMarketLayouts[] = {
    {{"装备"}, "<td>ID<td>物品名<td>数量<td>增加攻击力<td>防御力<td>售价<td>简介<td>操作</tr>",
     {"ID", "C2", "N1", "N3", "N4", "N2", "C3"}},
    {{"火器"}, "<td>ID<td>物品名<td>数量<td>杀伤力<td>售价<td>简介<td>操作</tr>", {"ID", "C2", "N1", "N3", "N2", "C3"}},
    {{"毒药", "解药"}, "<td>ID<td>物品名<td>数量<td>增/减神志<td>售价(两)<td>简介<td>操作</tr>",
     {"ID", "C2", "N1", "N3", "N2", "C3"}},
    {{"道具"}, "<td>ID<td>物品名<td>数量<td>售价(两)<td>简介<td>操作</tr>", {"ID", "C2", "N1", "N2", "C3"}},
    {{}, "<td>ID<td>物品名<td>数量<td>补/减内力<td>补/减生命<td>售价(两)<td>简介<td>操作</tr>",
     {"ID", "C2", "N1", "N3", "N4", "N2", "C3"}},
};

// The last row has an empty kinds list and can never match in the loop; it is reached only by the
// final return. A new layout must therefore be added before it.
const MarketLayout& LayoutOf(const std::string& kind) {
  for (const auto& layout : kMarketLayouts) {
    if (std::find(layout.kinds.begin(), layout.kinds.end(), kind) != layout.kinds.end()) return layout;
  }
  return kMarketLayouts[std::size(kMarketLayouts) - 1];
}

}  // namespace

PageAnswer MarketPage(PageCall& call) {
  Game& g = call.game;
  // Browsers send the kind percent-encoded, as the pager's links carry it.
  std::string kind = DecodeFormText(GetFormValue(call.request.params, "L"));
  if (kind.empty()) kind = "药品";
  auto goods = g.Db().Query("select * from W where C1=? order by ID", {kind});
  std::string count = std::to_string(goods.RowCount());
  ListPage shown = PageOfList(goods.RowCount(), FormInt(call, "Page"), g.settings.PageSize);
  const MarketLayout& layout = LayoutOf(kind);
  std::string page = "<p>[集市·" + HtmlText(kind) + "] 共有商品" + count + "种</p>\r\n" + ListOpening(g, layout.heading);
  goods.Skip(shown.skip);
  for (size_t n = 0; n < shown.limit && !goods.Eof(); ++n, goods.Next()) {
    page += BodyRow(g, goods, layout.cells) + "<td><a href=Mai.xsl?ID=" + goods.Text("ID") + ">购买</a>";
  }
  return page + "</table>\r\n" + BuildPager("?L=" + UrlComponent(kind) + "&", shown.page, shown.last, count + "条记录");
}

std::string BuyGoods(Game& g, const SessionCheck& session, int goods) {
  if (!session.Valid()) return "你是否未登录？";
  auto failed = [] { return std::string(kBuyGoodsFailure); };
  return RunGuarded(g, [&] { return GuardSite{"购买商品", session.id}; }, failed, [&]() -> std::string {
    int character = session.id;
    const ResultSet& y = session.row;
    std::string list = y.Text("C20");
    if (static_cast<long long>(list.size()) >= static_cast<long long>(g.settings.WP_Max_Length) - 3) {
      return "你身上所携物品太多，不能再购买了。";
    }
    auto w = g.Db().Query("select C2,N1,N2 from W where ID=? LIMIT 1", {goods});
    if (w.Eof()) return "集市中无此物品。";
    if (w.Int64("N1") <= 0) return "集市中此物品暂时缺货。";
    long long price = w.Int64("N2"), silver = y.Int64("N6");
    if (silver < price) return "你的银两不够购买该物品。";
    Fits32(silver - price);
    DbTransaction tx(g.Db());  // the stock gives one piece, the character pays for it
    g.Db().Execute("update W set N1=N1-1 where ID=?", {goods});
    CharacterChange pay = Characters(g.Db()).Change(character);
    if (pay.Set(column::kGoods, list + "," + std::to_string(goods)).Take(column::kSilver, price).Run() != 1) {
      return "你的银两不够购买该物品。";
    }
    tx.Commit();
    return "购买物品" + w.Text("C2") + "成功。";
  });
}

PageAnswer BuyGoodsPage(PageCall& call) {
  bool logged_in = call.session.outcome != SessionCheck::Outcome::kNotLoggedIn;
  std::string text = logged_in ? BuyGoods(call.game, call.session, DecodedInt(call, "ID", 0)) : kNotLoggedInText;
  return Message(call.game, "J", "提示", text);
}

Outcome BuyCommand(const CommandLine& l) {
  Visitor& v = l.Speaker();
  // The session (the row's kBuyGoodsColumns) is read in the operation's guard.
  Outcome bought = Guarded(l.game, "购买商品", v.ID, kBuyGoodsFailure,
                           [&] { return Done(BuyGoods(l.game, l.Session(), FormNumber(l.b))); });
  return {.text = ScriptText(bought.text), .kind = "购买", .speaker = v.Name};
}

// ---------------------------------------------------------------------------------------
// Pawn shop, tavern and clinic

namespace {

// Full price while the shop holds 10 or fewer, else half (toward zero).
long long PawnValue(long long stock, long long price) { return stock <= 10 ? price : price / 2; }

}  // namespace

PageAnswer PawnPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  auto goods = ParseInt32(GetFormValue(call.request.params, "ID"));
  if (!goods) throw std::invalid_argument("the goods id is not a whole number");
  std::string list = session.row.Text(column::kGoods);
  if (!RemoveListItem(list, std::to_string(*goods))) return Refuse(g, "你没有这个物品");
  auto w = g.Db().Query("select N1,N2 from W where ID=? LIMIT 1", {*goods});
  if (w.Eof()) return PageAnswer{};  // goods that no longer exist: nothing written, an empty answer
  long long value = PawnValue(w.Int64("N1"), w.Int64("N2"));
  Fits32(session.row.Int64(column::kSilver) + value);
  Fits32(w.Int64("N1") + 1);
  DbTransaction tx(g.Db());  // the piece goes back to the stock, the character is paid
  g.Db().Execute("update W set N1=N1+1 where ID=?", {*goods});
  if (Characters(g.Db()).Change(session.id).Set(column::kGoods, list).Add(column::kSilver, value).Run() != 1) {
    return Message(g, "L", "提示", kTooMuchText);
  }
  tx.Commit();
  return Message(g, "L", "提示", "你成功地当掉了一个物品，得到" + std::to_string(value) + "两。");
}

PageAnswer TavernPage(PageCall& call) {
  Game& g = call.game;
  auto dishes = g.Db().Query("select ID,C2,C3,N1,N2,N3,N4,N12 from W where C1=? order by ID", {"酒席"});
  std::string page = "<p>本酒楼可办酒席有" + std::to_string(dishes.RowCount()) + "种</p>\r\n" +
                     ListOpening(g, "<td>ID<td>酒席名<td>数量<td>可宴请人数<br>(增加声望)<td>共增加内力<td>"
                                    "共增加生命<td>价格<td>操作</tr>");
  for (; !dishes.Eof(); dishes.Next()) {
    page += BodyRow(g, dishes, {"ID", "C2", "N1", "N12", "N3", "N4", "N2"}) + "<td><a href=Treat.xsl?ID=" +
            dishes.Text("ID") + ">宴请</a>";
  }
  FeastState f = CurrentFeast(g);
  page += TablePiece(g, TableLine::kBodyRow);
  if (f.places > 0 && g.GetClock().NowSeconds() - f.start_time < 601) {
    page += "<td colspan=7>" + HtmlText(f.host_name) + "正在办酒席（" + HtmlText(f.dish) + "，还缺席" +
            std::to_string(f.places) + "人），参加礼金" + std::to_string(f.fee) + "两<td><a href=Feast.xsl>赴宴</a>";
  } else {
    page += "<td colspan=8>目前无人办酒席";
  }
  return page + "</table>\r\n";
}

namespace {

// What the clinic restores, by Lx.
struct Restoration {
  // limit points to a member of Settings, so each row names its own ceiling. column must be among
  // those that ClinicPage selects for the patient.
  int kind;
  const char* column;
  int Settings::*limit;
  const char* done;
  const char* not_needed;
};

const Restoration kRestorations[] = {
    {1, column::kInnerForce, &Settings::MaxNL, "增加内力到", "现在不需要补内力。"},
    {2, column::kLife, &Settings::MaxSM, "增加生命到", "现在不需要补生命。"},
};

// An unknown kind gives nullptr, which ClinicPage turns into an empty answer.
const Restoration* RestorationOf(int kind) {
  for (const auto& r : kRestorations) {
    if (r.kind == kind) return &r;
  }
  return nullptr;
}

}  // namespace

PageAnswer ClinicPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  long long num = std::max(FormInt(call, "Num", 1000), 1000);
  // The fee is taken first and stands whatever follows.
  if (!Characters(g.Db()).Debit(session.id, column::kSilver, num)) return Refuse(g, "你的银两不够。");
  std::string name = FormText(call, "Name");  // neutralised: no quote or "<" reaches the page
  auto target = g.Db().Query("select ID,N1,N2 from Y where C3=? LIMIT 1", {name});
  if (target.Eof()) return Refuse(g, "查无 " + name + " 此人");
  const Restoration* r = RestorationOf(FormInt(call, "Lx", 1));
  if (!r) return PageAnswer{};
  long long now = target.Int64(r->column), limit = g.settings.*(r->limit);
  if (now >= limit) return Refuse(g, name + r->not_needed);
  long long value = std::min(now + num / 10, limit);
  Characters(g.Db()).Set(target.Int("ID"), r->column, value);
  return Message(g, "J", "提示", "你成功地给" + name + r->done + std::to_string(value));
}

// ---------------------------------------------------------------------------------------
// Raw materials

namespace {

// Ties a material's column in the character's row to its column in the shop's single row, so that
// one trade routine serves all six.
struct Material {
  const char* name;
  const char* carried;  // column of Y
  const char* stock;    // column of C
  int price_line;       // line of sell.txt
};

// By class 1..6; any other class is wood.
const Material kMaterials[] = {
    {"神豆", column::kBeans, "N6", 1}, {"肉干", column::kDriedMeat, "N8", 2}, {"玄冰", column::kIce, "N7", 3},
    {"矿石", column::kOre, "N5", 4},   {"药材", column::kHerbs, "N4", 5},     {"木材", column::kWood, "N9", 6},
};
// The stock list's order: the shop's columns N4 to N9.
const int kStockOrder[] = {5, 4, 1, 3, 2, 6};

// Classes count from 1 and the table from 0: class 3 reads entry 2, 玄冰. Class 0 or 9 is taken as
// 6, 木材.
const Material& MaterialOfClass(int material_class) {
  return kMaterials[(material_class >= 1 && material_class <= 6 ? material_class : 6) - 1];
}

// price_line is used as the index without subtracting 1, so the prices must reach index 6.
long long PriceOf(const Game& g, const Material& m) {
  return g.definitions.MaterialPrices[static_cast<size_t>(m.price_line)];
}

ResultSet ShopStock(Game& g) {
  auto stock = g.Db().Query("select N4,N5,N6,N7,N8,N9 from C LIMIT 1");
  // An empty table ends in the page's failure text, rather than in a shop that seems to hold
  // nothing.
  if (stock.Eof()) throw std::runtime_error("table C has no row");
  return stock;
}

// The class and the amount of a trade: Num kept within 1 to 1000.
struct Trade {
  const Material& material;
  long long num;
  long long total;
};

Trade TradeOf(const PageCall& call) {
  const Material& m = MaterialOfClass(DecodedInt(call, "Class", 1));
  // A Num of -5 becomes 1 and one of 5000 becomes 1000. The total is a 64-bit product, so Fits32
  // can judge it before it reaches a column.
  long long num = std::clamp(DecodedInt(call, "Num", 1), 1, 1000);
  return {m, num, PriceOf(call.game, m) * num};
}

// The character's material and silver and the shop's stock move together; false, with
// nothing written, when the character's columns refuse it.
bool WriteTrade(Game& g, int id, const Trade& t, bool buying) {
  const Material& m = t.material;
  DbTransaction tx(g.Db());
  CharacterChange change = Characters(g.Db()).Change(id);
  if (buying) {
    change.Add(m.carried, t.num).Take(column::kSilver, t.total);
  } else {
    change.Take(m.carried, t.num).Add(column::kSilver, t.total);
  }
  if (change.Run() != 1) return false;
  g.Db().Execute(std::string("update C set ") + m.stock + "=" + m.stock + (buying ? "-?" : "+?"), {t.num});
  tx.Commit();
  return true;
}

}  // namespace

PageAnswer MaterialStockPage(PageCall& call) {
  Game& g = call.game;
  auto stock = ShopStock(g);
  std::string page = g.definitions.PageHeader + "<center><p>原料存贷数量及价格</p>" +
                     ListOpening(g, "<td>原料名称<td>数量<td>价格");
  for (int material_class : kStockOrder) {
    const Material& m = MaterialOfClass(material_class);
    page += TablePiece(g, TableLine::kBodyRow) + Cell(m.name) + Cell(stock.Text(m.stock)) +
            Cell(std::to_string(PriceOf(g, m)));
  }
  page += TablePiece(g, TableLine::kHeadingRow) +
          "<td align=center colspan=3><button onclick='history.back()'> 返 回 </button></table></center>";
  return page + g.definitions.PageFooter;
}

PageAnswer SellMaterialPage(PageCall& call) {
  Game& g = call.game;
  Trade t = TradeOf(call);
  const Material& m = t.material;
  const SessionCheck& session = call.session;
  if (session.row.Int64(m.carried) < t.num) return Refuse(g, "你的产品数量不够");
  Fits32(session.row.Int64(column::kSilver) + t.total);
  Fits32(ShopStock(g).Int64(m.stock) + t.num);
  if (!WriteTrade(g, session.id, t, false)) return Refuse(g, "你的产品数量不够");
  return Message(g, "J", "提示",
                 "你成功地销售了" + std::to_string(t.num) + "个" + m.name + "，得到银两" + std::to_string(t.total));
}

PageAnswer BuyMaterialPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  if (session.outcome == SessionCheck::Outcome::kNotLoggedIn) return kNotLoggedInScript;
  Trade t = TradeOf(call);
  const Material& m = t.material;
  if (ShopStock(g).Int64(m.stock) < t.num) return Refuse(g, "店里的存贷不够");
  if (!session.Valid()) return session.Refusal(g.settings);
  long long silver = session.row.Int64(column::kSilver);
  if (silver < t.total) return Refuse(g, "你的银两不够购买");
  Fits32(silver - t.total);
  Fits32(session.row.Int64(m.carried) + t.num);
  if (!WriteTrade(g, session.id, t, true)) return Refuse(g, "你的银两不够购买");
  return Message(g, "J", "提示",
                 "你成功地购买了" + std::to_string(t.num) + "个" + m.name + "，用了银两" + std::to_string(t.total));
}

}  // namespace jade
