// A site on four processes over one PostgreSQL, each on its own loopback address with the
// same port numbers, as machines behind a load balancer would be: two serve the game's
// pages, one the operators and room 1, one rooms 2 and 3.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "db/database.h"
#include "e2e/web_player.h"
#include "game/page_frame.h"
#include "platform/clock.h"
#include "platform/encoding.h"

namespace jade::test {
namespace {

struct Process {
  const char* address;
  const char* serves;
};
constexpr Process kGameA{"127.0.0.11", "game"}, kGameB{"127.0.0.12", "game"}, kAdminRoom1{"127.0.0.13", "admin,1"},
    kRooms23{"127.0.0.14", "2,3"};

class SiteProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    JADE_REQUIRE_DB(pg_, "postgresql", clock_);
    first_ = std::make_unique<ServedSite>(pg_->Dsn());  // makes the database
    for (const Process& p : {kGameA, kGameB, kAdminRoom1, kRooms23}) {
      auto site = std::make_unique<ServedSite>(pg_->Dsn(), first_->GamePort(), p.address);
      site->Site().SetKey("jade.ini", "ChangeRoom", "0");  // a room change at once
      site->Site().SetKey("jade.ini", "AuctionLapse", "1");
      site->Site().SetKey("jade.ini", "LeaseSeconds", "6");
      site->Site().SetKey("jade.ini", "Look", "1");  // 观察 after a second in the room
      // No chance events (a purse found, a robbery) in the rooms: the sums of money hold.
      site->Site().SetKey("jade.ini", "BaseInterval", "86400");
      for (const char* room : {"5051.ini", "5052.ini", "5053.ini"}) site->Site().SetKey(room, "Interval", "86400");
      site->Start({"--serve", p.serves});
      if (HasFatalFailure()) return;
      sites_.push_back(std::move(site));
    }
  }
  int GamePort() const { return first_->GamePort(); }
  int RoomPort(int k) const { return first_->RoomPort(k); }
  // A player whose pages go to the game process at game_address, and whose rooms to theirs.
  std::unique_ptr<WebPlayer> Player(const std::string& name, const char* game_address = kGameA.address) {
    auto player = std::make_unique<WebPlayer>(*first_, name);
    player->Route(GamePort(), game_address);
    player->Route(RoomPort(1), kAdminRoom1.address);
    player->Route(RoomPort(2), kRooms23.address);
    player->Route(RoomPort(3), kRooms23.address);
    return player;
  }

  FixedClock clock_{kTestNow};
  std::unique_ptr<TestDatabase> pg_;
  std::unique_ptr<ServedSite> first_;  // the database's maker; never started
  std::vector<std::unique_ptr<ServedSite>> sites_;
};

TEST_F(SiteProcesses, EachProcessTellsWhatItServesOnItsOwnAddress) {
  for (const Process& p : {kGameA, kGameB, kAdminRoom1, kRooms23}) {
    auto health = HttpClient(GamePort() + 10, "", p.address).Get("/health");
    ASSERT_TRUE(health) << p.address;
    EXPECT_TRUE(Has(health->body, std::string("\nserves: ") + p.serves + "\n")) << health->body;
    EXPECT_TRUE(Has(health->body, "\nlisten: up\n")) << health->body;
    auto metrics = HttpClient(GamePort() + 10, "", p.address).Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_TRUE(Has(metrics->body, "\njade_listen_up 1\n"));
  }
}

