// The feast's pages: Treat.xsl holds a feast for 10000 a guest with a valid session (the
// dispatcher keeps other sites' requests away from both); Feast.xsl attends it.
#include "actions/feast.h"

#include <algorithm>

#include "http/request.h"
#include "pages/page_test_support.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Says;

class FeastPageTest : public test::PageTest {
 protected:
  FeastPageTest() {
    Db().Execute("insert into W(ID,C1,C2,C5,N1,N2,N3,N4,N12) values(75,'酒席','四喜家宴','%2摆下四喜家宴',5,3000,800,1600,0)");
    Db().Execute("insert into W(ID,C1,C2,N1,N2) values(5,'药品','培元丹',5,400)");
  }
  // A login whose silver is set; its cookies.
  std::string Player(const std::string& name, int* id) {
    std::string cookies = RegisterAndLogin(name, "pw", id);
    Db().Execute("update Y set N6=20000 where ID=?", {*id});
    return cookies;
  }
  // A page called the way a browser on the game's pages calls it, from where says, through
  // the row of the game port (5050) that names the handler.
  PageAnswer Call(PageHandler page, const std::string& query, const std::string& cookies, const std::string& origin,
                  const std::string& referer) {
    auto row = std::find_if(kGamePages.get.begin(), kGamePages.get.end(), [&](const PageRow& r) { return r.handler == page; });
    HttpRequest r = GetRequest(row->page, query, cookies);
    r.host = "game.example:5050";
    r.origin = origin;
    r.referer = referer;
    r.peer_address = peer_;
    game_.SetGamePort(5050);
    PageAnswer answer;
    RunPage(kGamePages.get, game_, r, [&](PageAnswer a) { answer = std::move(a); });
    return answer;
  }
  long long Silver(int id) { return Db().Query("select N6 from Y where ID=?", {id}).Int64(size_t{0}); }
  static constexpr const char* kOwn = "http://game.example:5050/Pub.xsl";
};

TEST_F(FeastPageTest, HoldingAFeastOnThePage) {
  int host = 0;
  std::string cookies = Player("张三", &host);
  const char* refused = "你未登录，系统拒绝访问该页\\n请关闭本窗口重新登录。";
  EXPECT_TRUE(Says(Call(TreatPage, "ID=75", "", "", kOwn), refused));  // no session cookie
  EXPECT_TRUE(Says(Call(TreatPage, "ID=75", " ID=" + std::to_string(host) + "; Rnd=123;", "", kOwn), "你是否未登录？"));
  EXPECT_TRUE(Says(Call(TreatPage, "ID=5", cookies, "", kOwn), "酒楼无此酒席。"));  // no feast menu
  EXPECT_TRUE(Says(Call(TreatPage, "ID=7x5", cookies, "", kOwn), "酒楼无此酒席。"));
  EXPECT_EQ(Silver(host), 20000);

  EXPECT_TRUE(Says(Call(TreatPage, "ID=75", cookies, "", kOwn), "办酒席 <B>四喜家宴</B> 成功。"));
  EXPECT_EQ(Silver(host), 17000);
  EXPECT_EQ(CurrentFeast(game_).fee, 10000);
  EXPECT_EQ(CurrentFeast(game_).places, 1);  // no places given counts as one
  EXPECT_TRUE(Says(Call(TreatPage, "ID=75", cookies, "", kOwn), "酒楼正在宴客中，请稍候一会儿。"));
}

TEST_F(FeastPageTest, AttendingOnThePage) {
  int host = 0, guest = 0;
  std::string host_cookies = Player("张三", &host), cookies = Player("李四", &guest);
  EXPECT_TRUE(Says(Call(FeastPage, "", cookies, "", kOwn), "酒楼现在没有人宴客。"));
  Call(TreatPage, "ID=75", host_cookies, "", kOwn);
  EXPECT_TRUE(Says(Call(FeastPage, "", "", "", kOwn), "请关闭本窗口重新登录。"));
  long long charity = Db().Query("select N3 from C").Int64(size_t{0});
  PageAnswer a = Call(FeastPage, "", cookies, "", kOwn);
  EXPECT_TRUE(Says(a, "你参加了张三举办的宴会。花礼金10000两，增加生命1600点,内力800点")) << WireToUtf8(a.body);
  EXPECT_EQ(Silver(guest), 10000);
  EXPECT_EQ(Db().Query("select N3 from C").Int64(size_t{0}), charity + 10000);
  EXPECT_FALSE(FeastRunning(CurrentFeast(game_), clock_.NowSeconds()));
}

TEST(FeastOrigin, TheHeadersAreRead) {
  // Header names come in lower, upper and mixed case and Origin has two spaces before its value;
  // neither may show in the parsed fields.
  RequestHead head = ParseRequestHead(
      "GET /Treat.xsl?ID=75 HTTP/1.1\r\nhost: game.example:5050\r\nREFERER: http://game.example:5050/a\r\n"
      "Origin:  http://game.example:5050\r\nsec-fetch-site: same-origin\r\n\r\n");
  EXPECT_EQ(head.request.host, "game.example:5050");
  EXPECT_EQ(head.request.referer, "http://game.example:5050/a");
  EXPECT_EQ(head.request.origin, "http://game.example:5050");
  EXPECT_EQ(head.request.fetch_site, "same-origin");
  EXPECT_FALSE(IsCrossSiteRequest(head.request, {5050}));
}

}  // namespace
}  // namespace jade
