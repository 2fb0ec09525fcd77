// The administration port of the real server over loopback: it listens at AdminPort moved
// with --base-port (on loopback alone while only loopback is admitted), serves the operators' files (never the settings), logs an operator in
// and shows a list, and answers a POST whose body comes in two pieces once; monitoring reads
// its metrics (the game's answers among them) and health pages without a session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "e2e/http_client.h"
#include "e2e/server_process.h"
#include "game/page_frame.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "test_support.h"

namespace jade {
namespace {

using test::HttpClient;

// A copy of the sample site with its database made (the sample has AdminPort 5060, ten above
// the game port wherever that is); the operator's password.
std::string SiteWithAdminPort(test::TempSite& site) {
  auto init = test::RunServerCommand(site.Path(), {"init-db"});
  EXPECT_EQ(init.exit_status, 0) << init.err;
  size_t at = init.out.find("password ");
  EXPECT_NE(at, std::string::npos) << init.out;
  return at == std::string::npos ? "" : init.out.substr(at + 9, init.out.find(' ', at + 9) - at - 9);
}

// The value of the first sample whose line starts with name_and_labels; -1 when none.
double SampleValue(const std::string& page, const std::string& name_and_labels) {
  size_t at = page.find("\n" + name_and_labels + " ");
  return at == std::string::npos ? -1 : std::stod(page.substr(at + name_and_labels.size() + 2));
}

TEST(AdminEndToEnd, OperatorsFilesLoginAndAListOnTheMovedAdminPort) {
  test::TempSite site;
  std::string password = SiteWithAdminPort(site);
  ASSERT_FALSE(password.empty());

  int port = test::FreePortRange(11);
  int admin_port = port + 10;
  test::ServerProcess server(site.Path(), port);
  ASSERT_TRUE(server.WaitForOutput(WireToUtf8(" 系统初始化成功。"))) << server.Output();
  EXPECT_NE(server.Output().find(WireToUtf8(" 管理区端口" + std::to_string(admin_port) + "侦听。")), std::string::npos);

  HttpClient browser(admin_port);
  auto index = browser.Get("/");
  ASSERT_TRUE(index);
  EXPECT_NE(index->body.find("action=\"/Login.xsl\""), std::string::npos);
  auto script = browser.Get("/makesql.js");
  ASSERT_TRUE(script);
  EXPECT_NE(script->body.find("function M(name, value)"), std::string::npos);
  for (const char* path : {"/jade.ini", "/../jade.ini", "/jade.db", "/..%2Fjade.ini"}) {
    auto refused = browser.Get(path);
    ASSERT_TRUE(refused) << path;
    EXPECT_NE(refused->body.find("不存在。"), std::string::npos) << path;
    EXPECT_EQ(refused->body.find("DSN"), std::string::npos) << path;
  }

  auto list = browser.Get("/WuPin.xsl");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->body, "你未登录，不能操作。");
  // The login's body arrives in two pieces and is answered once, after the second.
  std::string body = "ID=1&Pwd=" + password;
  browser.SendRaw("POST /Login.xsl HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + std::to_string(body.size()) +
                  "\r\n\r\n" + body.substr(0, 4));
  EXPECT_FALSE(browser.Read(std::chrono::milliseconds(200)));
  browser.SendRaw(body.substr(4));
  auto login = browser.Read();
  ASSERT_TRUE(login);
  EXPECT_EQ(login->body, "<script>this.location.href='/admin.htm'</script>");
  std::string cookie = login->Header("Set-Cookie");
  ASSERT_TRUE(cookie.starts_with("AdminToken=")) << cookie;
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_EQ(login->head.find(password), std::string::npos);

