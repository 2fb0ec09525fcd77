// The real binary on a temporary copy of the sample site.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/files.h"

#include "db/database.h"
#include "e2e/server_process.h"
#include "platform/encoding.h"
#include "test_support.h"

namespace jade {
namespace {

using test::ServerProcess;

std::string Utf8(const char* wire) { return WireToUtf8(wire); }

TEST(Startup, InitDbThenServeTheSampleSite) {
  test::TempSite site;
  auto init = test::RunServerCommand(site.Path(), {"init-db"});
  ASSERT_EQ(init.exit_status, 0) << init.err;
  EXPECT_NE(init.out.find("Operator account 1, password "), std::string::npos) << init.out;

  // A character left inside a room by an abrupt end of the last run.
  Clock clock;
  {
    auto db = Database::Connect({"sqlite3://db=" + site.File("jade.db"), "", "", "FULL"}, clock);
    db->Execute("insert into Y(C3,N11) values('甲乙',5051)");
  }

  int port = test::FreePortRange(5);
  ServerProcess server(site.Path(), port);
  ASSERT_TRUE(server.WaitForOutput(Utf8(" 系统初始化成功。"))) << server.Output();
  const std::string& out = server.Output();
  EXPECT_NE(out.find(Utf8(" 系统开始运行。")), std::string::npos);
  EXPECT_NE(out.find(Utf8(" 主服务端口") + std::to_string(port) + Utf8("侦听。")), std::string::npos);
  EXPECT_NE(out.find(Utf8(" 数据库连接成功。")), std::string::npos);
  EXPECT_LT(out.find(Utf8(" 数据库连接成功。")), out.find(Utf8(" 读入HTML页面定义。")));
  EXPECT_NE(out.find(Utf8(" 聊天室三(英雄擂台)端口") + std::to_string(port + 3) + Utf8("侦听。")), std::string::npos);
  for (int k = 0; k <= 3; ++k) EXPECT_TRUE(test::CanConnect(port + k)) << k;  // the game port and three rooms
  EXPECT_EQ(server.Stop(), 0);  // SIGTERM ends it cleanly

  auto db = Database::Connect({"sqlite3://db=" + site.File("jade.db"), "", "", "FULL"}, clock);
  EXPECT_EQ(db->Query("select N11 from Y where C3='甲乙'").Int("N11"), 0);

  // A second init-db refuses the filled database and changes nothing.
  auto again = test::RunServerCommand(site.Path(), {"init-db"});
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_NE(again.err.find("already has tables"), std::string::npos) << again.err;
}

TEST(Startup, FailuresGiveOneClearLineAndAnErrorStatus) {
  test::TempSite site;
  ASSERT_EQ(test::RunServerCommand(site.Path(), {"init-db"}).exit_status, 0);
  int port = test::FreePortRange(5);
  std::string base_port = std::to_string(port);

  std::filesystem::remove(site.File("inc/fish.txt"));
  auto no_file = test::RunServerCommand(site.Path(), {"--headless", "--base-port", base_port});
  EXPECT_EQ(no_file.exit_status, 1);
  EXPECT_EQ(no_file.err, "jade-server: cannot read the definition file inc/fish.txt\n");

  site.Write("jade.ini", "[System]\nDSN=postgresql://host=127.0.0.1 port=1 dbname=jade password=secret\n");
  auto no_db = test::RunServerCommand(site.Path(), {"--headless", "--base-port", base_port});
  EXPECT_EQ(no_db.exit_status, 1);
  EXPECT_NE(no_db.err.find("cannot connect to the database postgresql://host=127.0.0.1 port=1 dbname=jade"),
            std::string::npos)
      << no_db.err;
  EXPECT_EQ(no_db.err.find("secret"), std::string::npos);
  EXPECT_EQ(std::count(no_db.err.begin(), no_db.err.end(), '\n'), 1);

  // The port is taken by a running server.
  site.Write("jade.ini", "[System]\nDSN=sqlite3://db=jade.db\n");
  site.Write("inc/fish.txt", "鲤鱼\n");
  ServerProcess first(site.Path(), port);
  ASSERT_TRUE(first.WaitForOutput(Utf8(" 系统初始化成功。"))) << first.Output();
  auto taken = test::RunServerCommand(site.Path(), {"--headless", "--base-port", base_port});
  EXPECT_EQ(taken.exit_status, 1);
  EXPECT_NE(taken.err.find("cannot listen on the game port " + base_port), std::string::npos) << taken.err;
}

TEST(Startup, TheSameServerRunsOnPostgresqlWithOnlyTheDsnChanged) {
  FixedClock clock(test::kTestNow);
  std::unique_ptr<test::TestDatabase> pg;
  JADE_REQUIRE_DB(pg, "postgresql", clock);
  test::TempSite site;
  std::string ini = *ReadWholeFile(site.File("jade.ini"));
  ini.replace(ini.find("DSN=sqlite3://db=jade.db"), 24, "DSN=" + pg->Dsn());
  site.Write("jade.ini", ini);

  auto init = test::RunServerCommand(site.Path(), {"init-db"});
  ASSERT_EQ(init.exit_status, 0) << init.err;
  pg->Db().Execute("insert into Y(C3,N11) values('甲乙',5052)");

  int port = test::FreePortRange(5);
  ServerProcess server(site.Path(), port);
  ASSERT_TRUE(server.WaitForOutput(Utf8(" 系统初始化成功。"))) << server.Output();
  EXPECT_TRUE(test::CanConnect(port));
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_EQ(pg->Db().Query("select N11 from Y where C3='甲乙'").Int("N11"), 0);
}

}  // namespace
}  // namespace jade
