// Goods, market and shops: each page's main path and its refusals in order, the pager, and
// the arithmetic (prices, stock, the 32-bit edge, material prices from sell.txt).
#include "actions/shop.h"

#include "actions/feast.h"
#include "chat/chat_harness.h"
#include "pages/list_page.h"
#include "pages/page_test_support.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Says;

// The answer when the ID and Rnd given do not match a stored character. Requests without cookies
// get a different answer, so the tests keep the two apart.
const std::string kBad = "你是否未登录？";

// Gives each test characters, goods and limits to work with. Player replaces cookies_, so requests
// that use it act for the character made last. Tests then call a page and compare its text and the
// stored rows in Y, W and C.
class ShopTest : public test::PageTest {
 protected:
  // A logged-in character with the given columns; its cookie text goes to cookies_.
  int Player(const std::string& columns = "N6=1000") {
    // The counter keeps the names distinct when a test makes several characters. C7 holds the
    // token that the Rnd cookie must repeat.
    int id = AddCharacter("买家" + std::to_string(++players_), "C7='4242'," + columns);
    cookies_ = " ID=" + std::to_string(id) + "; Rnd=4242;";
    return id;
  }
  void AddGoods(int id, const std::string& kind, const std::string& name, int stock, long long price) {
    // The fixed 7, 8 and 3 turn up again in the expected pages: 7 and 8 as attack and defence in
    // the market, and 3, 7 and 8 in the tavern's row.
    Db().Execute("insert into W(ID,C1,C2,C3,N1,N2,N3,N4,N12) values(?,?,?,'简介',?,?,7,8,3)",
                 {id, kind, name, stock, price});
  }
  long long Y(int id, const std::string& column) {
    return Db().Query("select " + column + " from Y where ID=?", {id}).Int64(size_t{0});
  }
  std::string Text(int id, const std::string& column) {
    return Db().Query("select " + column + " from Y where ID=?", {id}).Text(size_t{0});
  }
  long long W(int id, const std::string& column) {
    return Db().Query("select " + column + " from W where ID=?", {id}).Int64(size_t{0});
  }
  // There is no condition on the row, since C is used as a table with one row that holds the
  // shop's material stock.
  long long C(const std::string& column) { return Db().Query("select " + column + " from C").Int64(size_t{0}); }
  std::string Utf8(const PageAnswer& a) { return WireToUtf8(a.body); }

  void SetUp() override {
    // These limits shape the numbers below: 50 bounds the length of the carried list, 1000 is the
    // top for N1 and 5000 the top for N2 at the clinic.
    game_.settings.WP_Max_Length = 50;
    game_.settings.MaxNL = 1000;
    game_.settings.MaxSM = 5000;
  }

  std::string cookies_;
  int players_ = 0;
};

// ---------------------------------------------------------------------------------------
// The list helper

TEST(ListPage, Pager) {
  // Pages count from 0 in the links and from 1 in the text, so page 1 of last 2 reads 第2页/共3页.
  // Links that would lead nowhere, before the first page or after the last, become plain words.
  struct Case {
    int page, last;
    std::string line;
  };
  const Case cases[] = {
      {0, 0, "第一页　上一页　下一页　最后一页　第1页/共1页 3条记录"},
      {0, 2, "第一页　上一页　<A HREF=?L=x&Page=1>下一页</A>　<A HREF=?L=x&Page=2>最后一页</A>　第1页/共3页 3条记录"},
      {1, 2, "<A HREF=?L=x&Page=0>第一页</A>　<A HREF=?L=x&Page=0>上一页</A>　<A HREF=?L=x&Page=2>下一页</A>　"
             "<A HREF=?L=x&Page=2>最后一页</A>　第2页/共3页 3条记录"},
      {2, 2, "<A HREF=?L=x&Page=0>第一页</A>　<A HREF=?L=x&Page=1>上一页</A>　下一页　最后一页　第3页/共3页 3条记录"},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildPager("?L=x&", c.page, c.last, "3条记录"), c.line) << c.page;
}

