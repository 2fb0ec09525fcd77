// Every text a player stores has a limit: beyond it the page refuses with a clear text and
// nothing is written; at the limit it is taken.
#include "db/game_data.h"
#include "pages/page_test_support.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Says;

// The character takes two bytes in wire text, so Chinese(11) is 22 bytes, one character past a
// 20-byte limit. The result is already escaped for use in a form body.
std::string Chinese(size_t characters) {
  std::string text;
  for (size_t i = 0; i < characters; ++i) text += "剑";
  return UrlComponent(text);
}

class TextLimitsTest : public test::PageTest {
 protected:
  // The settings, item 48 listed in C20 and the amounts are enough to found a sect and change
  // work, as the posts at the limit show, so a refusal of those in the loop comes from the text
  // alone.
  void SetUp() override {
    game_.settings.Member = false;
    game_.settings.ChangeWork = 10;
    game_.settings.CreateWG = 1;
    Db().Execute("insert into W(ID,C1,C2,N1,N2) values(48,'道具','创派卡',3,50000)");
    id_ = AddCharacter("王五", "C7='4242',T='1',C8='无',C20='0,48',N6=1000,N3=100,N4=100000");
    cookies_ = " ID=" + std::to_string(id_) + "; Rnd=4242;";
  }
  // size_t{0} reads the first column by its position, so the count needs no column name.
  long long Count(const std::string& sql) { return Db().Query(sql).Int64(size_t{0}); }
  int id_ = 0;
  std::string cookies_;
};

TEST_F(TextLimitsTest, EachStoredTextIsRefusedBeyondItsLimit) {
  // Each body goes just past one limit and keeps its other fields short: 11 or 101 characters
  // against 10 or 100, 41 or 201 bytes against 40 or 200.
  struct Case {
    const char* page;
    std::string body;
    const char* says;
  } cases[] = {
      {"CreateWG.xsl", "Name=" + Chinese(11) + "&Read=x", "武功名称太长了，最多20个字节（10个汉字）。"},
      {"CreateWG.xsl", "Name=" + Chinese(2) + "&Read=" + std::string(201, 'x'), "武功说明太长了，最多200个字节（100个汉字）。"},
      {"CreateMP.xsl", "Name=" + Chinese(11), "门派名称太长了，最多20个字节（10个汉字）。"},
      {"CreateMP.xsl", "Name=" + Chinese(2) + "&URL=" + Chinese(101), "门派说明太长了，最多200个字节（100个汉字）。"},
      {"ChangeWork.xsl", "Work=" + Chinese(11), "职业太长了，最多20个字节（10个汉字）。"},
      {"Register.xsl", "Name=" + UrlComponent("李四娘") + "&Pwd=x&Email=" + std::string(41, 'a'),
       "电子邮件太长了，最多40个字节（20个汉字）。"},
      {"Register.xsl", "Name=" + UrlComponent("李四娘") + "&Pwd=x&Introducer=" + Chinese(11),
       "介绍人太长了，最多20个字节（10个汉字）。"},
      {"Register.xsl", "Name=" + UrlComponent("李四娘") + "&Pwd=x&Work=" + Chinese(11), "职业太长了，最多20个字节（10个汉字）。"},
  };
  for (const auto& c : cases) {
    auto answer = Post(c.page, c.body, cookies_);
    EXPECT_TRUE(Says(answer, c.says)) << c.page << " " << WireToUtf8(answer.body);
  }
  // No row was added to F, P or Y and N6 is still 1000, so the refusals came before anything was
  // written or charged.
  EXPECT_EQ(Count("select count(*) from F"), 0);
  EXPECT_EQ(Count("select count(*) from P"), 0);
  EXPECT_EQ(Count("select count(*) from Y"), 1);
  EXPECT_EQ(Db().Query("select N6 from Y where ID=?", {id_}).Int64(size_t{0}), 1000);

  // At the limit the text is taken.
  EXPECT_TRUE(Says(Post("ChangeWork.xsl", "Work=" + Chinese(10), cookies_), "你成功地更换职业为"));
  // Exactly 20 and 200 bytes pass. The founding has to come before the SetMP.xsl posts, which
  // change the sect this character leads.
  auto founded = Post("CreateMP.xsl", "Name=" + Chinese(10) + "&URL=" + Chinese(100), cookies_);
  EXPECT_TRUE(Says(founded, "你成功地创造了一个门派！")) << WireToUtf8(founded.body);

  // The leader's settings of his sect.
  for (const auto& [body, says] : std::vector<std::pair<std::string, std::string>>{
           {"XZ=1&ZX=" + UrlComponent("正") + "&BBS=" + Chinese(101), "门派说明太长了，最多200个字节（100个汉字）。"},
           {"XZ=" + std::string(41, '1') + "&ZX=x&BBS=x", "入派规定太长了，最多40个字节（20个汉字）。"},
           {"XZ=1&ZX=" + Chinese(21) + "&BBS=x", "正邪太长了，最多40个字节（20个汉字）。"}}) {
    EXPECT_TRUE(Says(Post("SetMP.xsl", body, cookies_), says)) << says;
  }
  // Chinese() returns escaped text, so it is decoded before the comparison with the C4 stored at
  // the founding.
  EXPECT_EQ(Db().Query("select C4 from P").Text(size_t{0}), DecodeFormValue(Chinese(100)));  // unchanged
}

}  // namespace
}  // namespace jade
