// Pages that change the game, reached from another site (a link or a form on a foreign
// page, with the player's cookies): refused, and nothing of the player changes; the same
// pages from the game's own pages still work.
#include "pages/page_test_support.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Says;

class CrossSiteTest : public test::PageTest {
 protected:
  void SetUp() override {
    game_.SetGamePort(5050);
    Db().Execute("insert into W(ID,C1,C2,N1,N2) values(5,'药品','培元丹',5,400)");
    AddCharacter("李四", "C5='张三'");
    id_ = AddCharacter("张三", "C7='4242',C5='李四',C10='0,1,2',C20='0,5',N6=5000");
    cookies_ = " ID=" + std::to_string(id_) + "; Rnd=4242;";
  }
  PageAnswer Visit(const std::string& path, const std::string& query, const std::string& fetch_site,
                   const std::string& referer) {
    HttpRequest r = GetRequest(path, query, cookies_);
    r.host = "game.example:5050";
    r.fetch_site = fetch_site;
    r.referer = referer;
    std::optional<PageAnswer> answer;
    RunPage(kGamePages.get, game_, r, [&](PageAnswer a) { answer = std::move(a); });
    return answer.value_or(PageAnswer("<no answer>"));
  }
  std::string Row() {
    auto y = Db().Query("select C5,C10,C20,N6,N15,N16 from Y where ID=?", {id_});
    std::string row;
    for (size_t i = 0; i < 6; ++i) row += y.Text(i) + "|";
    return row;
  }
  int id_ = 0;
  std::string cookies_;
};

TEST_F(CrossSiteTest, AForeignPageCannotMakeAPlayerDivorceWipeArtsPawnOrBuy) {
  std::string before = Row();
  struct Case {
    const char* page;
    const char* query;
  } pages[] = {{"LiFen.xsl", ""}, {"FeiWuGong.xsl", ""}, {"Dan.xsl", "ID=5"}, {"Mai.xsl", "ID=5"}, {"Treat.xsl", "ID=5"}};
  for (const auto& p : pages) {
    for (const auto& [fetch_site, referer] : std::vector<std::pair<std::string, std::string>>{
             {"cross-site", ""}, {"", "http://evil.example/page.htm"}, {"", "http://game.example:9999/"}}) {
      PageAnswer a = Visit(p.page, p.query, fetch_site, referer);
      EXPECT_TRUE(Says(a, "该操作只能从本站的页面进行。")) << p.page << " " << referer << WireToUtf8(a.body);
    }
  }
  EXPECT_EQ(Row(), before);
  // From the game's own pages the page does its work.
  EXPECT_TRUE(Says(Visit("LiFen.xsl", "", "same-origin", "http://game.example:5050/main1.htm"), "你与李四离婚成功。"));
}

}  // namespace
}  // namespace jade
