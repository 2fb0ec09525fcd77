#include "host/host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "admin/admin_service.h"
#include "db/init_db.h"
#include "e2e/server_process.h"
#include "platform/files.h"
#include "test_support.h"

namespace jade {
namespace {

// Runs a game in a temporary copy of the sample site, in this process.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(site_.Path());
    port_ = test::FreePortRange(11);  // the game, three rooms and the sample's AdminPort 5060
  }
  void TearDown() override { std::filesystem::current_path(old_dir_); }

  // Leaves one character with a non-zero N11 and one with zero, so a test can see the first one
  // being cleared. The connection ends with this function, before a Host opens the same file.
  void CreateDatabase() {
    auto db = Database::Connect({"sqlite3://db=jade.db", "", "", "FULL"}, clock_);
    InitializeDatabase(*db, "x");
    db->Execute("insert into Y(C3,N11) values('甲乙',5051)");
    db->Execute("insert into Y(C3,N11) values('丙丁',0)");
  }
  // The log lines without their date-time prefix.
  std::vector<std::string> Messages() const {
    // Cuts at the second blank and keeps it: "2026-12-12 12:00:00 x" becomes " x", which is why
    // the expected messages start with a blank.
    std::vector<std::string> out;
    for (const auto& line : screen_.lines) out.push_back(line.substr(line.find(' ', line.find(' ') + 1)));
    return out;
  }

  test::TempSite site_;
  std::filesystem::path old_dir_;
  int port_ = 0;
  EventLoop loop_;
  FixedClock clock_{test::kTestNow};
  Random random_{1};
  MemoryScreen screen_;
};

TEST_F(HostTest, StartsInTheFixedOrderAndClearsRoomPresence) {
  CreateDatabase();
  Host host(loop_, clock_, random_, screen_);
  Game& game = host.GetGame();
  host.Start(StartOptions{port_, {}});
  host.PrepareDatabase();
  std::string port = std::to_string(port_);
  auto room_line = [&](int k, const char* numeral, const char* name) {
    return std::string(" 聊天室") + numeral + "(" + name + ")端口" + std::to_string(port_ + k) + "侦听。";
  };
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            " 系统开始运行。", " 主服务端口" + port + "侦听。", " 数据库连接成功。",
                            " 读入HTML页面定义。", " 读入表格HTML定义。", " 读入掌门身份定义。", " 读入特效定义。",
                            " 读入鱼类定义。", room_line(1, "一", "聚贤大厅"), room_line(2, "二", "新手村"),
                            room_line(3, "三", "英雄擂台"), " 管理区端口" + std::to_string(port_ + 10) + "侦听。",
                            " 系统初始化成功。"}));
  EXPECT_EQ(screen_.lines.front(), "2026-12-12 12:00:00 系统开始运行。");
  EXPECT_EQ(game.stats.start_time, "2026-12-12 12:00:00");

  const auto& rows = game.View().rows;
  ASSERT_EQ(rows.size(), 5u);  // game, three rooms, administration
  EXPECT_EQ(rows[0].caption, port);
  EXPECT_EQ(rows[0].state, "启动");
  EXPECT_EQ(rows[2].caption, std::to_string(port_ + 2));
  EXPECT_EQ(rows[2].description, "聊天室二服务模块");
  EXPECT_EQ(rows[2].state, "启动");
  EXPECT_EQ(rows[4].caption, std::to_string(port_ + 10));
  EXPECT_EQ(rows[4].description, "管理区服务模块");
  EXPECT_EQ(rows[4].state, "启动");
  EXPECT_EQ(game.room_names, (std::vector<std::string>{"聚贤大厅", "新手村", "英雄擂台"}));  // the rooms' own names

  EXPECT_EQ(game.stats.highest_character_id, 2);
  EXPECT_EQ(game.Db().Query("select Count(*) from Y where N11<>0").Int(size_t{0}), 0);
  EXPECT_TRUE(host.GameService().Tcp().Listening());
}

