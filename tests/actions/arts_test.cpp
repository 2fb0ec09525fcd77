// Martial arts: each page's main path and its refusals in order, the costs, the strength of
// a created art and the 32-bit edge.
#include "actions/arts.h"

#include <limits>

#include "chat/chat_harness.h"
#include "db/database.h"
#include "pages/page_test_support.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Says;

// Answer to cookies whose Rnd does not match the character's C7; a request without cookies gets
// kNotLoggedInScript instead.
const std::string kBad = "你是否未登录？";
const std::string kList47 = "0," + std::string(45, '7');  // an id list of 47 bytes
const std::string kSetup47 = "N3=5000,N4=134,C10='" + kList47 + "'";

// Player keeps the cookies of the character it made last for the requests; Number and Text read
// back what a request changed.
class ArtsTest : public test::PageTest {
 protected:
  // A logged-in character with the given columns; its cookie text goes to cookies_.
  int Player(const std::string& columns) {
    // The counter keeps names distinct within a test. C7 equals the Rnd of the cookies, so the
    // character counts as logged in, and T='1' passes the members-only check of CreateWG.xsl.
    int id = AddCharacter("武者" + std::to_string(++players_), "C7='4242',T='1'," + columns);
    cookies_ = " ID=" + std::to_string(id) + "; Rnd=4242;";
    return id;
  }
  // Founder 0 makes a common art that the school teaches everyone; another value is the id of the
  // character who owns it. N2 is 5 for every art made here.
  void AddArt(int id, const std::string& name, int founder, long long power = 50, long long need = 70) {
    Db().Execute("insert into F(ID,C2,C3,C4,N1,N2,N3,N4) values(?,?,'祖师','说明',?,5,?,?)",
                 {id, name, power, founder, need});
  }
  long long Number(const std::string& table, int id, const std::string& column) {
    return Db().Query("select " + column + " from " + table + " where ID=?", {id}).Int64(size_t{0});
  }
  std::string Text(const std::string& table, int id, const std::string& column) {
    return Db().Query("select " + column + " from " + table + " where ID=?", {id}).Text(size_t{0});
  }
  std::string Utf8(const PageAnswer& a) { return WireToUtf8(a.body); }

  // Creating an art costs 1000 beans, and the id list is measured in bytes against 50. Tests
  // change single settings after this has run.
  void SetUp() override {
    game_.settings.WG_Base = 10;
    game_.settings.WG_Max_Length = 50;
    game_.settings.CreateWG = 1000;
    game_.settings.Member = true;
    game_.settings.PageSize = 15;
  }

  std::string cookies_;
  int players_ = 0;
};

// ---------------------------------------------------------------------------------------
// WuGong.xsl, FeiQi.xsl, FeiWuGong.xsl

