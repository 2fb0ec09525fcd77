// The server's auction and feast, played from two rooms at once with the clock pinned: each
// announcement reaches every room, money and goods move only once their statements ran.
#include "actions/auction.h"

#include "actions/feast.h"
#include "chat/chat_harness.h"
#include "chat/room.h"
#include "game/game.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Browser;
using test::ChatServer;

using test::Has;

class MarketTest : public ::testing::Test {
 protected:
  void Arrive(Browser& b, const std::string& name, int room) {
    b.Watch(name, room);
    server_.SetColumns(b.Id(), "N6=5000,C20='0'");
  }
  // A command 3 s after the last one: what the speaker's stream got.
  std::string Run(Browser& b, const std::string& word, const std::string& arg1 = "", const std::string& arg2 = "") {
    server_.clock.Advance(3);
    b.Command(word, arg1, arg2);
    return b.Stream();
  }
  long long Silver(Browser& b) { return server_.Number(b.Id(), "N6"); }
  std::string Goods(Browser& b) { return server_.Text(b.Id(), "C20"); }
  long long Charity() { return server_.game.Db().Query("select N3 from C").Int64(size_t{0}); }
  void FailUpdatesOf(Browser& b) {
    server_.game.Db().Execute("create trigger fail_y before update on Y when old.ID=" + std::to_string(b.Id()) +
                              " begin select raise(abort, 'refused'); end");
  }
  void StopFailing() { server_.game.Db().Execute("drop trigger fail_y"); }
  static std::string Tip(const std::string& name, const std::string& text) {
    return "'提示','" + name + "','','','" + text + "'";
  }
  ChatServer server_;
  AuctionState Auction() { return CurrentAuction(server_.game); }
  FeastState Feast() { return CurrentFeast(server_.game); }
};

TEST_F(MarketTest, AnAuctionAcrossTwoRoomsToTheHammer) {
  Browser seller(server_), a(server_), b(server_);
  Arrive(seller, "张三", 1);
  Arrive(a, "李四", 2);
  Arrive(b, "王五", 1);
  server_.SetColumns(seller.Id(), "C20='0,5,7'");

  const std::string offered = "parent.ShowSay('red','拍卖','张三','','培元丹','<B>%1拍卖%2(ID5)了，底价是500两</b>',";
  // The minus sign is dropped: -500 is offered at a floor price of 500.
  EXPECT_TRUE(Has(Run(seller, "拍卖", "5", "-500"), offered));
  EXPECT_TRUE(Has(a.Stream(), offered));
  EXPECT_EQ(Goods(seller), "0,7");
  EXPECT_TRUE(Has(Run(b, "拍卖", "7", "100"), Tip("王五", "现在已经有人在进行拍卖。")));

  // A bid names a total, raised to the standing price plus 100 if it is lower: 100 against the
  // floor of 500 becomes 600, and 5000 - 600 leaves 4400.
  EXPECT_TRUE(Has(Run(a, "竞买", "100"), "'red','竞买','李四','','培元丹','<b>%1叫价600两竞买%2</b>'"));
  EXPECT_EQ(Silver(a), 4400);
  EXPECT_TRUE(Has(Run(b, "叫价", "650"), "'<b>%1叫价700两竞买%2</b>'"));  // at least 100 over the standing bid
  EXPECT_EQ(Silver(a), 5000);  // the beaten bid goes back
  EXPECT_EQ(Silver(b), 4300);
  EXPECT_TRUE(Has(Run(a, "竞买", "9000"), Tip("李四", "你的银两不够参加。")));
  EXPECT_EQ(Silver(a), 5000);

  server_.clock.Advance(54);  // 60 s after the bid once Run has waited
  // Exactly 60 s (3 + 54 + 3) after the bid of 700 is still too early; the next Run makes it 63,
  // and the same command brings down the hammer.
  EXPECT_TRUE(Has(Run(b, "竞买", "1"), Tip("王五", "第二次叫价要间隔60秒。")));
  EXPECT_EQ(Auction().price, 700);
  EXPECT_TRUE(Has(Run(b, "竞买", "1"), "'red','成交','王五','','培元丹','<b>%1以700两的价格成功地买下了%2</b>'"));
  EXPECT_TRUE(Has(a.Stream(), "成功地买下了"));
  EXPECT_EQ(Goods(b), "0,5");
  // The winner paid when he bid, so the sale takes nothing more from him and passes the 700 on to
  // the seller.
  EXPECT_EQ(Silver(b), 4300);
  EXPECT_EQ(Silver(seller), 5700);
  EXPECT_FALSE(Auction().Running());
  EXPECT_TRUE(Has(Run(a, "竞买", "100"), Tip("李四", "现在没有人进行拍卖。")));
}