// Processes on machines whose clocks disagree compare locks and windows on the database's.
TEST_F(HostTest, OnPostgresqlTheGamesClockFollowsTheDatabasesClock) {
  Clock machine;
  std::unique_ptr<test::TestDatabase> pg;
  JADE_REQUIRE_DB(pg, "postgresql", machine);
  InitializeDatabase(pg->Db(), "x");
  site_.SetKey("jade.ini", "DSN", pg->Dsn());
  machine.SetOffsetMicros(int64_t{3600} * 1000000);  // an hour ahead, as a wrong machine clock would be
  {
    Host host(loop_, machine, random_, screen_);
    host.Start(StartOptions{port_, {}});
    EXPECT_LT(std::abs(machine.OffsetMicros()), 1000000);
    EXPECT_TRUE(test::Has(screen_.lines.at(3), "以数据库时钟为准")) << screen_.lines.at(3);
    machine.SetOffsetMicros(-int64_t{600} * 1000000);
    host.OnLeaseTick();  // and keeps following it
    EXPECT_LT(std::abs(machine.OffsetMicros()), 1000000);
    host.Stop();
  }
}

TEST_F(HostTest, AnAdminPortStartsTheAdministrationServiceMovedWithTheGamePort) {
  CreateDatabase();
  site_.SetKey("jade.ini", "AdminPort", "5055");
  port_ = test::FreePortRange(6);
  Host host(loop_, clock_, random_, screen_);
  host.Start(StartOptions{port_, {}});
  std::string admin_port = std::to_string(port_ + 5);
  ASSERT_NE(host.Admin(), nullptr);
  EXPECT_EQ(host.Admin()->Port(), port_ + 5);
  const auto& row = host.GetGame().View().rows.at(4);
  EXPECT_EQ(row.caption, admin_port);
  EXPECT_EQ(row.description, "管理区服务模块");
  EXPECT_EQ(row.state, "启动");
  auto messages = Messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2], " 管理区端口" + admin_port + "侦听。");  // after the rooms
  EXPECT_TRUE(test::CanConnect(port_ + 5));
  EXPECT_EQ(AdminServicePort(0, 6000), 0);
  EXPECT_EQ(AdminServicePort(5060, 5050), 5060);
  EXPECT_EQ(AdminServicePort(5060, 17000), 17010);
}

TEST_F(HostTest, WithoutJadeIniTheDefaultsApplyAndTheDataSourceIsNamed) {
  std::filesystem::remove("jade.ini");
  Host host(loop_, clock_, random_, screen_);
  Game& game = host.GetGame();
  try {
    host.Start(StartOptions{port_, {}});
    FAIL() << "started without a database";
  } catch (const StartupError& e) {
    EXPECT_NE(std::string(e.what()).find("JADE50"), std::string::npos) << e.what();
  }
  ASSERT_GE(Messages().size(), 2u);
  EXPECT_EQ(Messages()[1], " 未找到文件 JADE.INI，将使用默认值。");
  EXPECT_EQ(game.settings.PageSize, 15);
}

TEST_F(HostTest, AMissingDefinitionFileStopsStartUpNamingTheFile) {
  CreateDatabase();
  std::filesystem::remove("inc/table.txt");
  Host host(loop_, clock_, random_, screen_);
  try {
    host.Start(StartOptions{port_, {}});
    FAIL() << "started without table.txt";
  } catch (const StartupError& e) {
    EXPECT_NE(std::string(e.what()).find("inc/table.txt"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Messages().back(), " 读入HTML页面定义。");
}

TEST_F(HostTest, BannedAddressesAreMatchedWholeAndEmptyEntriesNever) {
  AccessLists access;
  EXPECT_FALSE(access.IsBanned(""));
  access.banned[7] = {"10.0.0.5", "甲 2026-12-12"};
  EXPECT_TRUE(access.IsBanned("10.0.0.5"));
  // The near misses go both ways: one address has the banned one as its beginning, the other is
  // itself only the beginning of the banned one.
  EXPECT_FALSE(access.IsBanned("10.0.0.50"));
  EXPECT_FALSE(access.IsBanned("10.0.0."));
}

TEST_F(HostTest, ABrokenDatabaseAtPreparationIsReportedAndTheServerGoesOn) {
  // A database without the game tables: the preparation fails, the server keeps running.
  auto db = Database::Connect({"sqlite3://db=jade.db", "", "", "FULL"}, clock_);
  db->Execute("create table other(x integer)");
  db.reset();
  Host host(loop_, clock_, random_, screen_);
  host.Start(StartOptions{port_, {}});
  host.PrepareDatabase();
  EXPECT_EQ(Messages().back().rfind(" 出现错误，可能是数据库被其他程序独占。(", 0), 0u);  // with the driver's reason
  EXPECT_TRUE(host.GameService().Tcp().Listening());
}

}  // namespace
}  // namespace jade