TEST_F(ArtsTest, MyArtsListsEachKnownArtWithItsLinks) {
  EXPECT_TRUE(Says(Get("WuGong.xsl"), kNotLoggedInScript));  // framed
  int id = Player("C10='0,3,40,3,x,77'");  // 77 no longer exists; x is no number
  EXPECT_TRUE(Says(Get("WuGong.xsl", "", " ID=" + std::to_string(id) + "; Rnd=1;"), kBad));
  AddArt(3, "太祖长拳", 0);
  AddArt(40, "<b>掌", id, 820, 1230);
  // A reference to the live list, so t[2] may be read only before the resize calls below.
  const auto& t = game_.definitions.WorkList;
  // The list 0,3,40,3,x,77 gives two rows: the second 3 is not shown again, and x and 77 leave
  // nothing. Art 40 alone can be improved, since its founder is the player.
  std::string rows = t[2] + "<td>3<td>太祖长拳<td>祖师<td>说明<td>50<td>70<td><a href=FeiQi.xsl?ID=3>废弃</a>" + t[2] +
                     "<td>40<td>&lt;b&gt;掌<td>祖师<td>说明<td>820<td>1230<td><a href=FeiQi.xsl?ID=40>废弃</a>"
                     " <a href=GaiJin.xsl?ID=40>改进</a></table>";
  EXPECT_TRUE(Says(Get("WuGong.xsl", "", cookies_), "<p>我 的 武 功</p>" + t[0] + t[1] +
                   "<td>ID号<td>武功名<td>创始人<td>说明<td>攻击力/<br>内力基数<td>所需<br>修行<td>操作</tr>" + rows))
      << Utf8(Get("WuGong.xsl", "", cookies_));
  // The next Player call overwrites cookies_, and the short-table check needs the character who
  // has rows to show.
  std::string knows_arts = cookies_;
  Player("C10='0'");
  EXPECT_TRUE(Says(Get("WuGong.xsl", "", cookies_), "操作</tr></table>"));
  game_.definitions.WorkList.resize(2);  // a short table.txt: no line for a row
  EXPECT_TRUE(Says(Get("WuGong.xsl", "", knows_arts), "调用显示状态程序时出错。"));
  // With one line left the heading has no template either, so even the character without arts gets
  // the error.
  game_.definitions.WorkList.resize(1);
  EXPECT_TRUE(Says(Get("WuGong.xsl", "", cookies_), "调用显示状态程序时出错。"));
}

TEST_F(ArtsTest, DiscardingOneArtRemovesTheFirstEntryOnly) {
  struct Case {
    const char* list;
    const char* art;
    const char* after;
  };
  // Every case answers success; what differs is the list. Of two 15s one stays, the leading 0
  // cannot be discarded, and x or 99999999999, too large for 32 bits, matches nothing.
  const Case cases[] = {
      {"0,3,15,15", "15", "0,3,15"}, {"0,3,15", "3", "0,15"},   {"0,3", "4", "0,3"},   // unknown: success, same list
      {"0,3", "x", "0,3"},           {"0,3", "0", "0,3"},       {"0,3", "99999999999", "0,3"},
      {"0", "3", "0"},
  };
  for (const auto& c : cases) {
    int id = Player(std::string("C10='") + c.list + "'");
    int other = AddCharacter("旁人" + std::to_string(players_), "C10='0,3,15'");
    EXPECT_TRUE(Says(Get("FeiQi.xsl", std::string("ID=") + c.art, cookies_), "你成功地废弃了一个武功。")) << c.list;
    EXPECT_EQ(Text("Y", id, "C10"), c.after) << c.list << " " << c.art;
    EXPECT_EQ(Text("Y", other, "C10"), "0,3,15");
  }
  EXPECT_TRUE(Says(Get("FeiQi.xsl", "ID=3"), kNotLoggedInScript));  // framed
  EXPECT_TRUE(Says(Get("FeiQi.xsl", "ID=3", " ID=1; Rnd=9;"), kBad));
}

TEST_F(ArtsTest, DiscardingAllArts) {
  int id = Player("C10='0,3,15'");
  int other = AddCharacter("旁人", "C10='0,3'");
  EXPECT_EQ(Get("FeiWuGong.xsl").body, kNotLoggedInScript);
  EXPECT_TRUE(Says(Get("FeiWuGong.xsl", "", " ID=" + std::to_string(id) + "; Rnd=1;"), kBad));
  EXPECT_EQ(Text("Y", id, "C10"), "0,3,15");
  EXPECT_TRUE(Says(Get("FeiWuGong.xsl", "", cookies_ + " Name=x';"), "你成功地将自己的全部武功废除了"));
  EXPECT_EQ(Text("Y", id, "C10"), "0");
  EXPECT_EQ(Text("Y", other, "C10"), "0,3");
}

// ---------------------------------------------------------------------------------------
// WuGuang.xsl, XiuLian.xsl