// Nobody who walks away keeps the auction house shut: an auction without a bid for
// AuctionLapse minutes ends, the goods back with the seller; with a bid, the highest
// bidder has the goods.
TEST_F(MarketTest, AnAuctionWithoutBidsLapses) {
  Browser seller(server_), a(server_);
  Arrive(seller, "张三", 1);
  Arrive(a, "李四", 2);
  server_.SetColumns(seller.Id(), "C20='0,5,7'");
  Run(seller, "拍卖", "5", "500");
  server_.clock.Advance(9 * 60);
  EndLapsedAuction(server_.game);
  EXPECT_TRUE(Auction().Running());
  server_.clock.Advance(60);
  EndLapsedAuction(server_.game);
  EXPECT_FALSE(Auction().Running());
  // Returned goods are appended, so 5 comes back behind 7 and not to its old place.
  EXPECT_EQ(Goods(seller), "0,7,5");
  const std::string lapsed = "'red','流拍','张三','','培元丹','<b>%2拍卖了10分钟无人出价，已退还给%1</b>'";
  EXPECT_TRUE(Has(a.Stream(), lapsed));
  EXPECT_TRUE(Has(seller.Stream(), lapsed));

  // A bid starts the minutes again; when they are over, the bidder has what he paid for.
  Run(seller, "拍卖", "7", "100");
  server_.clock.Advance(8 * 60);
  // 300 is already 100 or more above the floor of 100, so it stands as named: the price is 300,
  // not 400.
  Run(a, "竞买", "300");
  server_.clock.Advance(8 * 60);
  // Sixteen minutes after the offer but only eight after the bid: the lapse is counted from the
  // bid.
  EndLapsedAuction(server_.game);
  EXPECT_TRUE(Auction().Running());
  server_.clock.Advance(2 * 60);
  EndLapsedAuction(server_.game);
  EXPECT_FALSE(Auction().Running());
  EXPECT_EQ(Goods(a), "0,7");
  EXPECT_EQ(Silver(a), 4700);
  EXPECT_EQ(Silver(seller), 5300);
  EXPECT_TRUE(Has(seller.Stream(), "'red','成交','李四','','"));

  server_.game.settings.AuctionLapse = 0;  // never
  Run(seller, "拍卖", "5", "100");
  server_.clock.Advance(24 * 3600);
  EndLapsedAuction(server_.game);
  EXPECT_TRUE(Auction().Running());
}

