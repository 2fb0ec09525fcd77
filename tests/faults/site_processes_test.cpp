// A site on four processes over one PostgreSQL, each on its own loopback address with the
// same port numbers, as machines behind a load balancer would be: two serve the game's
// pages, one the operators and room 1, one rooms 2 and 3.
#include <gtest/gtest.h>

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

// What the player's push stream brings until it holds text (or 5 s have passed).
std::string StreamUntil(WebPlayer& player, const std::string& text) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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
bool Command(WebPlayer& player, int port, const std::string& word, const std::string& b, const std::string& c = "") {
  std::string body = "l=C&a=" + UrlComponent(word) + "&b=" + UrlComponent(b) + "&c=" + UrlComponent(c) + "&d=";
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

// Asks until the page holds text (the other processes write their figures every second).
bool PageComesToShow(WebPlayer& player, int port, const std::string& path, const std::string& text) {
  return Eventually([&] { return Shows(player.Get(port, path) ? player.LastBody() : "", text); }, std::chrono::seconds(5));
}

TEST_F(SiteProcesses, APlayerMovesToARoomOfAnotherProcessAndTheCountsSumBothRoomProcesses) {
  auto mover = Player("行路人"), watcher = Player("守望者", kGameB.address);
  ASSERT_TRUE(mover->Join()) << WireToUtf8(mover->LastBody());
  ASSERT_TRUE(watcher->Join());
  ASSERT_TRUE(watcher->EnterRoom(3));
  ASSERT_TRUE(mover->EnterRoom(1));
  // Either game process counts the visitors of both room processes.
  EXPECT_TRUE(PageComesToShow(*mover, GamePort(), "/Info.xsl?A=2", "document.write('2');"));
  EXPECT_TRUE(PageComesToShow(*watcher, GamePort(), "/Info.xsl?A=0", "<B>2</B> 人在线"));

  watcher->Stream().ReadFor(std::chrono::milliseconds(100));  // what came before the move
  std::string move = "l=C&a=" + UrlComponent("换房") + "&b=" + UrlComponent("英雄擂台") + "&c=&d=";
  ASSERT_TRUE(Eventually([&] { return mover->Post(RoomPort(1), "/Say.xsl", move) && Has(mover->LastBody(), "Move=1"); }))
      << WireToUtf8(mover->LastBody());
  EXPECT_TRUE(Has(mover->LastBody(), "/LoginChat.xsl?Move=1&Style=")) << WireToUtf8(mover->LastBody());
  ASSERT_TRUE(mover->EnterRoom(3, "/LoginChat.xsl?Move=1&Style=1")) << WireToUtf8(mover->LastBody());
  // Seen there as one who changed rooms: the arrival names the room he came from.
  std::string seen = watcher->Stream().ReadFor(std::chrono::milliseconds(500));
  EXPECT_TRUE(Has(seen, "parent.AddUser('行路人'")) << WireToUtf8(seen);
  EXPECT_TRUE(Has(seen, "'聚贤大厅');")) << WireToUtf8(seen);
  auto db = Database::Connect({pg_->Dsn(), "", "", "FULL"}, clock_);
  EXPECT_EQ(db->Query("select N11 from Y where ID=?", {mover->Id()}).Int(size_t{0}), RoomPort(3));
  // The move is taken once: the same link again admits nobody.
  auto again = mover->Get(RoomPort(3), "/LoginChat.xsl?Move=1&Style=1");
  ASSERT_TRUE(again);
  EXPECT_FALSE(Has(again->body, "chat1.htm"));
  EXPECT_TRUE(Eventually([&] { return mover->Say("到了") && !Has(mover->LastBody(), "alert"); }));
  EXPECT_TRUE(Has(watcher->Stream().ReadFor(std::chrono::milliseconds(500)), "到了"));

  // A clean stop takes the process's rooms out of the sums at once.
  EXPECT_EQ(sites_[3]->Server().Stop(), 0);
  EXPECT_TRUE(PageComesToShow(*mover, GamePort(), "/Info.xsl?A=2", "document.write('0');"));
  EXPECT_TRUE(db->Query("select Number from jade_room where Number=3").Eof());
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
