// A site on four processes over one PostgreSQL, each on its own loopback address with the
// same port numbers, as machines behind a load balancer would be: two serve the game's
// pages, one the operators and room 1, one rooms 2 and 3.
#include <gtest/gtest.h>

#include "e2e/web_player.h"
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

}  // namespace
}  // namespace jade::test