TEST_F(ArtsTest, TheSchoolListsCommonArtsAndOnesOwn) {
  EXPECT_TRUE(Says(Get("WuGuang.xsl"), kNotLoggedInScript));  // framed
  int id = Player("N6=0");
  AddArt(1, "太祖长拳", 0);
  AddArt(2, "罗汉拳", 0);
  AddArt(30, "自创掌", id);
  // Founded by another id, so this art is neither listed nor counted: the heading says 3, not 4.
  AddArt(31, "别人的剑", id + 100);
  // Arts 1, 2 and 30 at two to a page make two pages; Page counts from 0, so Page=1 is the second.
  game_.settings.PageSize = 2;
  const auto& t = game_.definitions.WorkList;
  auto page0 = Get("WuGuang.xsl", "", cookies_);
  EXPECT_TRUE(Says(page0, "<p>[江湖武馆] 共有3种普通武功可学</p>" + t[0] + t[1] +
                              "<td>武功<BR>编号<td>武功名<td>说明<td>攻击力/<BR>内力基数<td>保底<br>攻击力<td>所需<BR>修行<td>操作" +
                              t[2] + "<td>1<td>太祖长拳<td>说明<td>50<td>5<td>70<td><a href=XiuLian.xsl?ID=1>修习</a>" + t[2] +
                              "<td>2<td>罗汉拳"))
      << Utf8(page0);
  EXPECT_TRUE(Says(page0, "</table>\r\n第一页　上一页　<A HREF=?Page=1>下一页</A>　<A HREF=?Page=1>最后一页</A>　第1页/共2页 3条记录"));
  EXPECT_FALSE(Says(page0, "自创掌"));
  auto page1 = Get("WuGuang.xsl", "Page=1", cookies_);
  EXPECT_TRUE(Says(page1, "<td>30<td>自创掌"));
  EXPECT_FALSE(Says(page1, "别人的剑"));
  EXPECT_TRUE(Says(Get("WuGuang.xsl", "", " ID=abc;"), "调用显示武馆武功程序时出错。"));
  game_.settings.PageSize = 0;
  EXPECT_TRUE(Says(Get("WuGuang.xsl", "", cookies_), "调用显示武馆武功程序时出错。"));
  game_.settings.PageSize = 2;
  game_.definitions.WorkList.resize(1);
  EXPECT_TRUE(Says(Get("WuGuang.xsl", "", cookies_), "调用显示武馆武功程序时出错。"));
}

// The fields after says hold the state expected afterwards: arts is C10, silver N6, force N1 and
// life N2. The setup is appended to base, which therefore ends in a comma.
struct LearnCase {
  const char* setup;
  const char* query;
  const char* says;
  const char* arts;
  long long silver, force, life;
};

