// The real server behind a proxy: clients bound to 127.0.0.1 play the trusted proxy that
// names its client in X-Forwarded-For, clients bound to 127.0.0.2 and up play peers that
// reach the server directly and may write that header themselves.
#include <gtest/gtest.h>

#include <thread>

#include "db/database.h"
#include "e2e/web_player.h"
#include "game/login_throttle.h"
#include "platform/clock.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::HttpClient;
using test::ServedSite;
using test::Shows;
using test::WebPlayer;

constexpr const char* kProxy = "127.0.0.1";
constexpr const char* kWrongPassword = "你的名字或密码不对！";

class BehindAProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.Site().SetKey("jade.ini", "TrustedProxies", kProxy);
    site_.Site().SetKey("jade.ini", "MaxSessionFailures", "3");
    site_.Start();
    ASSERT_TRUE(owner_.Join()) << WireToUtf8(owner_.LastBody());
  }
  // A wrong password for the owner's character, from whoever player is; the page's text.
  std::string WrongLogin(WebPlayer& player) {
    auto answer = player.Post(site_.GamePort(), "/Login.xsl",
                              "ID=" + std::to_string(owner_.Id()) + "&Name=" + UrlComponent("张三") + "&Pwd=wrong&Style=1");
    return answer ? answer->body : "";
  }
  void LockOut(WebPlayer& player) {
    for (int i = 0; i < LoginThrottle::kMaxFailures; ++i) ASSERT_TRUE(Shows(WrongLogin(player), kWrongPassword));
  }
  WebPlayer Through(const std::string& client) {
    WebPlayer player(site_, "过客");
    player.Via(kProxy, client);
    return player;
  }

  ServedSite site_;
  WebPlayer owner_{site_, "张三"};
};

TEST_F(BehindAProxyTest, TheLoginThrottleLocksTheForwardedAddressAndNoOther) {
  WebPlayer guesser = Through("203.0.113.7");
  LockOut(guesser);
  EXPECT_TRUE(Shows(WrongLogin(guesser), kTooManyFailures));
  WebPlayer neighbour = Through("203.0.113.8");  // another client of the same proxy
  EXPECT_TRUE(Shows(WrongLogin(neighbour), kWrongPassword));
  WebPlayer proxy_itself(site_, "过客");
  EXPECT_TRUE(Shows(WrongLogin(proxy_itself), kWrongPassword));
}

TEST_F(BehindAProxyTest, AForwardedForFromAPeerThatIsNoProxyChangesNothing) {
  WebPlayer spoofer(site_, "过客");
  spoofer.Via("127.0.0.2", "203.0.113.9");
  LockOut(spoofer);
  WebPlayer same_peer(site_, "过客");
  same_peer.Via("127.0.0.2");
  EXPECT_TRUE(Shows(WrongLogin(same_peer), kTooManyFailures));  // counted against its own address
  WebPlayer named = Through("203.0.113.9");
  EXPECT_TRUE(Shows(WrongLogin(named), kWrongPassword));  // not against the one it wrote
  EXPECT_TRUE(Shows(WrongLogin(owner_), kWrongPassword));  // nor against the proxy's
}

TEST_F(BehindAProxyTest, TheLogShowsTheForwardedAddress) {
  for (int i = 0; i < 4; ++i) {
    HttpClient guesser(site_.GamePort(), kProxy);
    guesser.Get("/State.xsl", "Cookie: ID=" + std::to_string(owner_.Id()) +
                                  "; Rnd=123456\r\nX-Forwarded-For: 203.0.113.7\r\n");
  }
  EXPECT_TRUE(site_.Server().WaitForOutput(WireToUtf8(" 地址203.0.113.7的会话校验失败过多，一分钟内不再受理。")))
      << site_.Server().Output();
  EXPECT_EQ(site_.Server().Output().find(WireToUtf8(" 地址127.0.0.1的会话校验失败过多")), std::string::npos);
}

TEST_F(BehindAProxyTest, CookiesAreSecureWhenTheProxySaysHttpsAndOnlyThen) {
  struct Case {
    const char* source;
    const char* forwarded_for;
    const char* proto;
    bool secure;
  } cases[] = {
      {kProxy, "203.0.113.7", "https", true},
      {kProxy, "203.0.113.7", "http", false},
      {"127.0.0.2", "203.0.113.7", "https", false},  // a client's own claim
  };
  for (const Case& c : cases) {
    WebPlayer player(site_, "过客");
    player.Via(c.source, c.forwarded_for, c.proto);
    auto login = player.Post(site_.GamePort(), "/Login.xsl",
                             "ID=" + std::to_string(owner_.Id()) + "&Name=" + UrlComponent("张三") + "&Pwd=secret&Style=1");
    ASSERT_TRUE(login) << c.source << " " << c.proto;
    EXPECT_NE(login->head.find("\r\nSet-Cookie: Rnd="), std::string::npos);
    size_t cookies = 0, secure = 0;
    for (size_t at = 0; (at = login->head.find("\r\nSet-Cookie: ", at)) != std::string::npos; ++at, ++cookies) {
      std::string line = login->head.substr(at + 2, login->head.find("\r\n", at + 2) - at - 2);
      secure += line.ends_with("; Secure");
    }
    EXPECT_GT(cookies, 2u);
    EXPECT_EQ(secure, c.secure ? cookies : 0u) << c.source << " " << c.proto;
  }
}

