// The administration port of the real server over loopback: it listens at AdminPort moved
// with --base-port, serves the operators' files (never the settings), logs an operator in
// and shows a list, and answers a POST whose body comes in two pieces once.
#include <gtest/gtest.h>

#include "e2e/http_client.h"
#include "e2e/server_process.h"
#include "game/page_frame.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "test_support.h"

namespace jade {
namespace {

using test::HttpClient;

TEST(AdminEndToEnd, OperatorsFilesLoginAndAListOnTheMovedAdminPort) {
  test::TempSite site;
  auto init = test::RunServerCommand(site.Path(), {"init-db"});
  ASSERT_EQ(init.exit_status, 0) << init.err;
  size_t at = init.out.find("password ");
  ASSERT_NE(at, std::string::npos) << init.out;
  std::string password = init.out.substr(at + 9, init.out.find(' ', at + 9) - at - 9);
  std::string ini = ReadWholeFile(site.File("jade.ini")).value_or("");
  size_t key = ini.find("AdminPort=0");
  ASSERT_NE(key, std::string::npos);
  ini.replace(key, 11, "AdminPort=5056");  // six above the game port, wherever that is
  site.Write("jade.ini", ini);

  int port = test::FreePortRange(7);
  int admin_port = port + 6;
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
  browser.SendRaw("POST /Login.xsl HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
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

}  // namespace
}  // namespace jade