TEST_F(ArtsTest, LearningAtTheSchoolAndFromManuals) {
  AddArt(3, "太祖长拳", 0);
  AddArt(30, "自创掌", 2);  // the second player's own art
  AddArt(31, "别人的剑", 999);
  // Manual 31 teaches the art of the same number, which the school refuses because its founder is
  // 999. Item 32 is carried too, but its kind is not 秘籍, so it teaches nothing.
  Db().Execute("insert into W(ID,C1,C2) values(31,'秘籍','剑谱'),(32,'药品','药')");
  const char* const base = "C20='0,31,32',N1=100,N2=500,";
  // At the school 1000 silver must be in hand: a common art takes it, 2500 to 1500, while the
  // founder keeps his 1000. With Lx=M no silver is needed; the manual takes 2000 from N1 and 1000
  // from N2 even below zero, 100 to -1900 and 500 to -500.
  const LearnCase cases[] = {
      {"C10='0',N6=999", "ID=30", "到武馆学习武功要花1000两银子", "0", 999, 100, 500},  // the own art is free, yet refused
      {"C10='0',N6=1000", "ID=30", "你修习自创的武功成功。", "0,30", 1000, 100, 500},
      {"C10='0,3',N6=2500", "ID=3", "你修习所选武功成功。", "0,3,3", 1500, 100, 500},  // twice: appended twice
      {"C10='0',N6=2500", "ID=31", "你所要学习的武功武馆的教头不会。", "0", 2500, 100, 500},
      {"C10='0',N6=2500", "ID=7", "你所要学习的武功武馆的教头不会。", "0", 2500, 100, 500},  // no such common art
      {"C10='0',N6=2500", "ID=x", "你所要学习的武功武馆的教头不会。", "0", 2500, 100, 500},
      {"C10='0',N6=2500", "ID=-3", "你所要学习的武功武馆的教头不会。", "0", 2500, 100, 500},
      {"C10='0',N6=0", "ID=31&Lx=M", "你修炼秘籍的武功成功，但也花了不少的内力生命。", "0,31", 0, -1900, -500},
      {"C10='0',N6=0", "ID=33&Lx=M", "你没有这本秘籍吧？", "0", 0, 100, 500},
      {"C10='0',N6=0", "ID=x&Lx=M", "你没有这本秘籍吧？", "0", 0, 100, 500},
      {"C10='0',N6=0", "ID=32&Lx=M", "江湖上没有这种秘籍。", "0", 0, 100, 500},
  };
  for (const auto& c : cases) {
    int id = Player(std::string(base) + c.setup);
    // Art 30 got founder 2 before any character existed, so the second case proves nothing unless
    // that character really has id 2.
    if (players_ == 2) {
      ASSERT_EQ(id, 2);  // the owner of art 30
    }
    auto answer = Get("XiuLian.xsl", c.query, cookies_);
    EXPECT_TRUE(Says(answer, c.says)) << c.setup << " " << c.query << " " << Utf8(answer);
    EXPECT_EQ(Text("Y", id, "C10"), c.arts) << c.setup << " " << c.query;
    EXPECT_EQ(Number("Y", id, "N6"), c.silver) << c.query;
    EXPECT_EQ(Number("Y", id, "N1"), c.force) << c.query;
    EXPECT_EQ(Number("Y", id, "N2"), c.life) << c.query;
    EXPECT_EQ(Text("Y", id, "C20"), "0,31,32");  // the manual stays
  }
}

TEST_F(ArtsTest, LearningStopsAtTheLongestListAndTheEdgeOf32Bits) {
  AddArt(3, "太祖长拳", 0);
  // WG_Max_Length 50: a list of 47 bytes takes one more art (49 bytes), then no more (49 + 1).
  int id = Player("C10='" + kList47 + "',N6=5000");
  EXPECT_TRUE(Says(Get("XiuLian.xsl", "ID=3", cookies_), "你修习所选武功成功。"));
  EXPECT_EQ(Text("Y", id, "C10"), kList47 + ",3");
  EXPECT_TRUE(Says(Get("XiuLian.xsl", "ID=3", cookies_), "每个人的资质有限，你已经不能再学习新武功了。"));
  EXPECT_EQ(Number("Y", id, "N6"), 4000);
  EXPECT_TRUE(Says(Get("XiuLian.xsl", "ID=3", " ID=" + std::to_string(id) + "; Rnd=1;"), kBad));
  EXPECT_TRUE(Says(Get("XiuLian.xsl", "ID=3"), kNotLoggedInScript));  // framed

  Db().Execute("insert into W(ID,C1,C2) values(31,'秘籍','剑谱')");
  // The manual would take 2000, and -2147483000 - 2000 = -2147485000 lies below the smallest
  // 32-bit value, -2147483648. The refusal must leave force and list as they were.
  int weak = Player("C10='0',C20='0,31',N1=-2147483000,N2=0");
  EXPECT_TRUE(Says(Get("XiuLian.xsl", "ID=31&Lx=M", cookies_), "数目太大，无法办理。"));
  EXPECT_EQ(Number("Y", weak, "N1"), -2147483000);
  EXPECT_EQ(Text("Y", weak, "C10"), "0");
}

