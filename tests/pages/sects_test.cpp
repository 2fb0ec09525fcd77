// Sects: the list and the fellow members, joining, founding, the leader's settings, seizing
// the leadership, leaving and expelling, the leader's wage; the refusals in their order,
// the cards spent with the change they make, and the announcements after the writes.
#include "pages/sects.h"

#include <limits>

#include "chat/chat_harness.h"
#include "pages/page_test_support.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Says;

// These IDs are the numbers that stand in a character's C20 list, so the rows added in SetUp must
// use the same ones.
constexpr int kFoundingCard = 48;
constexpr int kSeizingCard = 49;

// Sects are rows of P (C1 the name, C2 the named leader, C3 whether joining is open), and a
// character belongs to one through the name in C8, with his title in C9. Tests set up both sides
// directly and then check both after a page has run, since many pages must change them together or
// not at all.
class SectsTest : public test::PageTest {
 protected:
  void SetUp() override {
    game_.settings.PageSize = 15;
    // Item 50 is no card. It stands in the C20 lists so that a page has to find the right number
    // and leave the others where they are.
    Db().Execute("insert into W(ID,C1,C2,N1,N2) values(?,'道具','创派卡',3,50000),(?,'道具','夺位卡',3,30000),"
                 "(50,'药品','金创药',3,10)",
                 {kFoundingCard, kSeizingCard});
  }
  // A logged-in character; its cookie text goes to cookies_.
  int Player(const std::string& name, const std::string& columns = "C8='无'") {
    // The caller's columns come last, so they can override T: SQLite uses the rightmost of two
    // assignments to the same column, which is how a test makes a character with T='0'.
    int id = AddCharacter(name, "C7='4242',T='1'," + columns);
    cookies_ = " ID=" + std::to_string(id) + "; Rnd=4242;";
    return id;
  }
  int Sect(const std::string& name, const std::string& leader, const std::string& open = "1") {
    // The description carries a tag so that the list test can see it escaped.
    Db().Execute("insert into P(C1,C2,C3,C4,C5) values(?,?,?,'说明 <b>','正')", {name, leader, open});
    return Db().Query("select ID from P where C1=?", {name}).Int("ID");
  }
  std::string Y(int id, const std::string& column) {
    return Db().Query("select " + column + " from Y where ID=?", {id}).Text(size_t{0});
  }
  long long YNumber(int id, const std::string& column) {
    return Db().Query("select " + column + " from Y where ID=?", {id}).Int64(size_t{0});
  }
  std::string P(const std::string& sect, const std::string& column) {
    auto p = Db().Query("select " + column + " from P where C1=?", {sect});
    return p.Eof() ? "<none>" : p.Text(size_t{0});
  }
  // A statement on Y that fails: the page's writes must all stay undone.
  void BreakUpdatesOfY() {
    // The trigger stays for the rest of the test and also stops Player, which updates Y itself.
    // Call this after the characters have been made.
    Db().Execute("create trigger no_y before update on Y begin select raise(abort, 'broken'); end");
  }
  std::string Utf8(const PageAnswer& a) { return WireToUtf8(a.body); }

  std::string cookies_;
};

// ---------------------------------------------------------------------------------------
// MP.xsl, TM.xsl

TEST_F(SectsTest, TheSectListShowsEachSectWithItsLinksAndPages) {
  EXPECT_EQ(Get("MP.xsl").body, kNotLoggedInScript);  // unframed, the handler never runs
  // An ID cookie is enough for this list; no character with that ID exists here.
  auto empty = Get("MP.xsl", "", " ID=1;").body;
  EXPECT_NE(empty.find("第一页　上一页　下一页　最后一页　第1页/共1页 共0个门派"), std::string::npos) << WireToUtf8(empty);
  int open = Sect("武当派", "张三");
  Sect("少林派", "无", "0");
  // 少林派 was added second, so its place at the top can only come from its 9 members.
  Db().Execute("update P set N1=9 where C1='少林派'");
  auto list = Get("MP.xsl", "", " ID=1;").body;
  EXPECT_EQ(list.rfind(game_.definitions.PageHeader + "<p>江 湖 门 派 列 表</P>" + game_.definitions.WorkList[0] +
                           game_.definitions.WorkList[1] + "<td>门派名<td>正邪<td>掌门人<td>弟子数<td>说明<td>操作设置",
                       0),
            0u);
  // The same description appears in two forms: HTML-escaped in the cell and percent-encoded in the
  // link to the settings form.
  size_t shaolin = list.find("<td>少林派<td>正<td>无<td>9<td>说明 &lt;b&gt;<td><a href=SetMP.htm?%CB%B5%C3%F7%20%3Cb%3E>掌门设置</a>");
  size_t wudang = list.find("<td>武当派<td>正<td>张三<td>0<td>");
  ASSERT_NE(shaolin, std::string::npos) << WireToUtf8(list);
  EXPECT_LT(shaolin, wudang);  // the most members first
  EXPECT_NE(list.find("掌门设置</a> | <a href=JoinMP.xsl?ID=" + std::to_string(open) + ">加入本派</a>"), std::string::npos);
  // Both searches look for the next settings link that is followed by another link. Starting at
  // 少林派 they must land on the one in 武当派's row, which means that 少林派's own row has no join link.
  EXPECT_EQ(list.find("掌门设置</a> | ", shaolin), list.find("掌门设置</a> | ", wudang));  // closed: no join link
  EXPECT_NE(list.find("</table>\r\n第一页"), std::string::npos);

  // With one sect to a page, Page counts from 0, so Page=1 shows the second sect. Two sects give
  // three pages (2 / 1 + 1), the last of them empty; Page=7 is brought back to that one, and text
  // that is no number counts as 0.
  game_.settings.PageSize = 1;
  struct Case {
    const char* query;
    bool shaolin, wudang;
    const char* pager;
  } cases[] = {
      {"Page=1", false, true, "第2页/共3页 共2个门派"},
      {"Page=7", false, false, "第3页/共3页 共2个门派"},  // past the end: the last page, empty
      {"Page=x", true, false, "第1页/共3页 共2个门派"},
  };
  for (const auto& c : cases) {
    auto paged = Get("MP.xsl", c.query, " ID=1;").body;
    EXPECT_EQ(paged.find("少林派") != std::string::npos, c.shaolin) << c.query;
    EXPECT_EQ(paged.find("武当派") != std::string::npos, c.wudang) << c.query;
    EXPECT_NE(paged.find(c.pager), std::string::npos) << c.query;
  }
}