TEST_F(MarketTest, AuctionRefusals) {
  Browser seller(server_), a(server_);
  Arrive(seller, "张三", 1);
  Arrive(a, "李四", 2);
  server_.SetColumns(seller.Id(), "C20='0,5'");
  struct Case {
    const char* goods;
    const char* price;
    const char* text;
  };
  // The last price is 47 below the largest 32-bit int, so a first bid 100 higher would no longer
  // fit.
  const Case cases[] = {
      {"5", "", "命令格式错，正确格式是：/拍卖 物品ID 拍卖价"},
      {"6", "100", "你没有想要拍卖的物品！"},
      {"abc", "100", "你没有想要拍卖的物品！"},
      {"5", "0", "命令格式错，正确格式是：/拍卖 物品ID 拍卖价"},
      {"5", "2147483600", "数目太大，无法办理。"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Has(Run(seller, "拍卖", c.goods, c.price), Tip("张三", c.text))) << WireToUtf8(c.text);
    EXPECT_EQ(Goods(seller), "0,5");
  }
  // Goods the world does not know stay with the seller.
  server_.SetColumns(seller.Id(), "C20='0,5,9999'");
  EXPECT_TRUE(Has(Run(seller, "拍卖", "9999", "100"), Tip("张三", "你要拍卖的物品江湖中不存在。")));
  EXPECT_EQ(Goods(seller), "0,5,9999");
  // No auction is running here, yet the answer is about the format: the amount is checked before
  // the state of the auction.
  EXPECT_TRUE(Has(Run(a, "竞买", ""), Tip("李四", "命令格式错，正确格式是：/竞买 竞买价")));
  EXPECT_FALSE(Auction().Running());

  // A bidder whose goods fill his list may not bid.
  Run(seller, "拍卖", "5", "100");
  a.Stream();
  // A single entry of 47 characters: the length of the text makes the list full, not the number of
  // entries. The refusal has to come at the bid, because a winner has paid before the goods reach
  // him.
  server_.SetColumns(a.Id(), "C20='" + std::string(47, '1') + "'");
  EXPECT_TRUE(Has(Run(a, "竞买", "300"), Tip("李四", "你已经拥有太多的物品了！")));
  EXPECT_EQ(Silver(a), 5000);
}

TEST_F(MarketTest, AFailedStatementAnnouncesNothing) {
  Browser seller(server_), a(server_);
  Arrive(seller, "张三", 1);
  Arrive(a, "李四", 2);
  server_.SetColumns(seller.Id(), "C20='0,5'");
  FailUpdatesOf(seller);
  EXPECT_TRUE(Has(Run(seller, "拍卖", "5", "100"), Tip("张三", "调用拍卖物品程序时出错。")));
  EXPECT_EQ(a.Stream(), "");
  EXPECT_FALSE(Auction().Running());
  StopFailing();

  Run(seller, "拍卖", "5", "100");
  a.Stream();
  FailUpdatesOf(a);
  EXPECT_TRUE(Has(Run(a, "竞买", "300"), Tip("李四", "调用竟买物品程序时出错。")));
  EXPECT_EQ(seller.Stream(), "");
  EXPECT_EQ(Auction().bidder, 0);
  EXPECT_EQ(Auction().price, 100);
  StopFailing();
}