// ---------------------------------------------------------------------------------------
// GaiJin.xsl

struct ImproveCase {
  const char* art;
  long long beans;
  const char* says;
  // Read from art 40 in every case, also where the request names 41 or x.
  long long beans_after, power, need;
};

TEST_F(ArtsTest, ImprovingOnesOwnArt) {
  // An improvement costs 1000 beans and adds 20 to the strength, 820 to 840; the practice needed
  // stays one and a half times that, 1230 to 1260.
  const ImproveCase cases[] = {
      {"40", 1000, "你成功地改进了一个武功。", 0, 840, 1260},
      {"41", 1500, "你成功地改进了一个武功。", 500, 820, 1230},  // another's art: charged, nothing changes
      {"40", 999, "改进武功需要使用999个神豆。", 999, 820, 1230},
      {"x", 1000, "调用改进武功程序时出错。", 1000, 820, 1230},
  };
  for (const auto& c : cases) {
    // Each round inserts arts 40 and 41 again with the new player's id as founder, so the old rows
    // have to go.
    Db().Execute("delete from F");
    int id = Player("N3=" + std::to_string(c.beans));
    AddArt(40, "自创掌", id, 820, 1230);
    AddArt(41, "别人的剑", id + 1000, 820, 1230);
    auto answer = Get("GaiJin.xsl", std::string("ID=") + c.art, cookies_);
    EXPECT_TRUE(Says(answer, c.says)) << c.art << " " << Utf8(answer);
    EXPECT_EQ(Number("Y", id, "N3"), c.beans_after) << c.art;
    EXPECT_EQ(Number("F", 40, "N1"), c.power) << c.art;
    EXPECT_EQ(Number("F", 40, "N4"), c.need) << c.art;
    EXPECT_EQ(Number("F", 41, "N1"), 820);
  }
  EXPECT_TRUE(Says(Get("GaiJin.xsl", "ID=40"), kNotLoggedInScript));  // framed
  EXPECT_TRUE(Says(Get("GaiJin.xsl", "ID=40", " ID=1; Rnd=1;"), kBad));
  // A strength that would pass 32 bits is refused, and nothing is charged.
  int id = Player("N3=5000");
  // An improvement adds 20, and 2147483642 + 20 passes 2147483647.
  AddArt(50, "极掌", id, std::numeric_limits<int32_t>::max() - 5, 10);
  EXPECT_TRUE(Says(Get("GaiJin.xsl", "ID=50", cookies_), "数目太大，无法办理。"));
  EXPECT_EQ(Number("Y", id, "N3"), 5000);
  EXPECT_EQ(Number("F", 50, "N1"), std::numeric_limits<int32_t>::max() - 5);
}

// ---------------------------------------------------------------------------------------
// CreateWG.xsl

struct CreateCase {
  const char* setup;
  const char* body;
  const char* says;
  long long beans_after;
  const char* arts_after;
};