TEST(ListPage, PagingRule) {
  // The last page is the count divided by the size, rounded down: 40 rows of 15 give 2, and 14
  // rows give 0. A request outside 0 to last is pulled to the nearer end, and skip is page times
  // size, so asking for 99 gives page 2 and skip 30.
  struct Case {
    size_t count;
    int requested, size;
    int page, last;
    size_t skip;
  };
  const Case cases[] = {
      {0, 0, 15, 0, 0, 0},   {15, 1, 15, 1, 1, 15},  // exactly PageSize rows: a second, empty page
      {14, 1, 15, 0, 0, 0},  {40, -3, 15, 0, 2, 0},  {40, 99, 15, 2, 2, 30},
  };
  for (const auto& c : cases) {
    ListPage p = PageOfList(c.count, c.requested, c.size);
    EXPECT_EQ(p.page, c.page) << c.count << "/" << c.requested;
    EXPECT_EQ(p.last, c.last);
    EXPECT_EQ(p.skip, c.skip);
  }
  // A page size of 0 cannot be divided by, so it is an error and not an empty list.
  EXPECT_THROW(PageOfList(3, 0, 0), std::runtime_error);
  EXPECT_EQ(HtmlText("a<b>&\"'"), "a&lt;b&gt;&amp;&quot;&#39;");
}

// ---------------------------------------------------------------------------------------
// WuPin.xsl

TEST_F(ShopTest, CarriedGoods) {
  EXPECT_EQ(Get("WuPin.xsl").body, kNotLoggedInScript);
  Player("C20='0'");
  EXPECT_TRUE(Says(Get("WuPin.xsl", "", " ID=1; Rnd=1;"), kBad));
  // The list starts with a 0 that stands for no goods. It is not counted, and it does not appear
  // in the line of IDs at the foot.
  auto empty = Get("WuPin.xsl", "", cookies_).body;
  EXPECT_NE(empty.find("<p>[我的物品] 共0种</p>"), std::string::npos);
  EXPECT_NE(empty.find("</table>所有物品ID列表：" + game_.definitions.PageFooter), std::string::npos);

  AddGoods(3, "药品", "养气丸", 5, 120);
  AddGoods(9, "秘籍", "拳谱", 5, 900);
  // Five entries give two kinds: the 0 and the missing 77 have no row, and the repeated 3 is shown
  // once. The rows come in ID order, while the foot keeps the stored order with repeats, 9,3,3,77.
  Player("C20='0,9,3,3,77'");  // 77 no longer exists
  auto page = Get("WuPin.xsl", "", cookies_).body;
  // The table pieces come from the loaded definitions, so the expected page is built from the same
  // pieces. The 修炼 link is expected for the 秘籍 row and not for the 药品 one.
  const auto& t = game_.definitions.WorkList;
  EXPECT_EQ(page, game_.definitions.PageHeader + "<p>[我的物品] 共2种</p>" + t[0] + t[1] +
                      "<td>ID<td>类型<td>物品名<td>价值(两)<td>操作</tr>" + t[2] +
                      "<td>3<td>药品<td>养气丸<td>120<td><a href=Dan.xsl?ID=3>当掉</a>" + t[2] +
                      "<td>9<td>秘籍<td>拳谱<td>900<td><a href=Dan.xsl?ID=9>当掉</a> | <a href=XiuLian.xsl?ID=9&Lx=M>修炼</a>"
                      "</table>所有物品ID列表：9,3,3,77" + game_.definitions.PageFooter);

  game_.definitions.WorkList.resize(1);  // a short table.txt: the page's own failure text
  EXPECT_TRUE(Says(Get("WuPin.xsl", "", cookies_), "调用显示物品程序时出错。"));
}

// ---------------------------------------------------------------------------------------
// JiShi.xsl