TEST_F(SectsTest, FellowMembersAreTheLivingOfTheCookiesSect) {
  EXPECT_EQ(Get("TM.xsl", "", " ID=1;").body, kNotLoggedInScript);
  Sect("武当派", "张三");
  Player("张三", "C8='武当派',C9='掌门',C5='李四'");
  Player("王五", "C8='武当派',C9='弟子'");
  Player("死人", "C8='武当派',C9='弟子',C11='死'");
  Player("外人", "C8='少林派'");
  // There is no ID or token here, just the sect's name in the MP cookie, and that is enough to see
  // its members.
  auto page = Get("TM.xsl", "", " MP=" + UrlComponent("武当派") + ";").body;
  EXPECT_NE(page.find("<P>武当派同门名单</P>" + game_.definitions.WorkList[0] + game_.definitions.WorkList[1] +
                      "<td>姓名<td>性别<td>身份<td>伴侣<td>掌门操作"),
            std::string::npos);
  EXPECT_NE(page.find("<td>张三<td>男<td>掌门<td>李四<td><a href=LiPai.xsl?Name=%D5%C5%C8%FD>逐出本派</a>"), std::string::npos)
      << WireToUtf8(page);
  EXPECT_NE(page.find("<td>王五<td>男<td>弟子"), std::string::npos);
  EXPECT_EQ(page.find("死人"), std::string::npos);
  EXPECT_EQ(page.find("外人"), std::string::npos);
  EXPECT_NE(page.find("第1页/共1页 2条记录"), std::string::npos);
  // Showing the list writes the count to N1: 张三 and 王五 make 2, and the dead member is left out.
  EXPECT_EQ(P("武当派", "N1"), "2");  // the member count is refreshed
}

TEST_F(SectsTest, ALoggedInPlayersFellowMembersAreThoseOfHisOwnSect) {
  Sect("武当派", "张三");
  Player("张三", "C8='武当派',C9='掌门'");
  Player("外人");
  Player("王五", "C8='武当派',C9='弟子'");  // taken in by a leader in a room: his cookie still says 无
  // The cookie says 无 while the row says 武当派. With a valid token the row wins; with a wrong one
  // the page falls back on the cookie and lists those whose C8 is 无, such as 外人.
  std::string joined = cookies_ + " MP=" + UrlComponent("无") + ";";
  struct Case {
    std::string cookies;
    const char* heading;
    bool fellow, stranger;
  } cases[] = {
      {joined, "<P>武当派同门名单</P>", true, false},
      {" ID=1; Rnd=1; MP=" + UrlComponent("无") + ";", "<P>无同门名单</P>", false, true},  // no session: the cookie's
  };
  for (const auto& c : cases) {
    auto page = Get("TM.xsl", "", c.cookies).body;
    EXPECT_NE(page.find(c.heading), std::string::npos) << WireToUtf8(page);
    EXPECT_EQ(page.find("<td>张三<td>") != std::string::npos, c.fellow) << c.heading;
    EXPECT_EQ(page.find("<td>外人<td>") != std::string::npos, c.stranger) << c.heading;
  }
}

// ---------------------------------------------------------------------------------------
// JoinMP.xsl