// Each case but the last is refused and must leave beans and list untouched; the last pays 1000,
// 5000 to 4000, and gets art 41 appended. In the body %BE%C9%CE%E41 is 旧武1, the name of the first
// art.
TEST_F(ArtsTest, CreatingAnArt) {
  for (int i = 1; i <= 40; ++i) AddArt(i, "旧武" + std::to_string(i), 0);
  // With WG_Base 10 and the largest number 40, the new art is number 41 and needs 修行 above 133.
  const CreateCase cases[] = {
      {"T='0',C7='1',N3=5000,N4=134", "Name=a", "只有会员才可以自创武功！", 5000, "0"},  // before the token
      {"C7='1',N3=5000,N4=134", "Name=a", kBad.c_str(), 5000, "0"},
      {"N3=999,N4=134", "Name=a", "自创武功需要使用神豆1000个", 999, "0"},
      {kSetup47.c_str(), "Name=a", "你现在所学太杂，请先废去一两种武功。", 5000, kList47.c_str()},  // 47 = 50 - 3
      {"N3=5000,N4=133", "Name=a", "你的修行还不够，不能自创新武功", 5000, "0"},
      {"N3=5000,N4=134", "Name=%BE%C9%CE%E41", "该武功已经存在！", 5000, "0"},
      {"N3=5000,N4=134,C10='0,3'", "Name=%D0%C2%D5%C6&Read=", "你成功地创造了一门武功！", 4000, "0,3,41"},
  };
  for (const auto& c : cases) {
    // The setup follows the defaults and may name C7, T or C10 again; those cases rely on the
    // later value winning.
    int id = AddCharacter("武者" + std::to_string(++players_), std::string("C7='4242',T='1',C10='0',") + c.setup);
    auto answer = Post("CreateWG.xsl", c.body, " ID=" + std::to_string(id) + "; Rnd=4242;");
    EXPECT_TRUE(Says(answer, c.says)) << c.setup << " " << Utf8(answer);
    EXPECT_EQ(Number("Y", id, "N3"), c.beans_after) << c.setup;
    EXPECT_EQ(Text("Y", id, "C10"), c.arts_after) << c.setup;
  }
  auto art = Db().Query("select C2,C3,C4,N1,N2,N3,N4 from F where ID=41");
  ASSERT_FALSE(art.Eof());
  EXPECT_EQ(art.Text("C2"), "新掌");
  EXPECT_EQ(art.Text("C3"), "武者7");
  EXPECT_EQ(art.Text("C4"), "无");
  // Base 10 times number 41 is 410, the value of N2; N1 is twice and N4 three times that.
  EXPECT_EQ(art.Int64("N1"), 820);
  EXPECT_EQ(art.Int64("N2"), 410);
  EXPECT_EQ(art.Int64("N4"), 1230);
  // Ids run from 1 with one character for each case, so the last id equals players_.
  EXPECT_EQ(art.Int64("N3"), players_);

  EXPECT_EQ(Post("CreateWG.xsl", "Name=b", "").body, kNotLoggedInScript);
  EXPECT_TRUE(Says(Post("CreateWG.xsl", "Name=b", " ID=999; Rnd=1;"), kBad));
  // With Member off a character with T='0' may create too. The refused posts above took no number,
  // so this art is 42.
  game_.settings.Member = false;
  int guest = AddCharacter("散人", "C7='4242',T='0',C10='0',N3=5000,N4=200");
  EXPECT_TRUE(Says(Post("CreateWG.xsl", "Name=b&Read=%3Cx%3E", " ID=" + std::to_string(guest) + "; Rnd=4242;"), "你成功地创造了一门武功！"));
  EXPECT_EQ(Text("Y", guest, "C10"), "0,42");
  // A price of 0 closes the page before the login check: the post has no cookies, yet gets this
  // answer.
  game_.settings.CreateWG = 0;
  EXPECT_TRUE(Says(Post("CreateWG.xsl", "Name=c", ""), "该站目前不允许自创武功"));
}

TEST_F(ArtsTest, ACreatedArtStrongerThan32BitsIsRefused) {
  // The new art would be number 2 with strength 2 * 1000000000 * 2 = 4000000000, beyond 32 bits.
  // The character's N4 is the 32-bit maximum, so lack of practice is not what refuses it.
  game_.settings.WG_Base = 1000000000;
  AddArt(1, "旧武", 0);
  int id = AddCharacter("武者", "C7='4242',T='1',C10='0',N3=5000,N4=2147483647");
  EXPECT_TRUE(Says(Post("CreateWG.xsl", "Name=a", " ID=" + std::to_string(id) + "; Rnd=4242;"), "数目太大，无法办理。"));
  EXPECT_EQ(Number("Y", id, "N3"), 5000);
  EXPECT_TRUE(Db().Query("select ID from F where C2='a'").Eof());
}

