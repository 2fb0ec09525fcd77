// The real binary on a temporary copy of the sample site.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/files.h"

#include "db/database.h"
#include "e2e/http_client.h"
#include "e2e/server_process.h"
#include "game/page_frame.h"
#include "platform/encoding.h"
#include "test_support.h"

namespace jade {
namespace {

using test::ServerProcess;

// The literals here are in the encoding of the game's pages, while the console prints UTF-8. Page
// bodies are therefore compared directly and console lines through this.
std::string Utf8(const char* wire) { return WireToUtf8(wire); }

TEST(Startup, InitDbThenServeTheSampleSite) {
  test::TempSite site;
  auto init = test::RunServerCommand(site.Path(), {"init-db"});
  ASSERT_EQ(init.exit_status, 0) << init.err;
  EXPECT_NE(init.out.find("Operator account 1, password "), std::string::npos) << init.out;

  // A character left inside a room by an abrupt end of the last run.
  Clock clock;
  {
    // The connection has its own block, so it is closed before the server opens the same file.
    auto db = Database::Connect({"sqlite3://db=" + site.File("jade.db"), "", "", "FULL"}, clock);
    db->Execute("insert into Y(C3,N11) values('甲乙',5051)");
  }

  int port = test::FreePortRange(5);
  ServerProcess server(site.Path(), port);
  ASSERT_TRUE(server.WaitForOutput(Utf8(" 系统初始化成功。"))) << server.Output();
  // A reference to the text gathered so far. The ready message comes last, so the earlier lines
  // are in it once the wait above succeeds.
  const std::string& out = server.Output();
  EXPECT_NE(out.find(Utf8(" 系统开始运行。")), std::string::npos);
  EXPECT_NE(out.find(Utf8(" 主服务端口") + std::to_string(port) + Utf8("侦听。")), std::string::npos);
  EXPECT_NE(out.find(Utf8(" 数据库连接成功。")), std::string::npos);
  EXPECT_LT(out.find(Utf8(" 数据库连接成功。")), out.find(Utf8(" 读入HTML页面定义。")));
  EXPECT_NE(out.find(Utf8(" 聊天室三(英雄擂台)端口") + std::to_string(port + 3) + Utf8("侦听。")), std::string::npos);
  for (int k = 0; k <= 3; ++k) EXPECT_TRUE(test::CanConnect(port + k)) << k;  // the game port and three rooms
  EXPECT_EQ(server.Stop(), 0);  // SIGTERM ends it cleanly

  // Opened after the server has exited. The row left at 5051 must now read 0: nobody is in a room
  // after a start and a clean stop.
  auto db = Database::Connect({"sqlite3://db=" + site.File("jade.db"), "", "", "FULL"}, clock);
  EXPECT_EQ(db->Query("select N11 from Y where C3='甲乙'").Int("N11"), 0);

  // A second init-db refuses the filled database and changes nothing.
  auto again = test::RunServerCommand(site.Path(), {"init-db"});
  // This is the database just served, so init-db meets its tables and must give status 1.
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_NE(again.err.find("already has tables"), std::string::npos) << again.err;
}

// Three failures in turn on one site, with the files repaired in between. The starts that must
// fail run through RunServerCommand, which also proves that they end by themselves.
TEST(Startup, FailuresGiveOneClearLineAndAnErrorStatus) {
  test::TempSite site;
  ASSERT_EQ(test::RunServerCommand(site.Path(), {"init-db"}).exit_status, 0);
  int port = test::FreePortRange(5);
  std::string base_port = std::to_string(port);

  std::filesystem::remove(site.File("inc/fish.txt"));
  // The database is in order here, so the missing definition file is the only thing in the way.
  // The whole of standard error is compared, which rules out any further line.
  auto no_file = test::RunServerCommand(site.Path(), {"--headless", "--base-port", base_port});
  EXPECT_EQ(no_file.exit_status, 1);
  EXPECT_EQ(no_file.err, "jade-server: cannot read the definition file inc/fish.txt\n");

  site.Write("jade.ini", "[System]\nDSN=postgresql://host=127.0.0.1 port=1 dbname=jade password=secret\n");
  // fish.txt is still missing, yet the complaint is about the database: the connection is tried
  // before the definition files are read.
  auto no_db = test::RunServerCommand(site.Path(), {"--headless", "--base-port", base_port});
  EXPECT_EQ(no_db.exit_status, 1);
  EXPECT_NE(no_db.err.find("cannot connect to the database postgresql://host=127.0.0.1 port=1 dbname=jade"),
            std::string::npos)
      << no_db.err;
  // The message repeats the data source but must leave its password out. The line count after it
  // keeps a longer driver message from spilling over.
  EXPECT_EQ(no_db.err.find("secret"), std::string::npos);
  EXPECT_EQ(std::count(no_db.err.begin(), no_db.err.end(), '\n'), 1);

  // The port is taken by a running server.
  site.Write("jade.ini", "[System]\nDSN=sqlite3://db=jade.db\n");
  // The file goes back before the next start, or that would fail for the first reason and never
  // reach the port.
  site.Write("inc/fish.txt", "鲤鱼\n");
  ServerProcess first(site.Path(), port);
  ASSERT_TRUE(first.WaitForOutput(Utf8(" 系统初始化成功。"))) << first.Output();
  auto taken = test::RunServerCommand(site.Path(), {"--headless", "--base-port", base_port});
  EXPECT_EQ(taken.exit_status, 1);
  EXPECT_NE(taken.err.find("cannot listen on the game port " + base_port), std::string::npos) << taken.err;
}

TEST(Startup, ServingPartOfTheSiteNeedsPostgresqlAndAListOfKnownParts) {
  test::TempSite site;
  ASSERT_EQ(test::RunServerCommand(site.Path(), {"init-db"}).exit_status, 0);
  std::string base_port = std::to_string(test::FreePortRange(11));
  struct Case {
    const char* list;
    int status;
    const char* says;
  } cases[] = {
      {"game,1", 1, "jade-server: --serve needs PostgreSQL: on this database one process serves the whole site\n"},
      {"game,lobby", 2, "jade-server: --serve takes game, admin and room numbers separated by commas, not \"lobby\"\n"},
      {"game,,1", 2, "jade-server: --serve takes game, admin and room numbers separated by commas, not \"\"\n"},
      {"0", 2, "jade-server: --serve takes game, admin and room numbers separated by commas, not \"0\"\n"},
      {"game,admin,1,2,9", 1, "jade-server: --serve names room 9, but the site has 3 rooms\n"},
  };
  for (const Case& c : cases) {
    auto run = test::RunServerCommand(site.Path(), {"--headless", "--base-port", base_port, "--serve", c.list});
    EXPECT_EQ(run.exit_status, c.status) << c.list;
    EXPECT_EQ(run.err, c.says) << c.list;
  }
}

TEST(Startup, AnOdbcSourceThatCannotConnectStopsItNamingTheSourceNeverThePassword) {
  // Without data sources the test is skipped, unless this run declares the engine required; then
  // the assertion makes their absence a failure.
  if (!std::getenv("ODBCINI")) {
    ASSERT_FALSE(test::EngineRequired("odbc-sqlite")) << "no ODBC data sources";
    GTEST_SKIP() << "no ODBC data sources (make test names them with scripts/with-odbc.sh)";
  }
  test::IgnoreOdbcDriverLeaks();
  test::TempSite site;
  std::string base_port = std::to_string(test::FreePortRange(5));
  // The ports are chosen once for all three rounds, since no round leaves a server running. Each
  // one rewrites jade.ini with another source and the same password, which must not show up in the
  // message.
  for (const char* source : {"no_such_source", "jade_missing_driver", "jade_nowhere"}) {
    site.Write("jade.ini", std::string("[System]\nDSN=") + source + "\nUID=jade\nPWD=topsecret\n");
    auto failed = test::RunServerCommand(site.Path(), {"--headless", "--base-port", base_port});
    EXPECT_EQ(failed.exit_status, 1) << source;
    EXPECT_NE(failed.err.find(std::string("cannot connect to the database ") + source + ": "), std::string::npos)
        << failed.err;
    EXPECT_EQ(failed.err.find("topsecret"), std::string::npos) << failed.err;
    // What follows the source name is the reason for the failure, and it has to stay on the same
    // single line.
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
  }
}

TEST(Startup, SighupReloadsTheConfigurationAndTheServerGoesOn) {
  test::TempSite site;
  ASSERT_EQ(test::RunServerCommand(site.Path(), {"init-db"}).exit_status, 0);
  int port = test::FreePortRange(5);
  ServerProcess server(site.Path(), port);
  ASSERT_TRUE(server.WaitForOutput(Utf8(" 系统初始化成功。"))) << server.Output();

  // A definition file gone before the reload: said, and the definitions in force stay.
  std::filesystem::remove(site.File("inc/fish.txt"));
  // The default action of SIGHUP is to end a process, so the signal may be sent only after the
  // ready message, when the server is known to be up.
  ASSERT_EQ(kill(server.Pid(), SIGHUP), 0);
  ASSERT_TRUE(server.WaitForOutput(Utf8(" 重新载入INC定义信息失败，原有定义仍然有效："))) << server.Output();
  EXPECT_TRUE(test::CanConnect(port));
  site.Write("inc/fish.txt", "鲤鱼\n");
  // The file is back before this signal. Success has another message than the failure above, so
  // the wait cannot be satisfied by old output.
  ASSERT_EQ(kill(server.Pid(), SIGHUP), 0);
  ASSERT_TRUE(server.WaitForOutput(Utf8(" 重新载入INI参数设置和INC定义信息成功。"))) << server.Output();
  // A room's port this time, to show that the rooms outlive a reload as well as the game port.
  EXPECT_TRUE(test::CanConnect(port + 1));
  EXPECT_EQ(server.Stop(), 0);
}

// The same server on each database, with only the data source changed: init-db, then a
// new player registers, logs in and enters a room.
class EngineStartup : public ::testing::TestWithParam<std::string> {};

TEST_P(EngineStartup, TheSameServerRunsWithOnlyTheDataSourceChanged) {
  FixedClock clock(test::kTestNow);
  // Declared before the server, so it is destroyed after it and the database outlasts the process
  // that uses it.
  std::unique_ptr<test::TestDatabase> db;
  JADE_REQUIRE_DB(db, GetParam(), clock);
  test::TempSite site;
  std::string ini = *ReadWholeFile(site.File("jade.ini"));
  // 24 is the length of the text replaced. The rest of the sample jade.ini stays as it is, which
  // is the point of the test.
  ini.replace(ini.find("DSN=sqlite3://db=jade.db"), 24, "DSN=" + db->Dsn());
  // This source needs a user name. The line ends on both sides make the search match an empty UID
  // line and nothing longer.
  if (GetParam() == "odbc-postgresql") ini.replace(ini.find("\nUID=\n"), 6, "\nUID=jade\n");
  site.Write("jade.ini", ini);

  // Fills the engine's own database with the tables; the player registered below is then the first
  // and gets ID 1.
  auto init = test::RunServerCommand(site.Path(), {"init-db"});
  ASSERT_EQ(init.exit_status, 0) << init.err;
  int port = test::FreePortRange(5);
  ServerProcess server(site.Path(), port);
  ASSERT_TRUE(server.WaitForOutput(Utf8(" 系统初始化成功。"))) << server.Output();

  test::HttpClient browser(port);
  std::string name = UrlComponent("张三丰");
  auto registered = browser.Post("/Register.xsl", "Name=" + name + "&Pwd=secret&Protect=cat&Sex=" +
                                                      UrlComponent("男") + "&Email=&Introducer=&Work=");
  ASSERT_TRUE(registered);
  ASSERT_NE(registered->body.find("你的登录ID号为：1，请记好了。"), std::string::npos) << WireToUtf8(registered->body);
  auto login = browser.Post("/Login.xsl", "ID=1&Name=" + name + "&Pwd=secret&Style=1");
  ASSERT_TRUE(login);
  auto state = browser.Get("/State.xsl", login->CookieHeader());
  ASSERT_TRUE(state);
  EXPECT_NE(state->body.find("昵称:张三丰"), std::string::npos);

  test::HttpClient room(port + 1);
  // The cookies come from the game port and are presented on the room's port: the login counts for
  // both.
  auto entered = room.Get("/LoginChat.xsl?Style=1", login->CookieHeader());
  ASSERT_TRUE(entered);
  EXPECT_NE(entered->head.find("Set-Cookie: cID="), std::string::npos) << WireToUtf8(entered->body);
  // Read straight from the database, past the server, so it shows that entering the room was
  // stored and not just answered.
  EXPECT_NE(db->Db().Query("select N11 from Y where ID=1").Int("N11"), 0);  // in a room

  // Pages asked for together (on a database server their reads go out as one round trip):
  // each is answered, and one connection's answers keep their order, a deposit between
  // two status sheets included.
  db->Db().Execute("update Y set N6=500, N8=0 where ID=1");
  std::string cookie = login->CookieHeader();
  std::string get_state = "GET /State.xsl HTTP/1.1\r\nHost: localhost\r\n" + cookie + "\r\n";
  // The length is written by hand and must match the body: Num=120 is 7 bytes. If it were longer,
  // the server would take the start of the next request for the rest of this one.
  std::string deposit = "POST /Save.xsl HTTP/1.1\r\nHost: localhost\r\n" + cookie +
                        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n\r\nNum=120";
  std::vector<std::unique_ptr<test::HttpClient>> together;
  // All four connect before anything is sent, so their requests reach the server close together.
  for (int i = 0; i < 4; ++i) together.push_back(std::make_unique<test::HttpClient>(port));
  for (auto& client : together) client->SendRaw(get_state);
  // The first connection now has three requests under way: a sheet, the deposit and another sheet,
  // the last two in one piece and without waiting for an answer.
  together[0]->SendRaw(deposit + get_state);
  for (auto& client : together) {
    auto sheet = client->Read();
    ASSERT_TRUE(sheet);
    // The first connection's own deposit comes after its first sheet; the others' may come either side of it.
    const char* expected = client == together[0] ? "<td>存款:0" : "昵称:张三丰";
    EXPECT_NE(sheet->body.find(expected), std::string::npos) << WireToUtf8(sheet->body);
  }
  // The second answer on this connection must be the deposit's and the third a sheet with 120 in
  // it, up from 0. Answers out of order, or a sheet read before the deposit was stored, would fail
  // here.
  auto deposited = together[0]->Read();
  ASSERT_TRUE(deposited);
  EXPECT_NE(deposited->body.find("存进了钱庄"), std::string::npos) << WireToUtf8(deposited->body);
  auto after = together[0]->Read();
  ASSERT_TRUE(after);
  EXPECT_NE(after->body.find("<td>存款:120"), std::string::npos) << WireToUtf8(after->body);
  EXPECT_EQ(server.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineStartup, ::testing::Values("postgresql", "odbc-sqlite", "odbc-postgresql"),
                         [](const auto& info) {
                           // gtest allows only letters, digits and underscores in these names, so
                           // odbc-sqlite becomes odbc_sqlite.
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace jade