TEST_F(SectsTest, JoiningRefusesInOrderAndJoinsAnOpenSect) {
  int open = Sect("武当派", "张三");
  // An empty C3 closes a sect just as "0" does.
  int closed = Sect("少林派", "无", "");
  int id = Player("王五");
  std::string good = cookies_;
  int member = Player("赵六", "C8='峨眉派'");
  std::string in_sect = cookies_;
  // The refusals go from the cookies to the character and then to the sect. The long ID is joined
  // as text, not added: for sect 1 it reads 42949672961, which is ten times 2 to the 32nd plus 1
  // and would wrap round to 1 in 32 bits, so the page must reject it and not cut it short.
  struct Case {
    std::string query, cookies, says;
  } cases[] = {
      {"ID=" + std::to_string(open), "", "你未登录江湖，请退出重新登录。"},
      {"ID=" + std::to_string(open), " ID=x1;", "你未登录江湖，请退出重新登录。"},
      {"ID=" + std::to_string(open), " ID=" + std::to_string(id) + "; Rnd=1;", "你未登录江湖。"},
      {"ID=" + std::to_string(open), " ID=999; Rnd=4242;", "你未登录江湖。"},
      {"ID=" + std::to_string(open), in_sect, "你已经有门派了，请先离派。"},
      {"ID=", good, "江湖中并无此门派。"},
      {"ID=" + std::to_string(open) + "x", good, "江湖中并无此门派。"},
      {"ID=4294967296" + std::to_string(open), good, "江湖中并无此门派。"},
      {"ID=" + std::to_string(open) + "%20or%201=1", good, "江湖中并无此门派。"},
      {"ID=999", good, "江湖中并无此门派。"},
      {"ID=" + std::to_string(closed), good, "本派不允许随便加入。"},
  };
  for (const auto& c : cases) {
    auto answer = Get("JoinMP.xsl", c.query, c.cookies);
    EXPECT_TRUE(Says(answer, c.says)) << c.query << c.cookies << Utf8(answer);
    EXPECT_TRUE(Says(answer, "¤错误")) << c.query;
    // Checked after each case, so that a refusal which joins him anyway is caught at the case that
    // caused it.
    EXPECT_EQ(Y(id, "C8"), "无");
  }
  EXPECT_EQ(Y(member, "C8"), "峨眉派");
  auto joined = Get("JoinMP.xsl", "ID=" + std::to_string(open), good);
  EXPECT_TRUE(Says(joined, "你成功地加入武当派")) << Utf8(joined);
  EXPECT_TRUE(Says(joined, "¤提示"));
  // The MP cookie has to follow the change in the row, because TM.xsl reads it when there is no
  // valid session.
  EXPECT_EQ(joined.extra_headers, "\r\nSet-Cookie: MP=" + UrlComponent("武当派") + "; path=/; SameSite=Lax");
  EXPECT_EQ(Y(id, "C8"), "武当派");
  EXPECT_EQ(Y(id, "C9"), "弟子");
}

// ---------------------------------------------------------------------------------------
// CreateMP.xsl

TEST_F(SectsTest, FoundingRefusesInOrder) {
  Sect("武当派", "张三");
  game_.settings.Member = true;
  int id = Player("王五", "C20='0,50,48'");
  std::string good = cookies_;
  // 穷人 is a member without the card and 散人 has the card without being a member, so each lacks one
  // thing and shows one refusal. 王五 lacks nothing and is used for the names.
  Player("穷人", "C20='0,50'");
  std::string no_card = cookies_;
  Player("散人", "C20='0,48',T='0'");
  std::string not_member = cookies_;
  // The lengths are counted in bytes of the two-byte encoding: eleven characters make 22, over the
  // limit of 20, and the description has 201 where 200 are allowed. Blanks, the wide one included,
  // are cut off before the name is compared with the protected ones, so a padded name is refused
  // as taken and not as badly written.
  struct Case {
    std::string body, cookies, says;
  } cases[] = {
      {"Name=" + UrlComponent("新派"), not_member, "只有会员才可以自创门派！"},
      {"Name=" + UrlComponent("新派"), " ID=" + std::to_string(id) + "; Rnd=1;", "你是否未登录？"},
      {"Name=" + UrlComponent("新派"), no_card, "自创门派需要使用道具创派卡一张"},
      {"Name=" + UrlComponent("武当派"), good, "该门派已经存在或已经设置为保留！"},
      {"Name=" + UrlComponent("管理员"), good, "该门派已经存在或已经设置为保留！"},
      {"Name=" + UrlComponent("六扇门"), good, "该门派已经存在或已经设置为保留！"},
      {"Name=" + UrlComponent("无"), good, "该门派已经存在或已经设置为保留！"},
      // Look-alikes of a protected sect: blanks around it go, a stray sign is refused.
      {"Name=" + UrlComponent(" 管理员"), good, "该门派已经存在或已经设置为保留！"},
      {"Name=" + UrlComponent("管理员 "), good, "该门派已经存在或已经设置为保留！"},
      {"Name=" + UrlComponent("　管理员　"), good, "该门派已经存在或已经设置为保留！"},
      {"Name=" + UrlComponent(";管理员"), good, "门派名称只能由汉字组成。"},
      {"Name=" + UrlComponent("管理员x"), good, "门派名称只能由汉字组成。"},
      {"Name=" + UrlComponent("新'派"), good, "门派名称只能由汉字组成。"},
      {"Name=", good, "门派名称只能由汉字组成。"},
      {"Name=" + UrlComponent("  "), good, "门派名称只能由汉字组成。"},
      {"Name=" + UrlComponent("一二三四五六七八九十百"), good, "门派名称太长了，最多20个字节（10个汉字）。"},
      {"Name=" + UrlComponent("新派") + "&URL=" + std::string(201, 'x'), good, "门派说明太长了，最多200个字节（100个汉字）。"},
  };
  for (const auto& c : cases) {
    auto answer = Post("CreateMP.xsl", c.body, c.cookies);
    EXPECT_TRUE(Says(answer, c.says)) << c.body << Utf8(answer);
    EXPECT_TRUE(Says(answer, "¤提示")) << c.body;
  }
  EXPECT_EQ(Post("CreateMP.xsl", "Name=a").body, kNotLoggedInScript);
  // An ID that belongs to nobody gets a page with the error title, unlike the refusals in the
  // table, which carry the hint title.
  EXPECT_TRUE(Says(Post("CreateMP.xsl", "Name=a", " ID=999; Rnd=4242;"), "¤错误"));
  // After all the refusals there is still just the sect made at the start, and the card has not
  // been spent.
  EXPECT_EQ(Db().Query("select count(*) from P").Int(size_t{0}), 1);
  EXPECT_EQ(Y(id, "C20"), "0,50,48");
}