TEST_F(MarketTest, AFeastHeldAndAttended) {
  Browser host(server_), g1(server_), g2(server_), g3(server_), g4(server_);
  Arrive(host, "张三", 1);
  Arrive(g1, "李四", 1);
  Arrive(g2, "王五", 2);
  Arrive(g3, "赵六", 2);
  Arrive(g4, "孙七", 1);
  long long charity = Charity();

  EXPECT_TRUE(Has(Run(host, "宴请"), Tip("张三", "命令格式错，正确格式是：/宴请 酒席ID 礼金数量。")));
  EXPECT_TRUE(Has(Run(host, "宴请", "5", "200"), Tip("张三", "酒楼无此酒席。")));  // a medicine is no dish
  EXPECT_TRUE(Has(Run(host, "宴请", "75", "-5"), Tip("张三", "命令格式错，正确格式是：/宴请 酒席ID 礼金数量。")));
  EXPECT_TRUE(Has(Run(g1, "赴宴"), Tip("李四", "酒楼现在没有人宴客。")));

  std::string seen = Run(host, "宴请", "75", "200");
  EXPECT_TRUE(Has(seen, "parent.ShowSay('blue','酒席','','','张三','<b>%2在酒楼摆下四喜家宴，邀江湖朋友小聚，赴宴只需礼金200两。</b>',"))
      << WireToUtf8(seen);
  EXPECT_TRUE(Has(seen, "'green','酒席','张三','','','办酒席 <B>四喜家宴</B> 成功。'")) << WireToUtf8(seen);
  EXPECT_TRUE(Has(g2.Stream(), "赴宴只需礼金200两。"));
  EXPECT_EQ(Silver(host), 2000);
  EXPECT_EQ(server_.game.Db().Query("select N1 from W where ID=75").Int64(size_t{0}), 19);
  EXPECT_TRUE(Has(Run(g1, "宴请", "76"), Tip("李四", "酒楼正在宴客中，请稍候一会儿。")));
  // The host counts as having eaten at his own feast.
  EXPECT_TRUE(Has(Run(host, "赴宴"), Tip("张三", "你刚刚参加过宴会。")));

  long long force = server_.Number(g1.Id(), "N1"), life = server_.Number(g1.Id(), "N2");
  for (Browser* g : {&g1, &g2, &g3}) {
    EXPECT_TRUE(Has(Run(*g, "赴宴"), "你参加了张三举办的宴会。花礼金200两，增加生命400点,内力200点"));
  }
  EXPECT_EQ(server_.Number(g1.Id(), "N1"), force + 200);
  EXPECT_EQ(server_.Number(g1.Id(), "N2"), life + 400);
  EXPECT_EQ(Silver(g1), 4800);
  EXPECT_TRUE(Has(Run(g1, "赴宴"), Tip("李四", "你刚刚参加过宴会。")));
  // Read after three guests have eaten, so the rise of 4 below shows that the host gains his
  // repute in one step when the last portion goes, one point for each guest.
  long long repute = server_.Number(host.Id(), "N16");
  seen = Run(g4, "赴宴");
  EXPECT_TRUE(Has(seen, "'blue','酒席','','','张三','<b>%2的酒席已经被客人李四、王五、赵六、孙七、等吃光，%2增加了4点声望。</b>'"))
      << WireToUtf8(seen);
  EXPECT_EQ(server_.Number(host.Id(), "N16"), repute + 4);
  EXPECT_EQ(Charity(), charity + 800);  // the fees go to the fund, not to the host
  EXPECT_EQ(Silver(host), 2000);
  EXPECT_FALSE(FeastRunning(Feast(), server_.clock.NowSeconds()));

  // 0.005 day later the guest may eat again, at a new feast.
  server_.SetColumns(g1.Id(), "N6=50000");
  // 0.005 day is 432 s, so 433 is just past the wait.
  server_.clock.Advance(433);
  Run(g1, "宴请", "76", "100");
  EXPECT_TRUE(Has(Run(g2, "赴宴"), "你参加了李四举办的宴会。"));
}

TEST_F(MarketTest, AFeastEndsAfterTenMinutes) {
  Browser host(server_), g1(server_);
  Arrive(host, "张三", 1);
  Arrive(g1, "李四", 2);
  Run(host, "宴请", "75", "");  // the default fee
  EXPECT_EQ(Feast().fee, 1000);
  server_.clock.Advance(600);
  EXPECT_TRUE(Has(Run(g1, "赴宴"), Tip("李四", "酒楼现在没有人宴客。")));
}

TEST_F(MarketTest, AFeastWhoseStatementFailsIsNotHeld) {
  Browser host(server_), g1(server_);
  Arrive(host, "张三", 1);
  Arrive(g1, "李四", 2);
  FailUpdatesOf(host);
  EXPECT_TRUE(Has(Run(host, "宴请", "75", "200"), Tip("张三", "调用宴请程序时出错。")));
  EXPECT_EQ(g1.Stream(), "");
  EXPECT_FALSE(FeastRunning(Feast(), server_.clock.NowSeconds()));
  // The trigger guards only the host's row, but the dish taken from stock in the other table must
  // not stay taken: 20, where a feast that is held leaves 19.
  EXPECT_EQ(server_.game.Db().Query("select N1 from W where ID=75").Int64(size_t{0}), 20);
}

}  // namespace
}  // namespace jade