TEST_F(ShopTest, Market) {
  EXPECT_EQ(Get("JiShi.xsl").body, kNotLoggedInScript);  // the dispatcher wants the ID cookie
  // Two goods of this kind with two to a page is the exact-multiple case of the paging rule: the
  // first page holds both, yet a link to a second page is offered.
  game_.settings.PageSize = 2;
  for (int id : {1, 2}) AddGoods(id, "装备", "刀" + std::to_string(id), 4, 100);
  AddGoods(5, "药品", "药", 4, 100);
  auto first = Get("JiShi.xsl", "L=%D7%B0%B1%B8", " ID=1;").body;  // 装备, as a browser sends it
  EXPECT_NE(first.find("<p>[集市·装备] 共有商品2种</p>\r\n"), std::string::npos);
  EXPECT_NE(first.find("<td>ID<td>物品名<td>数量<td>增加攻击力<td>防御力<td>售价<td>简介<td>操作</tr>"), std::string::npos);
  EXPECT_NE(first.find("<td>1<td>刀1<td>4<td>7<td>8<td>100<td>简介<td><a href=Mai.xsl?ID=1>购买</a>"), std::string::npos);
  EXPECT_NE(first.find("</table>\r\n第一页　上一页　<A HREF=?L=%D7%B0%B1%B8&Page=1>下一页</A>"), std::string::npos);
  auto second = Get("JiShi.xsl", "L=%D7%B0%B1%B8&Page=7", " ID=1;").body;  // beyond the last: the last, empty
  EXPECT_NE(second.find("第2页/共2页 2条记录"), std::string::npos);
  EXPECT_EQ(second.find("Mai.xsl"), std::string::npos);

  auto medicine = Get("JiShi.xsl", "", " ID=1;").body;  // no kind: 药品
  EXPECT_NE(medicine.find("[集市·药品] 共有商品1种"), std::string::npos);
  EXPECT_NE(medicine.find("<td>补/减内力<td>补/减生命"), std::string::npos);

  // The kind from the request is echoed in the heading. The < comes back as [, while > and & come
  // back as entities, so the text cannot open a tag.
  auto odd = Get("JiShi.xsl", "L=%3Cb%3E%26x", " ID=1;").body;  // echoed as text and as a link
  EXPECT_NE(odd.find("[集市·[b&gt;&amp;x] 共有商品0种"), std::string::npos);
  EXPECT_NE(odd.find("第一页　上一页　下一页　最后一页　第1页/共1页 0条记录"), std::string::npos);

  // A size of 0 is what PageOfList refuses; the page turns the failure into its own message.
  game_.settings.PageSize = 0;
  EXPECT_TRUE(Says(Get("JiShi.xsl", "", " ID=1;"), "调用显示商品程序时出错。"));
}

// ---------------------------------------------------------------------------------------
// BuyGoods and Mai.xsl

TEST_F(ShopTest, BuyingRefusalsInOrder) {
  AddGoods(3, "药品", "养气丸", 5, 120);
  AddGoods(4, "药品", "缺货丸", 0, 10);
  struct Case {
    std::string columns, token, goods, answer;
  };
  const std::string full = "C20='0" + std::string(46, ',') + "'";  // 47 characters with a limit of 50
  const Case cases[] = {
      {"N6=1000", "4243", "3", kBad},
      {full + ",N6=1000", "4242", "99", "你身上所携物品太多，不能再购买了。"},
      {"N6=1000", "4242", "99", "集市中无此物品。"},
      {"N6=1000", "4242", "4", "集市中此物品暂时缺货。"},
      {"N6=119", "4242", "3", "你的银两不够购买该物品。"},
  };
  for (const auto& c : cases) {
    int id = Player(c.columns);
    EXPECT_EQ(BuyGoods(game_, CheckVisitorSession(game_, id, c.token, kBuyGoodsColumns), FormNumber(c.goods)), c.answer) << Utf8(c.answer);
    EXPECT_EQ(W(3, "N1"), 5);
  }
  EXPECT_EQ(Get("Mai.xsl", "ID=3").body,
            BuildMessagePage(game_.settings, "J", "提示", "你未登录，系统拒绝访问该页\\n请关闭本窗口重新登录。"));
}

TEST_F(ShopTest, BuyingPaysAndFillsTheList) {
  AddGoods(3, "药品", "养气丸", 5, 120);
  int id = Player("C20='0" + std::string(45, ',') + "',N6=1000");  // 46 characters: still room
  EXPECT_EQ(Get("Mai.xsl", "ID=3", cookies_).body, BuildMessagePage(game_.settings, "J", "提示", "购买物品养气丸成功。"));
  EXPECT_EQ(Y(id, "N6"), 880);
  EXPECT_EQ(W(3, "N1"), 4);
  EXPECT_EQ(Text(id, "C20"), "0" + std::string(45, ',') + ",3");

  // A negative price would raise silver past 32 bits: refused, nothing written.
  AddGoods(6, "药品", "怪丸", 5, -10);
  int rich = Player("N6=2147483640");
  EXPECT_EQ(BuyGoods(game_, CheckVisitorSession(game_, rich, "4242", kBuyGoodsColumns), 6), "调用购买商品程序时出错。");
  EXPECT_EQ(Y(rich, "N6"), 2147483640);
  EXPECT_EQ(W(6, "N1"), 5);
}