TEST_F(SiteProcesses, OneSessionIsGoodOnEitherGameProcessAndInTheRoomsOfTheOthers) {
  auto player = Player("甲一");
  ASSERT_TRUE(player->Join()) << WireToUtf8(player->LastBody());
  player->Route(GamePort(), kGameB.address);
  EXPECT_TRUE(Shows(player->State(), "甲一")) << WireToUtf8(player->LastBody());
  ASSERT_TRUE(player->EnterRoom(1)) << sites_[2]->Server().Output();
  auto listener = Player("乙二", kGameB.address);
  ASSERT_TRUE(listener->Join());
  ASSERT_TRUE(listener->EnterRoom(1));
  // A visitor who just came in waits a moment before his first line.
  EXPECT_TRUE(Eventually([&] { return player->Say("各位好") && !Has(player->LastBody(), "alert"); }));
  EXPECT_TRUE(Has(listener->Stream().ReadFor(std::chrono::milliseconds(1500)), "各位好"));
}

// What the player's push stream brings until it holds text (or the time is up).
std::string StreamUntil(WebPlayer& player, const std::string& text,
                        std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!Has(got, text) && std::chrono::steady_clock::now() < deadline) {
    got += player.Stream().ReadFor(std::chrono::milliseconds(200));
  }
  return got;
}

// A leader of the 高级管理员 sect: an officer in every room.
void MakeOfficer(const std::string& dsn, int id) {
  FixedClock clock(kTestNow);
  Database::Connect({dsn, "", "", "FULL"}, clock)->Execute("update Y set C8='高级管理员',C9='掌门' where ID=?", {id});
}

// A room command of the player's, said once the room takes his posts (not in an entry's first seconds).
bool Command(WebPlayer& player, int port, const std::string& word, const std::string& b, const std::string& c = "",
             const std::string& d = "") {
  std::string body = "l=C&a=" + UrlComponent(word) + "&b=" + UrlComponent(b) + "&c=" + UrlComponent(c) +
                     "&d=" + UrlComponent(d);
  return Eventually([&] { return player.Post(port, "/Say.xsl", body) && !Has(player.LastBody(), "输入太快"); });
}

TEST_F(SiteProcesses, AnOfficersNoticeInRoomOneReachesTheRoomsOfTheOtherProcessAndChatStaysInItsRoom) {
  auto officer = Player("传令官"), talker = Player("闲聊者"), hearer = Player("听者", kGameB.address);
  for (auto* p : {officer.get(), talker.get(), hearer.get()}) ASSERT_TRUE(p->Join()) << WireToUtf8(p->LastBody());
  MakeOfficer(pg_->Dsn(), officer->Id());
  ASSERT_TRUE(officer->EnterRoom(1));
  ASSERT_TRUE(talker->EnterRoom(1));
  ASSERT_TRUE(hearer->EnterRoom(3));
  EXPECT_TRUE(Eventually([&] { return talker->Say("只在本房间说") && !Has(talker->LastBody(), "alert"); }));
  ASSERT_TRUE(Command(*officer, RoomPort(1), "通告", "今晚三更比武"));
  std::string heard = StreamUntil(*hearer, "今晚三更比武");
  EXPECT_TRUE(Has(heard, "<B>今晚三更比武</B>")) << WireToUtf8(heard);
  EXPECT_FALSE(Has(heard, "只在本房间说")) << WireToUtf8(heard);
  std::string own = StreamUntil(*officer, "今晚三更比武");
  EXPECT_TRUE(Has(own, "只在本房间说")) << WireToUtf8(own);
  // The notice is the one the rooms of the other process show their newcomers too.
  auto newcomer = Player("后来者");
  ASSERT_TRUE(newcomer->Join());
  ASSERT_TRUE(newcomer->EnterRoom(2));
  EXPECT_TRUE(Has(newcomer->StreamStart(), "〖通告〗今晚三更比武")) << WireToUtf8(newcomer->StreamStart());
}

constexpr const char* kWrongPassword = "你的名字或密码不对！";
constexpr const char* kTooManyFailures = "密码错误次数太多，请一分钟后再试。";