TEST_F(BehindAProxyTest, ABanOfAForwardedAddressRefusesItAtItsFirstRequestAndNoOneElse) {
  WebPlayer banned = Through("203.0.113.7"), other = Through("203.0.113.8");
  ASSERT_TRUE(banned.Join()) << WireToUtf8(banned.LastBody());
  ASSERT_TRUE(banned.EnterRoom(1)) << WireToUtf8(banned.LastBody());
  {
    Clock clock;
    auto db = Database::Connect({"sqlite3://db=" + site_.Site().File("jade.db"), "", "", "FULL"}, clock);
    db->Execute("update Y set C8='高级管理员' where ID=?", {owner_.Id()});
  }
  owner_.Via(kProxy, "198.51.100.5");
  ASSERT_TRUE(owner_.EnterRoom(1)) << WireToUtf8(owner_.LastBody());
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));  // a room takes no post in an entry's first 3 s
  // The room knows each visitor by the address the proxy forwarded for.
  auto looked = owner_.Post(site_.RoomPort(1), "/Say.xsl", "l=C&a=" + UrlComponent("看IP") + "&b=&c=&d=" + UrlComponent("过客"));
  ASSERT_TRUE(looked);
  std::string stream = owner_.Stream().ReadFor(std::chrono::milliseconds(300));
  EXPECT_NE(stream.find("'过客','%2的IP地址为:203.0.113.7'"), std::string::npos) << WireToUtf8(looked->body) << WireToUtf8(stream);
  auto connections = other.Get(site_.RoomPort(1), "/Info.xsl?A=4");
  ASSERT_TRUE(connections);
  for (const char* address : {"<br>203.0.113.7", "<br>198.51.100.5", "<br>203.0.113.8"}) {
    EXPECT_NE(connections->body.find(address), std::string::npos) << address << " " << WireToUtf8(connections->body);
  }
  EXPECT_EQ(connections->body.find("<br>127.0.0.1"), std::string::npos);

  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
  auto said = owner_.Post(site_.RoomPort(1), "/Say.xsl", "l=C&a=" + UrlComponent("封IP") + "&b=203.0.113.7&c=&d=");
  ASSERT_TRUE(said);
  stream = owner_.Stream().ReadFor(std::chrono::milliseconds(300));
  EXPECT_NE(stream.find("IP地址 203.0.113.7 被高级管理员"), std::string::npos) << WireToUtf8(said->body) << WireToUtf8(stream);

  // The banned client's connection through the proxy is let in and closed at its request.
  HttpClient through_proxy(site_.GamePort(), kProxy);
  ASSERT_TRUE(through_proxy.Connected());
  through_proxy.SendRaw("GET /index.htm HTTP/1.1\r\nHost: localhost\r\nX-Forwarded-For: 203.0.113.7\r\n\r\n");
  EXPECT_FALSE(through_proxy.Read(std::chrono::milliseconds(500)));
  EXPECT_TRUE(through_proxy.ClosedByServer());
  EXPECT_FALSE(banned.Get(site_.RoomPort(1), "/Info.xsl?A=0"));
  EXPECT_TRUE(other.Get(site_.GamePort(), "/index.htm"));
  EXPECT_TRUE(other.Get(site_.RoomPort(1), "/Info.xsl?A=0"));
  WebPlayer proxy_itself(site_, "过客");
  EXPECT_TRUE(proxy_itself.Get(site_.GamePort(), "/index.htm"));
}

TEST(ListenAddressEndToEnd, TheGameAndRoomPortsListenOnTheSettingsAddress) {
  ServedSite site;
  site.Site().SetKey("jade.ini", "ListenAddress", "127.0.0.1");
  site.Site().SetKey("jade.ini", "Rooms", "2");
  site.Start();
  for (int k = 0; k <= 2; ++k) EXPECT_EQ(test::ListeningAddress(site.RoomPort(k)), "0100007F") << k;
}

TEST(ListenAddressEndToEnd, WithoutTheSettingThePortsListenOnEveryAddress) {
  ServedSite site;
  site.Site().SetKey("jade.ini", "Rooms", "1");
  site.Start();
  for (int k = 0; k <= 1; ++k) EXPECT_EQ(test::ListeningAddress(site.RoomPort(k)), "00000000") << k;
}

TEST(AdminBehindAProxyEndToEnd, AnOperatorsRequestIsAdmittedByTheForwardedAddress) {
  ServedSite site;
  site.Site().SetKey("jade.ini", "TrustedProxies", kProxy);
  site.Site().SetKey("jade.ini", "EnabledIP", "203.0.113.*");
  site.Start();
  int admin_port = site.GamePort() + 10;
  struct Case {
    const char* source;
    const char* forwarded_for;
    bool admitted;
  } cases[] = {
      {kProxy, "203.0.113.7", true},
      {kProxy, "198.51.100.5", false},   // outside EnabledIP
      {kProxy, "", false},               // the proxy itself is not admitted
      {"127.0.0.2", "203.0.113.7", false},  // no proxy: its own address counts
  };
  for (const Case& c : cases) {
    HttpClient client(admin_port, c.source);
    ASSERT_TRUE(client.Connected()) << c.source;
    std::string forwarded = *c.forwarded_for ? std::string("X-Forwarded-For: ") + c.forwarded_for + "\r\n" : "";
    auto page = client.Get("/", forwarded);
    EXPECT_EQ(page.has_value(), c.admitted) << c.source << " " << c.forwarded_for;
    if (page) {
      EXPECT_NE(page->body.find("action=\"/Login.xsl\""), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace jade