// Two purchases of the same goods make one kind in the heading and two entries in the ID list, so
// a repeat is stored and not merged.
TEST_F(ShopTest, BoughtGoodsShowInTheList) {
  AddGoods(3, "药品", "养气丸", 5, 120);
  Player("C20='0',N6=1000");
  Get("Mai.xsl", "ID=3", cookies_);
  Get("Mai.xsl", "ID=3", cookies_);
  auto page = Get("WuPin.xsl", "", cookies_).body;
  EXPECT_NE(page.find("共1种"), std::string::npos);
  EXPECT_NE(page.find("所有物品ID列表：3,3"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Dan.xsl

TEST_F(ShopTest, Pawning) {
  // The two goods sit on either side of the price rule: with more than 10 in stock the shop pays
  // half, with 10 it pays in full. At a price of 121 that gives 60 and 121.
  AddGoods(3, "药品", "养气丸", 11, 121);
  AddGoods(4, "药品", "少丸", 10, 121);
  struct Case {
    std::string list, goods, answer, list_after;
    long long silver_after;
  };
  // The leading 0 of the list is not goods, so pawning 0 is refused. Where the list holds 3 twice,
  // one entry goes and the other stays.
  const Case cases[] = {
      {"0,3", "5", "你没有这个物品", "0,3", 100},
      {"0,3", "0", "你没有这个物品", "0,3", 100},
      {"0,3,3", "3", "你成功地当掉了一个物品，得到60两。", "0,3", 160},  // stock 11: half, toward zero
      {"0,4", "4", "你成功地当掉了一个物品，得到121两。", "0", 221},     // stock 10: full price
      {"0,8", "8", "", "0,8", 100},                                      // goods gone: an empty answer
      {"0,3", "x", "调用当物品程序时出错。", "0,3", 100},
  };
  for (const auto& c : cases) {
    // A new character for each row starts again from 100 silver, but the goods rows are shared.
    // The stock checked after the loop is thus the sum of what the rows did: one piece more of
    // each.
    int id = Player("C20='" + c.list + "',N6=100");
    auto answer = Get("Dan.xsl", "ID=" + c.goods, cookies_);
    if (c.answer.empty()) {
      EXPECT_EQ(answer.body, "");
    } else {
      EXPECT_TRUE(Says(answer, c.answer)) << Utf8(c.answer);
    }
    EXPECT_EQ(Text(id, "C20"), c.list_after) << Utf8(c.answer);
    EXPECT_EQ(Y(id, "N6"), c.silver_after) << Utf8(c.answer);
  }
  EXPECT_EQ(W(3, "N1"), 12);
  EXPECT_EQ(W(4, "N1"), 11);
  // By now there are 12 in stock, so the pay is 60 and would make 2147483660, above the 32-bit
  // top. The goods must stay in the list.
  int rich = Player("C20='0,3',N6=2147483600");  // the pay would not fit 32 bits
  EXPECT_TRUE(Says(Get("Dan.xsl", "ID=3", cookies_), "调用当物品程序时出错。"));
  EXPECT_EQ(Text(rich, "C20"), "0,3");
}

// ---------------------------------------------------------------------------------------
// Pub.xsl

TEST_F(ShopTest, Tavern) {
  AddGoods(30, "酒席", "满汉全席", 2, 9000);
  auto page = Get("Pub.xsl").body;
  const auto& t = game_.definitions.WorkList;
  EXPECT_NE(page.find("<p>本酒楼可办酒席有1种</p>\r\n"), std::string::npos);
  EXPECT_NE(page.find(t[2] + "<td>30<td>满汉全席<td>2<td>3<td>7<td>8<td>9000<td><a href=Treat.xsl?ID=30>宴请</a>"),
            std::string::npos);
  EXPECT_NE(page.find(t[2] + "<td colspan=8>目前无人办酒席</table>\r\n"), std::string::npos);
  ASSERT_TRUE(OpenFeast(game_, {1, "张<三>", "满汉全席", "", 4, 200, test::kTestNow - 600}));
  EXPECT_NE(Get("Pub.xsl").body.find("<td colspan=7>张&lt;三&gt;正在办酒席（满汉全席，还缺席4人），参加礼金200两"
                                     "<td><a href=Feast.xsl>赴宴</a>"),
            std::string::npos);
  Db().Execute("update jade_feast set StartTime=?", {test::kTestNow - 601});  // over
  EXPECT_NE(Get("Pub.xsl").body.find("目前无人办酒席"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// LSBT.xsl

TEST_F(ShopTest, Clinic) {
  // N1 is the force and N2 the life that the clinic restores. N2 starts 50 below its top so that
  // the cap can be seen.
  int target = AddCharacter("伤者", "N1=100,N2=4950");
  struct Case {
    std::string body, answer;
    long long silver_after, force_after;
  };
  // Each 10 silver buys one point: 1500 lifts the force from 100 to 250. Less than 1000 is charged
  // as 1000 and gives 100 points. Life would go from 4950 to 5050 but stops at 5000. Without Lx
  // the force is treated.
  const Case cases[] = {
      {"Num=5000", "你的银两不够。", 2000, 100},
      {"Num=1500&Name=%C9%CB%D5%DF", "你成功地给伤者增加内力到250", 500, 250},
      {"Num=500&Name=%C9%CB%D5%DF", "你成功地给伤者增加内力到200", 1000, 200},  // at least 1000 charged
      {"Name=%CE%DE%C8%CB", "查无 无人 此人", 1000, 100},                      // charged all the same
      {"Num=1000&Name=%C9%CB%D5%DF&Lx=2", "你成功地给伤者增加生命到5000", 1000, 100},
      {"Num=1000&Name=%C9%CB%D5%DF&Lx=3", "", 1000, 100},  // no such kind: charged, an empty answer
  };
  for (const auto& c : cases) {
    // The rows share one target, so its values are put back before each treatment.
    Db().Execute("update Y set N1=100,N2=4950 where ID=?", {target});
    int id = Player("N6=2000");
    auto answer = Post("LSBT.xsl", c.body, cookies_);
    if (c.answer.empty()) {
      EXPECT_EQ(answer.body, "");
    } else {
      EXPECT_TRUE(Says(answer, c.answer)) << Utf8(answer);
    }
    EXPECT_EQ(Y(id, "N6"), c.silver_after) << c.body;
    EXPECT_EQ(Y(target, "N1"), c.force_after) << c.body;
  }
  // At the top of 1000 there is nothing to add, and the answer says so.
  Db().Execute("update Y set N1=1000 where ID=?", {target});
  Player("N6=2000");
  EXPECT_TRUE(Says(Post("LSBT.xsl", "Name=%C9%CB%D5%DF", cookies_), "伤者现在不需要补内力。"));
}

// ---------------------------------------------------------------------------------------
// Stuff.xsl, Sell.xsl, Buy.xsl (prices from the sample sell.txt: 30 20 40 30 25 15)

TEST_F(ShopTest, MaterialStock) {
  // The six stocks get different numbers so that each row of the page can be traced to its column.
  // The prices in sell.txt follow another order, with 神豆, 肉干 and 玄冰 first, so a row's price cannot
  // be found from its place on the page.
  Db().Execute("update C set N4=1,N5=2,N6=3,N7=4,N8=5,N9=6");
  auto page = Get("Stuff.xsl").body;
  const auto& t = game_.definitions.WorkList;
  EXPECT_EQ(page, game_.definitions.PageHeader + "<center><p>原料存贷数量及价格</p>" + t[0] + t[1] +
                      "<td>原料名称<td>数量<td>价格" + t[2] + "<td>药材<td>1<td>25" + t[2] + "<td>矿石<td>2<td>30" + t[2] +
                      "<td>神豆<td>3<td>30" + t[2] + "<td>玄冰<td>4<td>40" + t[2] + "<td>肉干<td>5<td>20" + t[2] +
                      "<td>木材<td>6<td>15" + t[1] +
                      "<td align=center colspan=3><button onclick='history.back()'> 返 回 </button></table></center>" +
                      game_.definitions.PageFooter);
}

TEST_F(ShopTest, SellingMaterial) {
  struct Case {
    std::string body, answer, column;
    long long own_after, silver_after;
  };
  // The number is pulled into 1 to 1000 before the sale: 5000 sells 1000, and 0 sells 1. The pay
  // is number times price, so 2 of 木材 at 15 give 30. Each class has its own column in Y, which the
  // row names.
  const Case cases[] = {
      {"Class=1&Num=5000", "你成功地销售了1000个神豆，得到银两30000", "N3", 1000, 30000},
      {"Class=1&Num=0", "你成功地销售了1个神豆，得到银两30", "N3", 1999, 30},
      {"Class=9&Num=2", "你成功地销售了2个木材，得到银两30", "N22", 1998, 30},
      {"Class=2&Num=2001", "你成功地销售了1000个肉干，得到银两20000", "N10", 1000, 20000},
      {"Class=3&Num=3000", "你成功地销售了1000个玄冰，得到银两40000", "N19", 1000, 40000},
  };
  for (const auto& c : cases) {
    int id = Player("N3=2000,N10=2000,N19=2000,N22=2000,N6=0");
    EXPECT_TRUE(Says(Post("Sell.xsl", c.body, cookies_), c.answer)) << c.body;
    EXPECT_EQ(Y(id, c.column), c.own_after) << c.body;
    EXPECT_EQ(Y(id, "N6"), c.silver_after) << c.body;
  }
  // Sold material goes into the shop's stock: the two 神豆 rows add 1000 and 1, the 木材 row adds 2.
  EXPECT_EQ(C("N6"), 1001);
  EXPECT_EQ(C("N9"), 2);

  int poor = Player("N21=4,N6=0");
  EXPECT_TRUE(Says(Post("Sell.xsl", "Class=5&Num=5", cookies_), "你的产品数量不够"));
  EXPECT_EQ(Y(poor, "N21"), 4);
  // Four at 25 pay 100, which would lift the silver past 2147483647. Neither the seller's material
  // nor the shop's stock may change, as the two checks that follow confirm.
  int rich = Player("N21=4,N6=2147483640");  // the pay would not fit 32 bits
  EXPECT_TRUE(Says(Post("Sell.xsl", "Class=5&Num=4", cookies_), "调用销售原料程序时出错。"));
  EXPECT_EQ(Y(rich, "N21"), 4);
  EXPECT_EQ(C("N4"), 0);
}

TEST_F(ShopTest, BuyingMaterial) {
  EXPECT_EQ(Post("Buy.xsl", "Class=4&Num=3").body, kNotLoggedInScript);
  Db().Execute("update C set N5=10");
  // The shop's stock is looked at before the session.
  EXPECT_TRUE(Says(Post("Buy.xsl", "Class=4&Num=11", " ID=1; Rnd=9;"), "店里的存贷不够"));
  EXPECT_TRUE(Says(Post("Buy.xsl", "Class=4&Num=3", " ID=1; Rnd=9;"), kBad));
  // Three at 30 cost 90, so 89 is one short and 90 is just enough, leaving 0.
  int id = Player("N6=89");
  EXPECT_TRUE(Says(Post("Buy.xsl", "Class=4&Num=3", cookies_), "你的银两不够购买"));
  Db().Execute("update Y set N6=90 where ID=?", {id});
  EXPECT_TRUE(Says(Post("Buy.xsl", "Class=4&Num=3", cookies_), "你成功地购买了3个矿石，用了银两90"));
  EXPECT_EQ(Y(id, "N20"), 3);
  EXPECT_EQ(Y(id, "N6"), 0);
  // The three bought leave the shop's stock of 10, while the refused tries before took nothing.
  EXPECT_EQ(C("N5"), 7);
}

// ---------------------------------------------------------------------------------------
// The room command 购买

class BuyCommandTest : public ::testing::Test {
 protected:
  test::ChatServer server;
};

// The room command buys through the same rules as the page, but the answer comes as a line on the
// speaker's stream.
TEST_F(BuyCommandTest, BuysForTheSpeaker) {
  test::Browser a(server);
  a.RegisterAndLogin("张三丰");
  a.Enter(1);
  a.OpenStream(1);
  a.Stream();
  server.game.Db().Execute("insert into W(ID,C1,C2,N1,N2) values(900,'药品','养气丸',5,120)");
  server.game.Db().Execute("update Y set N6=1000 where ID=?", {a.Id()});
  struct Case {
    std::string b, line;
  };
  // An empty argument gets the usage text, and one that is not a number is answered like unknown
  // goods.
  const Case cases[] = {
      {"", "parent.ShowSay('red','提示','','','','命令格式错，正确格式是：/购买 商品ID号。'"},
      {"x", "parent.ShowSay('red','购买','张三丰','','','集市中无此物品。'"},
      {"900", "parent.ShowSay('red','购买','张三丰','','','购买物品养气丸成功。'"},
  };
  for (const auto& c : cases) {
    server.clock.Advance(3);
    a.Command("购买", c.b);
    std::string stream = a.Stream();
    EXPECT_NE(stream.find(c.line), std::string::npos) << WireToUtf8(stream);
  }
  auto y = server.game.Db().Query("select N6,C20 from Y where ID=?", {a.Id()});
  // The first two rows must cost nothing, so one price of 120 is missing from the 1000. The new ID
  // stands after the 0 that a fresh character's list starts with.
  EXPECT_EQ(y.Int("N6"), 880);
  EXPECT_EQ(y.Text("C20"), "0,900");
}

}  // namespace
}  // namespace jade