TEST_F(SiteProcesses, ABanInRoomOneRefusesTheAddressAtTheOtherRoomProcessAndAtBothGameProcesses) {
  auto officer = Player("执法者");
  ASSERT_TRUE(officer->Join());
  MakeOfficer(pg_->Dsn(), officer->Id());
  ASSERT_TRUE(officer->EnterRoom(1));
  ASSERT_TRUE(Command(*officer, RoomPort(1), "封IP", "127.0.0.5"));
  struct Door {
    int port;
    const char* address;
  };
  for (Door door : {Door{RoomPort(2), kRooms23.address}, {GamePort(), kGameA.address}, {GamePort(), kGameB.address}}) {
    EXPECT_TRUE(Eventually([&] { return !HttpClient(door.port, "127.0.0.5", door.address).Get("/index.htm"); }, std::chrono::seconds(5)))
        << door.address << ":" << door.port;
    EXPECT_TRUE(HttpClient(door.port, "127.0.0.6", door.address).Get("/index.htm")) << door.address;  // nobody else
  }
}

TEST_F(SiteProcesses, TheLoginThrottleCountsTheFailuresMadeThroughBothGameProcessesAsOne) {
  auto owner = Player("守财奴");
  ASSERT_TRUE(owner->Join());
  auto wrong_login = [&](const char* game_address) {
    WebPlayer guesser(*first_, "猜客");
    guesser.Via("127.0.0.7");
    guesser.Route(GamePort(), game_address);
    auto answer = guesser.Post(GamePort(), "/Login.xsl", "ID=" + std::to_string(owner->Id()) + "&Name=" +
                                                            UrlComponent("守财奴") + "&Pwd=wrong&Style=1");
    return answer ? answer->body : "";
  };
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(Has(wrong_login(i % 2 ? kGameA.address : kGameB.address), kWrongPassword)) << i;
  EXPECT_TRUE(Has(wrong_login(kGameA.address), kTooManyFailures));
  EXPECT_TRUE(Has(wrong_login(kGameB.address), kTooManyFailures));
}

// Silver and deposit of every character together, and the goods they hold.
struct Holdings {
  long long money = 0;
  long long goods = 0;
};
Holdings SiteHoldings(Database& db) {
  Holdings h;
  for (auto rows = db.Query("select N6,N8,C20 from Y"); !rows.Eof(); rows.Next()) {
    h.money += rows.Int64("N6") + rows.Int64("N8");
    for (char c : rows.Text("C20") + ",") h.goods += c == ',';
  }
  return h;
}

TEST_F(SiteProcesses, AnAuctionOfRoomOneIsHeardInRoomThreeAndFinishedByAnotherProcessOnceItsOwnerIsKilled) {
  auto seller = Player("卖家"), buyer = Player("买家", kGameB.address);
  ASSERT_TRUE(seller->Join());
  ASSERT_TRUE(buyer->Join());
  auto db = Database::Connect({pg_->Dsn(), "", "", "FULL"}, clock_);
  db->Execute("update Y set C20='0,5' where ID=?", {seller->Id()});
  Holdings before = SiteHoldings(*db);
  long long seller_silver = db->Query("select N6 from Y where ID=?", {seller->Id()}).Int64(size_t{0});
  ASSERT_TRUE(seller->EnterRoom(1));
  ASSERT_TRUE(buyer->EnterRoom(3));
  ASSERT_TRUE(Command(*seller, RoomPort(1), "拍卖", "5", "500"));
  EXPECT_TRUE(Has(StreamUntil(*buyer, "底价是500两"), "底价是500两"));
  ASSERT_TRUE(Command(*buyer, RoomPort(3), "竞买", "600"));
  EXPECT_TRUE(Has(StreamUntil(*seller, "叫价600两"), "叫价600两"));

  // The first process to start owns the auction: the first game process. It dies mid-auction.
  std::string owner = db->Query("select Holder from jade_lease where Name='auction'").Text(size_t{0});
  ServerProcess& first_game = sites_[0]->Server();
  ASSERT_TRUE(owner.ends_with(":" + std::to_string(first_game.Pid()))) << owner;
  ASSERT_EQ(kill(first_game.Pid(), SIGKILL), 0);
  first_game.Wait();
  // Another takes the lease once it runs out and ends the auction when it lapses, a minute after the bid.
  EXPECT_TRUE(Has(StreamUntil(*buyer, "成功地买下了", std::chrono::seconds(90)), "以600两的价格成功地买下了"));
  EXPECT_TRUE(db->Query("select Seller from jade_auction").Eof());
  auto lease = db->Query("select Holder,Fence from jade_lease where Name='auction'");
  EXPECT_NE(lease.Text(size_t{0}), owner);
  EXPECT_EQ(lease.Int64(size_t{1}), 2);
  EXPECT_EQ(db->Query("select C20 from Y where ID=?", {buyer->Id()}).Text(size_t{0}), "0,5");
  EXPECT_EQ(db->Query("select N6 from Y where ID=?", {seller->Id()}).Int64(size_t{0}), seller_silver + 600);
  Holdings after = SiteHoldings(*db);
  EXPECT_EQ(after.money, before.money);  // the price went from the buyer to the seller
  EXPECT_EQ(after.goods, before.goods);
}