TEST_F(SectsTest, FoundingMakesTheFounderLeaderAndSpendsOneCardWithIt) {
  game_.settings.Member = false;  // a site without membership lets anyone found
  // He carries two cards and already belongs to a sect. Founding takes the first 48 out of the
  // list, so "0,48,50,48" becomes "0,50,48", and it moves him out of 少林派 without his leaving
  // first.
  int id = Player("王五", "C20='0,48,50,48',T='0',C8='少林派',C9='弟子'");
  // The blanks around the name must be gone both in the row and in the cookie, or the two would
  // not match later. The empty URL is stored as 无.
  auto answer = Post("CreateMP.xsl", "Name=" + UrlComponent(" 新派 ") + "&URL=", cookies_);
  EXPECT_TRUE(Says(answer, "你成功地创造了一个门派！")) << Utf8(answer);
  EXPECT_TRUE(Says(answer, "¤恭喜"));
  EXPECT_EQ(answer.extra_headers, "\r\nSet-Cookie: MP=" + UrlComponent("新派") + "; path=/; SameSite=Lax");
  EXPECT_EQ(P("新派", "C2"), "王五");
  EXPECT_EQ(P("新派", "C3"), "0");  // joining stays closed until the leader opens it
  EXPECT_EQ(P("新派", "C4"), "无");
  EXPECT_EQ(P("新派", "C5"), "中");
  EXPECT_EQ(Y(id, "C8"), "新派");
  EXPECT_EQ(Y(id, "C9"), "掌门");
  EXPECT_EQ(Y(id, "C20"), "0,50,48");


  // A failing write loses neither the card nor the sect: nothing is written.
  BreakUpdatesOfY();
  auto failed = Post("CreateMP.xsl", "Name=" + UrlComponent("又一派") + "&URL=x", cookies_);
  EXPECT_TRUE(Says(failed, "调用自创门派程序时出错！")) << Utf8(failed);
  // The new row in P and the changes to the founder belong together: when the update of Y fails,
  // the sect must disappear as well.
  EXPECT_EQ(P("又一派", "C2"), "<none>");
  EXPECT_EQ(Y(id, "C20"), "0,50,48");
}

// ---------------------------------------------------------------------------------------
// SetMP.xsl

TEST_F(SectsTest, OnlyALeaderOfASectChangesItsSettings) {
  Sect("武当派", "张三", "0");
  Player("弟子甲", "C8='武当派',C9='弟子'");
  std::string member = cookies_;
  // 离人 has a leader's title but no sect. The title alone must not do, since there would be no row
  // in P for him to change.
  Player("离人", "C8='无',C9='掌门'");
  std::string sectless = cookies_;
  Player("张三", "C8='武当派',C9='帮主'");  // any title of boss.txt
  std::string leader = cookies_;
  std::string body = "XZ=1&BBS=" + UrlComponent("新说明") + "&ZX=" + UrlComponent("邪");
  EXPECT_TRUE(Says(Post("SetMP.xsl", body, member), "你不是该门派的掌门人或你没有加入门派。"));
  EXPECT_TRUE(Says(Post("SetMP.xsl", body, sectless), "你不是该门派的掌门人或你没有加入门派。"));
  EXPECT_TRUE(Says(Post("SetMP.xsl", body), kNotLoggedInScript));
  EXPECT_EQ(P("武当派", "C3"), "0");
  auto answer = Post("SetMP.xsl", body, leader);
  EXPECT_TRUE(Says(answer, "修改设置成功！")) << Utf8(answer);
  // The three form fields end up in order: XZ in C3, BBS in C4 and ZX in C5.
  EXPECT_EQ(P("武当派", "C3") + P("武当派", "C4") + P("武当派", "C5"), "1新说明邪");
}

