// A new player's first visit, through the real server over loopback.
#include <gtest/gtest.h>

#include "e2e/http_client.h"
#include "e2e/server_process.h"
#include "game/page_frame.h"
#include "platform/encoding.h"
#include "test_support.h"

namespace jade {
namespace {

using test::HttpClient;

// The steps form one story and depend on their order: they share one database and one account.
// Later requests name ID 1, which is why the registration answer is checked with a fatal assertion
// before anything else uses that number.
TEST(AccountsEndToEnd, RegisterLogInStatusChangePasswordLogOutAndInAgain) {
  test::TempSite site;
  ASSERT_EQ(test::RunServerCommand(site.Path(), {"init-db"}).exit_status, 0);
  int port = test::FreePortRange(5);
  test::ServerProcess server(site.Path(), port);
  // HttpClient connects once, in its constructor, and does not retry, so the browser below may be
  // made only after the server has said that it is up.
  ASSERT_TRUE(server.WaitForOutput(WireToUtf8(" 系统初始化成功。"))) << server.Output();

  HttpClient browser(port);
  std::string name = UrlComponent("张三丰");
  auto registered = browser.Post("/Register.xsl", "Name=" + name + "&Pwd=secret&Protect=cat&Sex=" + UrlComponent("男") +
                                                      "&Email=&Introducer=&Work=");
  ASSERT_TRUE(registered);
  ASSERT_NE(registered->body.find("你的登录ID号为：1，请记好了。"), std::string::npos) << WireToUtf8(registered->body);

  auto login = browser.Post("/Login.xsl", "ID=1&Name=" + name + "&Pwd=secret&Style=1");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->body, "<script>this.location.href='/main1.htm'</script>");
  // HttpClient keeps no cookies of its own. The session lives in this string, and a request that
  // leaves it out comes as a stranger.
  std::string cookies = login->CookieHeader();

  auto state = browser.Get("/State.xsl", cookies);
  ASSERT_TRUE(state);
  EXPECT_NE(state->body.find("昵称:张三丰"), std::string::npos);

  auto changed = browser.Post("/ChangePwd.xsl", "ID=1&Name=" + name + "&OldPwd=secret&NewPwd=better", cookies);
  ASSERT_TRUE(changed);
  EXPECT_NE(changed->body.find("密码修改成功。"), std::string::npos);
  auto still = browser.Get("/State.xsl", cookies);  // the session survives a password change
  ASSERT_TRUE(still);
  EXPECT_NE(still->body.find("昵称:张三丰"), std::string::npos);

  auto exit = browser.Get("/Exit.xsl", cookies);
  ASSERT_TRUE(exit);
  EXPECT_NE(exit->head.find("Set-Cookie: Rnd=; path=/"), std::string::npos);
  // Sent without cookies, so the answer depends on the form alone: the password replaced above
  // must no longer open the account.
  auto old_password = browser.Post("/Login.xsl", "ID=1&Name=" + name + "&Pwd=secret&Style=1");
  ASSERT_TRUE(old_password);
  EXPECT_NE(old_password->body.find("你的名字或密码不对！"), std::string::npos);

  auto again = browser.Post("/Login.xsl", "ID=1&Name=" + name + "&Pwd=better&Style=1");
  ASSERT_TRUE(again);
  std::string new_cookies = again->CookieHeader();

  // A second login elsewhere ends the first session.
  HttpClient other(port);
  auto elsewhere = other.Post("/Login.xsl", "ID=1&Name=" + name + "&Pwd=better&Style=1");
  ASSERT_TRUE(elsewhere);
  // Two checks are needed here. The first session's cookies must be refused, and the second's must
  // still show the status sheet, or a server that had thrown out both logins would pass.
  auto ended = browser.Get("/State.xsl", new_cookies);
  ASSERT_TRUE(ended);
  EXPECT_NE(ended->body.find("你是否未登录？"), std::string::npos);
  auto current = other.Get("/State.xsl", elsewhere->CookieHeader());
  ASSERT_TRUE(current);
  EXPECT_NE(current->body.find("昵称:张三丰"), std::string::npos);
}

}  // namespace
}  // namespace jade