TEST_F(SiteProcesses, RoomOneIsServedByAnotherProcessOnceTheLeaseOfItsDeadProcessRunsOut) {
  ServerProcess& room1 = sites_[2]->Server();
  ASSERT_EQ(kill(room1.Pid(), SIGKILL), 0);
  room1.Wait();
  ServedSite spare(pg_->Dsn(), GamePort(), "127.0.0.15");
  std::vector<std::string> room1_and_admin = {"--headless", "--base-port", std::to_string(GamePort()), "--serve", "admin,1"};
  EXPECT_EQ(RunServerCommand(spare.Site().Path(), room1_and_admin).exit_status, 1);  // while the dead one's lease runs
  auto db = Database::Connect({pg_->Dsn(), "", "", "FULL"}, clock_);
  double left = db->Query("select max(Expires)-extract(epoch from clock_timestamp()) from jade_lease where Name in ('room 1','admin')")
                    .Double(size_t{0});
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(left * 1000) + 300));
  auto taker = std::make_unique<ServerProcess>(spare.Site().Path(), GamePort(), std::vector<std::string>{"--serve", "admin,1"});
  ASSERT_TRUE(taker->WaitForOutput(WireToUtf8(" 系统初始化成功。"))) << taker->Output();
  auto player = Player("新来客");
  player->Route(RoomPort(1), "127.0.0.15");
  ASSERT_TRUE(player->Join());
  ASSERT_TRUE(player->EnterRoom(1)) << WireToUtf8(player->LastBody());
  EXPECT_EQ(taker->Stop(), 0);
}

// Asks until the page holds text (the other processes write their figures every second).
bool PageComesToShow(WebPlayer& player, int port, const std::string& path, const std::string& text) {
  return Eventually([&] { return Shows(player.Get(port, path) ? player.LastBody() : "", text); }, std::chrono::seconds(5));
}