// ---------------------------------------------------------------------------------------
// GetMP.xsl

TEST_F(SectsTest, SeizingTheLeadership) {
  // The seizer needs strictly more N4 than the named leader: 100 against 100 fails and 101 wins.
  // The comparison counts only while that leader is in the sect with a leader's title; otherwise 1
  // beats 900. A protected sect can't be taken even with 900 against 1.
  struct Case {
    const char* what;
    std::string sect, leader_row, seizer_row;
    bool seized;
    const char* old_title;  // the old leader's standing afterwards
  } cases[] = {
      {"equal 修行", "武当派", "C8='武当派',C9='掌门',N4=100", "N4=100", false, "掌门"},
      {"one point more", "武当派", "C8='武当派',C9='掌门',N4=100", "N4=101", true, "弟子"},
      // He steps down only where he led: his title in another sect stays.
      {"leader gone to another sect", "武当派", "C8='少林派',C9='掌门',N4=900", "N4=1", true, "掌门"},
      {"leader without a title", "武当派", "C8='武当派',C9='长老',N4=900", "N4=1", true, "弟子"},
      {"a protected sect", "六扇门", "C8='六扇门',C9='弟子',N4=1", "N4=900", false, "弟子"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Characters of earlier cases stay in the table, so the number gives each case names of its
    // own. The sects are deleted instead, which leaves one row in P.
    std::string leader = "掌门" + std::to_string(++n), seizer = "挑战" + std::to_string(n);
    Db().Execute("delete from P");
    Sect(c.sect, leader);
    // The old leader is made first so that cookies_ ends up with the seizer's session.
    int old = Player(leader, c.leader_row);
    int id = Player(seizer, "C8='" + c.sect + "',C9='弟子',C20='0,49,50,49'," + c.seizer_row);
    auto answer = Get("GetMP.xsl", "", cookies_);
    EXPECT_TRUE(Says(answer, c.seized ? "你成功地夺取了" + c.sect + "掌门之位！" : "夺掌门之位失败，继续努力吧！"))
        << c.what << Utf8(answer);
    // A failed attempt costs a card too: "0,49,50,49" becomes "0,50,49" whether or not the seat is
    // won.
    EXPECT_EQ(Y(id, "C20"), "0,50,49") << c.what;  // one card spent either way
    EXPECT_EQ(P(c.sect, "C2"), c.seized ? seizer : leader) << c.what;
    EXPECT_EQ(Y(id, "C9"), c.seized ? "掌门" : "弟子") << c.what;
    EXPECT_EQ(Y(old, "C9"), c.old_title) << c.what;
  }
  // The last case left 六扇门 as the only sect, so this clears the leader of a protected one.
  Db().Execute("update P set C2='无'");  // nobody named: anyone with a card takes it
  Player("后来", "C8='六扇门',C9='弟子',C20='0,49'");
  EXPECT_TRUE(Says(Get("GetMP.xsl", "", cookies_), "夺掌门之位失败，继续努力吧！"));  // but never a protected one
}

TEST_F(SectsTest, SeizingRefusesWithoutCardOrSectAndKeepsTheCardWhenTheWriteFails) {
  Sect("武当派", "无");
  // 无卡 has a sect but no card and 无派 a card but no sect, so each refusal has one cause. The second
  // must not use up the card.
  Player("无卡", "C8='武当派',C20='0,48'");
  EXPECT_TRUE(Says(Get("GetMP.xsl", "", cookies_), "你没有道具《夺位卡》！"));
  int lone = Player("无派", "C8='无',C20='0,49'");
  EXPECT_TRUE(Says(Get("GetMP.xsl", "", cookies_), "你没有加入门派！"));
  EXPECT_EQ(Y(lone, "C20"), "0,49");
  int id = Player("挑战", "C8='武当派',C20='0,49'");
  BreakUpdatesOfY();
  EXPECT_TRUE(Says(Get("GetMP.xsl", "", cookies_), "调用夺掌门程序时出错！"));
  EXPECT_EQ(Y(id, "C20"), "0,49");
  EXPECT_EQ(P("武当派", "C2"), "无");  // the sect's change went back with the card
}

// ---------------------------------------------------------------------------------------
// LiPai.xsl

TEST_F(SectsTest, LeavingCostsReputationAndTheNamedLeaderStays) {
  Sect("武当派", "张三");
  int id = Player("王五", "C8='武当派',C9='弟子',N15=10,N16=100");
  // An empty Name, or none at all, means that the player himself leaves; with a name the same page
  // expels someone.
  auto answer = Get("LiPai.xsl", "Name=", cookies_);
  EXPECT_TRUE(Says(answer, "你离开了武当派这个门派")) << Utf8(answer);
  EXPECT_TRUE(Says(answer, "¤离派"));
  EXPECT_EQ(answer.extra_headers, "\r\nSet-Cookie: MP=" + UrlComponent("无") + "; path=/; SameSite=Lax");
  EXPECT_EQ(Y(id, "C8") + Y(id, "C9"), "无(离派)");
  // Leaving adds 50 to N15 and takes 50 from N16. The second call below charges it again although
  // he is in no sect any more: N16 goes from 50 to 0.
  EXPECT_EQ(YNumber(id, "N15"), 60);
  EXPECT_EQ(YNumber(id, "N16"), 50);
  EXPECT_TRUE(Says(Get("LiPai.xsl", "", cookies_), "你离开了无这个门派"));  // without a sect too
  EXPECT_EQ(YNumber(id, "N16"), 0);

  // The named leader may leave too; the sect then waits for GetMP.xsl to be led again.
  int leader = Player("张三", "C8='武当派',C9='掌门'");
  EXPECT_TRUE(Says(Get("LiPai.xsl", "", cookies_), "你离开了武当派这个门派"));
  EXPECT_EQ(Y(leader, "C8") + Y(leader, "C9"), "无(离派)");
  // N15 already holds the highest 32-bit value, so adding 50 is refused and he must remain in the
  // sect.
  int full = Player("满人", "C8='武当派',N15=" + std::to_string(std::numeric_limits<int32_t>::max()));
  EXPECT_TRUE(Says(Get("LiPai.xsl", "", cookies_), "数目太大，无法办理。"));
  EXPECT_EQ(Y(full, "C8"), "武当派");
}

TEST_F(SectsTest, ExpellingRefusesInOrderAndExpelsAMemberOfTheOwnSect) {
  Sect("武当派", "张三");
  int member = Player("王五", "C8='武当派',C9='弟子',N15=0,N16=0");
  std::string not_leader = cookies_;
  int stranger = Player("路人", "C8='无'");
  Player("少林客", "C8='少林派'");
  // 孤王 and 路人 both have 无 in C8. Two equal values must not count as a shared sect here, or a
  // leader without one could expel everybody who has none.
  Player("孤王", "C8='无',C9='掌门'");
  std::string sectless_leader = cookies_;
  // 帮众 has a leader's title but is not the one named in P, so he shows that the title is what
  // allows expelling.
  Player("帮众", "C8='武当派',C9='帮主'");
  std::string titled = cookies_;
  int leader = Player("张三", "C8='武当派',C9='掌门'");
  std::string good = cookies_;
  struct Case {
    std::string name, cookies, says;
  } cases[] = {
      {"王五", not_leader, "你不是门派的负责人"},
      {"无名", good, "江湖中查无 无名 此人"},
      {"少林客", good, "少林客不是你门派的人"},
      {"路人", sectless_leader, "路人不是你门派的人"},
  };
  for (const auto& c : cases) {
    auto answer = Get("LiPai.xsl", "Name=" + UrlComponent(c.name), c.cookies);
    EXPECT_TRUE(Says(answer, c.says)) << c.name << Utf8(answer);
  }
  EXPECT_EQ(Y(stranger, "C9"), "无");
  EXPECT_EQ(Y(leader, "C8"), "武当派");
  auto answer = Get("LiPai.xsl", "Name=" + UrlComponent("王五"), good);
  EXPECT_TRUE(Says(answer, "你把王五逐出了武当派")) << Utf8(answer);
  EXPECT_TRUE(Says(answer, "¤逐出"));
  EXPECT_EQ(Y(member, "C8") + Y(member, "C9"), "无(开除)");
  // The one expelled bears the same cost as one who leaves: N15 up by 50 and N16 down by 50.
  EXPECT_EQ(YNumber(member, "N15"), 50);
  EXPECT_EQ(YNumber(member, "N16"), -50);
  // Any leader of the sect may expel its named leader, and a leader may expel himself.
  EXPECT_TRUE(Says(Get("LiPai.xsl", "Name=" + UrlComponent("张三"), titled), "你把张三逐出了武当派"));
  EXPECT_EQ(Y(leader, "C8") + Y(leader, "C9"), "无(开除)");
  // He is put back with his title, since the expulsion before took both and he could not act as
  // leader without them.
  Db().Execute("update Y set C8='武当派',C9='掌门' where ID=?", {leader});
  EXPECT_TRUE(Says(Get("LiPai.xsl", "Name=" + UrlComponent("张三"), good), "你把张三逐出了武当派"));
  EXPECT_EQ(Y(leader, "C8") + Y(leader, "C9"), "无(开除)");
}

// ---------------------------------------------------------------------------------------
// GongZi.xsl

TEST_F(SectsTest, TheLeadersWage) {
  long long today = static_cast<long long>(test::kTestNowDay);
  Sect("武当派", "张三");
  // N2 holds the points counted at the last wage and N3 the day it was paid. Seven days back makes
  // the wage due at once.
  Db().Execute("update P set N2=0,N3=? where C1='武当派'", {today - 7});
  int id = Player("张三", "C8='武当派',C9='掌门',N6=600,N8=0,N5=5");
  std::string leader = cookies_;
  Player("王五", "C8='武当派',C9='弟子',N5=1000");
  Player("狱人", "C8='武当派',C9='弟子',N5=777,C11='狱'");  // only the free count
  Player("帮众", "C8='武当派',C9='帮主'");
  std::string titled = cookies_;
  Player("孤人", "C8='无门派',C9='掌门'");
  std::string lost = cookies_;

  // Three refusals for three different gaps: 帮众 has a title but is not the leader named in P, 孤人
  // has one but his sect has no row, and 弟子 has no leader's title.
  EXPECT_TRUE(Says(Get("GongZi.xsl", "", titled), "你不是武当派的负责人"));
  EXPECT_TRUE(Says(Get("GongZi.xsl", "", lost), "你的门派不存在！"));
  Player("弟子", "C8='武当派',C9='弟子'");
  EXPECT_TRUE(Says(Get("GongZi.xsl", "", cookies_), "你不是一个门派的负责人"));

  auto paid = Get("GongZi.xsl", "", leader);  // grown by 1005: a tenth, 100
  EXPECT_TRUE(Says(paid, "你共领取掌门工资100两，继续努力争取下次多领。")) << Utf8(paid);
  EXPECT_TRUE(Says(paid, "¤提示"));
  // The fee of 500 comes out of N6 (600 - 500 = 100) while the wage goes into N8. The base becomes
  // 1005, from 张三's 5 and 王五's 1000, without the 777 of the prisoner.
  EXPECT_EQ(YNumber(id, "N6"), 100);
  EXPECT_EQ(YNumber(id, "N8"), 100);
  EXPECT_EQ(P("武当派", "N2") + "/" + P("武当派", "N3"), "1005/" + std::to_string(today));

  Db().Execute("update Y set N6=1000 where ID=?", {id});
  clock_.Advance(86400);  // the day after: the fee, and nothing
  EXPECT_TRUE(Says(Get("GongZi.xsl", "", leader), "6天的时间还没有过去，你急什么？"));
  // Here asking early does cost the fee, 1000 - 500, whereas the personal wage of PerGongZi.xsl
  // leaves the silver alone.
  EXPECT_EQ(YNumber(id, "N6"), 500);
  EXPECT_EQ(YNumber(id, "N8"), 100);

  // The total of 1005 is below the base of 9000, so there is no wage, but the base falls to 4000
  // and the last 500 silver go on the fee. Setting N3 to 0 makes the wage due again.
  Db().Execute("update P set N2=9000,N3=0 where C1='武当派'");  // shrunk: the base drops by 5000
  EXPECT_TRUE(Says(Get("GongZi.xsl", "", leader), "你共领取掌门工资0两"));
  EXPECT_EQ(P("武当派", "N2"), "4000");
  EXPECT_EQ(YNumber(id, "N6"), 0);

  Db().Execute("update P set N3=0 where C1='武当派'");  // no silver for the fee: nothing happens
  EXPECT_TRUE(Says(Get("GongZi.xsl", "", leader), "你的银两不够。"));
  EXPECT_EQ(P("武当派", "N3"), "0");
  Db().Execute("update P set N2=0,N3=0 where C1='武当派'");
  // The wage would again be 100, and 2147483600 + 100 is past the 32-bit limit. The fee was
  // affordable, so N6 still being 500 shows that it was not kept.
  Db().Execute("update Y set N6=500,N8=2147483600 where ID=?", {id});  // the deposit would not fit
  EXPECT_TRUE(Says(Get("GongZi.xsl", "", leader), "数目太大，无法办理。"));
  EXPECT_EQ(YNumber(id, "N6"), 500);

  game_.settings.SetGongZi = 0;
  EXPECT_TRUE(Says(Get("GongZi.xsl", "", leader), "本站设置为不允许掌门领工资！"));
}

// SetGongZi is the rate in tenths of the growth: (2005 - 1000) * 1 / 10 gives 100, and 10 * 3 / 10
// gives 3. A total equal to the base counts as not grown and lowers it too, from 3000 to 0,
// because it stops at 0 instead of going to -2000. A base or wage beyond 32 bits gives no result
// at all.
TEST(WageRule, GrowthPaysTenthsAndShrinkingLowersTheBase) {
  Settings s = DefaultSettings();
  struct Case {
    int rate;
    long long base, total, wage, new_base;
    bool grown, fits;
  } cases[] = {
      {1, 1000, 2005, 100, 2005, true, true},     {3, 0, 10, 3, 10, true, true},
      {1, 9000, 5, 0, 4000, false, true},        {1, 3000, 3000, 0, 0, false, true},
      {1, 0, 3000000000LL, 300000000, 0, true, false},  // a base that no column holds
      {1000, 0, 2000000000LL, 0, 0, true, false},       // a wage that no column holds
  };
  for (const auto& c : cases) {
    s.SetGongZi = c.rate;
    auto round = WageSince(s, c.base, c.total);
    // This has to end the test on a mismatch, since the lines below read the result's fields.
    ASSERT_EQ(round.has_value(), c.fits) << c.base << " " << c.total;
    if (!round) continue;
    EXPECT_EQ(round->wage, c.wage);
    EXPECT_EQ(round->base, c.new_base);
    EXPECT_EQ(round->grown, c.grown);
  }
}

// ---------------------------------------------------------------------------------------
// The announcements in every room: after the write, never for a write that failed

TEST(SectAnnouncements, EachChangeIsToldAfterItsWrite) {
  test::ChatServer server;
  test::Browser watcher(server);
  watcher.Watch("观众");
  Database& db = server.game.Db();
  db.Execute("insert into P(C1,C2,C3) values('武当派','张三','1')");
  int sect = db.Query("select ID from P where C1='武当派'").Int("ID");
  test::Browser b(server);
  b.RegisterAndLogin("王五");
  b.Cookie("Name") = "x'y";  // never used: the name comes from the database
  // The stream is emptied by each call, so an announcement must be checked before the next one is
  // asked about. The kind, the second name and the text are matched together.
  auto told = [&](const std::string& kind, const std::string& second, const std::string& text) {
    std::string stream = watcher.Stream();
    return stream.find("parent.ShowSay('red','" + kind + "','','','" + second + "','" + text + "'") != std::string::npos;
  };
  b.Get(server.GamePort(), "/JoinMP.xsl?ID=" + std::to_string(sect));
  EXPECT_TRUE(told("入派", "王五", "%2加入武当派这个门派"));
  b.Get(server.GamePort(), "/LiPai.xsl");
  EXPECT_TRUE(told("离派", "王五", "%2离开了武当派这个门派"));

  db.Execute("update Y set C20='0,48,49',T='1' where ID=?", {b.Id()});
  // The numbers put into C20 above mean these cards only if the sample world numbers them so. If
  // it did not, the refusals further down would be hard to explain.
  ASSERT_EQ(db.Query("select C2 from W where ID=48").Text("C2"), "创派卡");  // the sample world's cards
  ASSERT_EQ(db.Query("select C2 from W where ID=49").Text("C2"), "夺位卡");
  b.Post(server.GamePort(), "/CreateMP.xsl", "Name=" + UrlComponent("新派"));
  EXPECT_TRUE(told("夺位", "王五", "%2创建了江湖门派“新派”。"));
  // With nobody named as leader there is no N4 to beat, so the remaining card is enough and the
  // seizure can't fail on strength.
  db.Execute("update P set C2='无' where C1='新派'");
  b.Get(server.GamePort(), "/GetMP.xsl");
  EXPECT_TRUE(told("夺位", "王五", "%2夺取了新派掌门人之位。"));

  // The founder is the only member, so his 50 points are the whole growth and a tenth of it is 5.
  // This message gives the sect as the second name, not the leader.
  db.Execute("update Y set N6=1000,N5=50 where ID=?", {b.Id()});
  b.Get(server.GamePort(), "/GongZi.xsl");
  EXPECT_TRUE(told("工资", "新派", "%2掌门人从钱庄领取了5两的门派工资。"));

  test::Browser member(server);
  member.RegisterAndLogin("赵六");
  db.Execute("update Y set C8='新派',C9='弟子' where ID=?", {member.Id()});
  // Throws away what 赵六's registration and login may have sent, so that the check after the failed
  // expulsion sees only what came from that request.
  watcher.Stream();
  // Only a change of C8 fails, so the leader's own session keeps working and the error comes from
  // the write that takes the member out.
  db.Execute("create trigger no_y before update of C8 on Y begin select raise(abort, 'broken'); end");
  auto failed = b.Get(server.GamePort(), "/LiPai.xsl?Name=" + UrlComponent("赵六"));
  EXPECT_NE(failed.body.find("调用离派程序时出错。"), std::string::npos) << WireToUtf8(failed.body);
  EXPECT_EQ(watcher.Stream().find("ShowSay"), std::string::npos);  // nothing happened, nothing told
  db.Execute("drop trigger no_y");
  b.Get(server.GamePort(), "/LiPai.xsl?Name=" + UrlComponent("赵六"));
  // Here %2 is the expelled member, whereas the announcement for a student driven out by his
  // master names the master.
  EXPECT_TRUE(told("开除", "赵六", "%2被掌门逐出了新派这个门派"));
}

}  // namespace
}  // namespace jade