// With F empty the numbering starts at 100, not 1, hence the strength 2 * 10 * 100 = 2000; N2 and
// N4 keep the ratios of art 41.
TEST_F(ArtsTest, TheFirstCreatedArtIsNumber100) {
  int id = AddCharacter("武者", "C7='4242',T='1',C10='0',N3=5000,N4=311");
  EXPECT_TRUE(Says(Post("CreateWG.xsl", "Name=a", " ID=" + std::to_string(id) + "; Rnd=4242;"), "你成功地创造了一门武功！"));
  auto art = Db().Query("select N1,N2,N4 from F where C2='a'");
  EXPECT_EQ(art.Int64("N1"), 2000);
  EXPECT_EQ(art.Int64("N2"), 1000);
  EXPECT_EQ(art.Int64("N4"), 3000);
}

// ---------------------------------------------------------------------------------------
// BiWuZhaoShi.xsl

TEST_F(ArtsTest, DuelMoves) {
  Db().Execute("insert into Z(ID,C1,C2,C3,N1,N2) values(1,'黑虎掏心','攻','胸',5,30),(2,'<i>','守','头',3,20)");
  const auto& t = game_.definitions.WorkList;
  // Asked without cookies: the list needs no login. The second name holds a tag that must come out
  // escaped.
  EXPECT_TRUE(Says(Get("BiWuZhaoShi.xsl"), "<p>比武招式</p>\r\n" + t[0] + t[1] +
                   "<td>ID<td>招式名<td>类型<td>位置<td>耗费体力<td>攻击力<BR>化解力</tr>" + t[2] +
                   "<td>1<td>黑虎掏心<td>攻<td>胸<td>5<td>30" + t[2] + "<td>2<td>&lt;i&gt;<td>守<td>头<td>3<td>20</table>\r\n"));
  // Without its third line the table has no template for a row, and the page gives the error text.
  game_.definitions.WorkList.resize(2);
  EXPECT_TRUE(Says(Get("BiWuZhaoShi.xsl"), "调用显示比武招式程序时出错。"));
}


// ---------------------------------------------------------------------------------------
// The announcements in every room

TEST(ArtsAnnouncements, DiscardingAllAndCreatingAreAnnouncedWithTheNameFromTheDatabase) {
  // A whole server with its own settings; SetUp of ArtsTest does not run for this test.
  test::ChatServer server;
  test::Browser watcher(server);
  watcher.RegisterAndLogin("观众");
  watcher.Enter(1);
  watcher.OpenStream(1);
  server.Pump();
  watcher.Stream();
  test::Browser b(server);
  b.RegisterAndLogin("废人");
  b.Cookie("Name") = "x'y";  // never used: the name comes from the database
  b.Get(server.GamePort(), "/FeiWuGong.xsl");
  server.Pump();
  std::string stream = watcher.Stream();
  // The %2 goes out unreplaced; the name stands in the argument before it.
  EXPECT_NE(stream.find("parent.ShowSay('red','武功','','','废人','%2将自己的武功全部废了。'"), std::string::npos)
      << WireToUtf8(stream);
  // Beans, practice and T are set directly to pass the checks of CreateWG.xsl, whatever a newly
  // registered character starts with.
  server.game.Db().Execute("update Y set N3=5000,N4=100000,T='1' where ID=?", {b.Id()});
  auto created = b.Post(server.GamePort(), "/CreateWG.xsl", "Name=%D0%C2%D5%C6&Read=x");
  EXPECT_NE(created.body.find("你成功地创造了一门武功！"), std::string::npos) << WireToUtf8(created.body);
  server.Pump();
  stream = watcher.Stream();
  EXPECT_NE(stream.find("'废人','%2创造了一门新武功“新掌”。'"), std::string::npos) << WireToUtf8(stream);
}

}  // namespace
}  // namespace jade