TEST_F(SiteProcesses, APlayerMovesToARoomOfAnotherProcessAndTheCountsSumBothRoomProcesses) {
  auto mover = Player("行路人"), watcher = Player("守望者", kGameB.address);
  ASSERT_TRUE(mover->Join()) << WireToUtf8(mover->LastBody());
  ASSERT_TRUE(watcher->Join());
  ASSERT_TRUE(watcher->EnterRoom(2));
  ASSERT_TRUE(mover->EnterRoom(1));
  auto db = Database::Connect({pg_->Dsn(), "", "", "FULL"}, clock_);
  std::string sword = db->Query("insert into W(C1,C2,C5,N3,N4) values('装备','铁剑','拔出了铁剑',30,20) returning ID").Text(size_t{0});
  db->Execute("update Y set C20=? where ID=?", {"0," + sword, mover->Id()});
  ASSERT_TRUE(Command(*mover, RoomPort(1), "装备", sword));  // what he wears goes along
  // Either game process counts the visitors of both room processes.
  EXPECT_TRUE(PageComesToShow(*mover, GamePort(), "/Info.xsl?A=2", "document.write('2');"));
  EXPECT_TRUE(PageComesToShow(*watcher, GamePort(), "/Info.xsl?A=0", "<B>2</B> 人在线"));

  watcher->Stream().ReadFor(std::chrono::milliseconds(100));  // what came before the move
  std::string move = "l=C&a=" + UrlComponent("换房") + "&b=" + UrlComponent("新手村") + "&c=&d=";
  ASSERT_TRUE(Eventually([&] { return mover->Post(RoomPort(1), "/Say.xsl", move) && Has(mover->LastBody(), "Move=1"); }))
      << WireToUtf8(mover->LastBody());
  EXPECT_TRUE(Has(mover->LastBody(), "/LoginChat.xsl?Move=1&Style=")) << WireToUtf8(mover->LastBody());
  ASSERT_TRUE(mover->EnterRoom(2, "/LoginChat.xsl?Move=1&Style=1")) << WireToUtf8(mover->LastBody());
  // Seen there as one who changed rooms: the arrival names the room he came from.
  std::string seen = watcher->Stream().ReadFor(std::chrono::milliseconds(500));
  EXPECT_TRUE(Has(seen, "parent.AddUser('行路人'")) << WireToUtf8(seen);
  EXPECT_TRUE(Has(seen, "'聚贤大厅');")) << WireToUtf8(seen);
  EXPECT_EQ(db->Query("select N11 from Y where ID=?", {mover->Id()}).Int(size_t{0}), RoomPort(2));
  // The move is taken once: the same link again admits nobody.
  auto again = mover->Get(RoomPort(2), "/LoginChat.xsl?Move=1&Style=1");
  ASSERT_TRUE(again);
  EXPECT_FALSE(Has(again->body, "chat1.htm"));
  EXPECT_TRUE(Eventually([&] { return mover->Say("到了") && !Has(mover->LastBody(), "alert"); }));
  EXPECT_TRUE(Has(watcher->Stream().ReadFor(std::chrono::milliseconds(500)), "到了"));
  ASSERT_TRUE(Command(*watcher, RoomPort(2), "观察", "个人", "", "行路人"));
  std::string looked = watcher->LastBody() + watcher->Stream().ReadFor(std::chrono::milliseconds(500));
  EXPECT_TRUE(Has(looked, "身上装备的攻击力为30 防御力为20")) << WireToUtf8(looked);

  // A clean stop takes the process's rooms out of the sums at once.
  EXPECT_EQ(sites_[3]->Server().Stop(), 0);
  EXPECT_TRUE(PageComesToShow(*mover, GamePort(), "/Info.xsl?A=2", "document.write('0');"));
  EXPECT_TRUE(db->Query("select Number from jade_room where Number=2").Eof());
}

// Gather.xsl on a game process, for a visitor of a room of another: the room's process
// checks his slot and gathers (a visitor just come in has no time to spend yet).
TEST_F(SiteProcesses, AVisitorOfARoomOfAnotherProcessGathersThroughTheGamePages) {
  auto player = Player("采集人");
  ASSERT_TRUE(player->Join()) << WireToUtf8(player->LastBody());
  ASSERT_TRUE(player->EnterRoom(2));
  FixedClock clock(kTestNow);
  Database::Connect({pg_->Dsn(), "", "", "FULL"}, clock)->Execute("update Y set T='1' where ID=?", {player->Id()});
  ASSERT_TRUE(player->Post(GamePort(), "/Gather.xsl", "Class=" + UrlComponent("神豆") + "&Num=5"));
  EXPECT_TRUE(Has(player->LastBody(), "采集失败，行动力不足或已经没有神豆可采集了。")) << WireToUtf8(player->LastBody());
}

}  // namespace
}  // namespace jade::test