  auto goods = browser.Get("/WuPin.xsl", "Cookie: " + cookie.substr(0, cookie.find(';')) + "\r\n");
  ASSERT_TRUE(goods);
  EXPECT_NE(goods->body.find("江 湖 物 品 列 表"), std::string::npos);
  EXPECT_NE(goods->body.find("<a href=/ShowWuPin.xsl?ID="), std::string::npos);
}

TEST(AdminEndToEnd, WithEnabledIpEmptyThePortIsBoundToLoopbackAlone) {
  test::TempSite site;
  ASSERT_FALSE(SiteWithAdminPort(site).empty());
  int port = test::FreePortRange(11);
  test::ServerProcess server(site.Path(), port);
  ASSERT_TRUE(server.WaitForOutput(WireToUtf8(" 系统初始化成功。"))) << server.Output();
  EXPECT_EQ(test::ListeningAddress(port + 10), "0100007F");
  EXPECT_EQ(test::ListeningAddress(port), "00000000");  // the game's port stays open to all
}

TEST(AdminEndToEnd, MetricsAndHealthAreReadWithoutASessionInTheScrapersFormat) {
  test::TempSite site;
  ASSERT_FALSE(SiteWithAdminPort(site).empty());
  int port = test::FreePortRange(11);
  test::ServerProcess server(site.Path(), port);
  ASSERT_TRUE(server.WaitForOutput(WireToUtf8(" 系统初始化成功。"))) << server.Output();
  HttpClient monitor(port + 10);

  auto health = monitor.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_NE(health->status_line.find("200"), std::string::npos);
  EXPECT_EQ(health->body, "ok\ndatabase: ok\nserves: game,admin,1,2,3\n");  // SQLite: no leases

  auto before = monitor.Get("/metrics");
  ASSERT_TRUE(before);
  EXPECT_EQ(before->Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  for (int room = 1; room <= 3; ++room) {
    EXPECT_EQ(SampleValue(before->body, "jade_room_visitors{room=\"" + std::to_string(room) + "\"}"), 0) << room;
  }
  EXPECT_GE(SampleValue(before->body, "jade_connections_open"), 1);  // this one
  EXPECT_EQ(SampleValue(before->body, "jade_streams_dropped_total"), 0);
  EXPECT_GE(SampleValue(before->body, "jade_loop_longest_stall_seconds"), 0);
  EXPECT_GT(SampleValue(before->body, "process_resident_memory_bytes"), 1e6);
  double statements = SampleValue(before->body, "jade_db_statement_duration_seconds_count");
  EXPECT_EQ(SampleValue(before->body, "jade_db_statement_duration_seconds_bucket{le=\"+Inf\"}"), statements);

  HttpClient player(port);
  auto registered = player.Post("/Register.xsl", "Name=" + UrlComponent("看板") + "&Pwd=pw&Sex=" + UrlComponent("男"));
  ASSERT_TRUE(registered);
  auto after = monitor.Get("/metrics");
  ASSERT_TRUE(after);
  EXPECT_GT(SampleValue(after->body, "jade_db_statement_duration_seconds_count"), statements);
  // The registration was a page of the game port; the operators' own requests are not counted.
  EXPECT_EQ(SampleValue(after->body, "jade_page_duration_seconds_count{kind=\"page\"}"),
            SampleValue(before->body, "jade_page_duration_seconds_count{kind=\"page\"}") + 1);
  EXPECT_EQ(SampleValue(after->body, "jade_page_duration_seconds_bucket{kind=\"page\",le=\"+Inf\"}"),
            SampleValue(after->body, "jade_page_duration_seconds_count{kind=\"page\"}"));

  // Prometheus's own checker, where it is at hand (make test fetches it).
  const char* named = std::getenv("JADE_PROMTOOL");
  std::string promtool = named && *named ? named : JADE_PROMTOOL_DEFAULT;
  const char* required = std::getenv("JADE_REQUIRE_PROMTOOL");
  if (!std::filesystem::exists(promtool)) {
    ASSERT_FALSE(required && *required == '1') << "no promtool at " << promtool;
    GTEST_SKIP() << "no promtool at " << promtool << "; the page was checked by hand only";
  }
  site.Write("metrics.txt", after->body);
  std::string command = promtool + " check metrics < " + site.File("metrics.txt") + " > " + site.File("promtool.out") + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadWholeFile(site.File("promtool.out")).value_or("");
}

}  // namespace
}  // namespace jade
