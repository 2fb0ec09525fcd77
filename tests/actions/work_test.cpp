// Professions, the workshop, making goods and gathering, with the generator's draws scripted.
#include "actions/work.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include "catalog/room_parts.h"
#include "chat/chat_harness.h"
#include "chat/room.h"
#include "db/characters.h"
#include "game/session.h"
#include "pages/page_test_support.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Says;

// Each test works on a fresh page site with rows written straight to the database: Player makes a
// character, Cookies its matching session, Recipe a thing to make. ScriptDraws fixes the luck just
// before a request, and Text and Number read back what the request left behind.
class WorkTest : public test::PageTest {
 protected:
  // The trailing comma means assignments must name at least one column. C7 gets the same 4242 that
  // Cookies sends as Rnd, so the character counts as logged in.
  int Player(const std::string& assignments) {
    return AddCharacter("工" + std::to_string(++players_), "C7='4242'," + assignments);
  }
  // Ends in a semicolon so that a test can append a further cookie such as cID. Change the 4242
  // only together with the one in Player.
  static std::string Cookies(int id) { return " ID=" + std::to_string(id) + "; Rnd=4242;"; }
  // Table and column are pasted into the statement, so they come from literals in the tests; only
  // the ID is bound. Columns can also be read by name, and size_t{0} keeps the index from being
  // taken for a null pointer.
  std::string Text(const std::string& table, int id, const std::string& column) {
    return Db().Query("select " + column + " from " + table + " where ID=?", {id}).Text(size_t{0});
  }
  long long Number(const std::string& table, int id, const std::string& column) {
    return Db().Query("select " + column + " from " + table + " where ID=?", {id}).Int64(size_t{0});
  }
  // Seeds the generator so that its next draws give these values: {n, value} for Below(n).
  void ScriptDraws(std::initializer_list<std::pair<int, int>> draws) {
    // The search has no upper end: a value outside 0 to n-1 would never be found and the test
    // would hang. Two draws such as {10, 0}, {100, 99} match about one seed in 1000, so it ends
    // quickly. The bounds must be the ones the tested code uses, in its order, and nothing else
    // may draw between this call and the action.
    for (uint64_t seed = 1;; ++seed) {
      Random probe(seed);
      bool all = true;
      for (auto [n, value] : draws) all = all && probe.Below(n) == value;
      if (all) return random_.Seed(seed);
    }
  }
  int Recipe(const std::string& name, const std::string& profession, const std::string& assignments) {
    Db().Execute("insert into W(C2,C4) values(?,?)", {name, profession});
    // Takes the highest ID as the row just inserted, which holds as long as IDs grow and nothing
    // else adds to W in between.
    int id = Db().Query("select Max(ID) from W").Int(size_t{0});
    Db().Execute("update W set " + assignments + " where ID=?", {id});
    return id;
  }
  // Numbers the characters so that no two in one test share a name.
  int players_ = 0;
};

struct ChangeCase {
  const char* setup;
  const char* work;
  const char* says;
  const char* profession;
  const char* former;
  long long skill, silver;
};

// Leaving a profession at skill 99 adds its name to C18, and going back to a recorded one gives
// skill 99 again instead of 0. In the second case the hunter leaves with skill 10, so C18 stays as
// it was. An empty profession is accepted and paid for like the others, while the two refusals
// change nothing.
TEST_F(WorkTest, ChangingProfession) {
  // The price in silver: 500 becomes 400 on success, and 99 is one too few. Zero, set at the end
  // of the test, closes the service altogether.
  game_.settings.ChangeWork = 100;
  const ChangeCase cases[] = {
      {"C17='采矿工',C18='无',N9=99,N6=500,T='1'", "猎人", "你成功地更换职业为：猎人", "猎人", "无采矿工", 0, 400},
      {"C17='猎人',C18='无采矿工',N9=10,N6=500,T='1'", "采矿工", "你成功地更换职业为：采矿工", "采矿工", "无采矿工", 99, 400},
      {"C17='采矿工',C18='无采矿工',N9=99,N6=500,T='1'", "猎人", "成功", "猎人", "无采矿工", 0, 400},  // recorded once
      {"C17='猎人',C18='无',N9=99,N6=500,T='1'", "", "你成功地更换职业为：", "", "无猎人", 0, 400},
      {"C17='猎人',C18='无',N9=5,N6=500,T='0'", "小偷", "你不是会员，能不更换职业。", "猎人", "无", 5, 500},
      {"C17='猎人',C18='无',N9=5,N6=99,T='1'", "小偷", "你的银两不够。", "猎人", "无", 5, 99},
  };
  for (const auto& k : cases) {
    int id = Player(k.setup);
    auto answer = Post("ChangeWork.xsl", "Work=" + UrlComponent(k.work), Cookies(id));
    EXPECT_TRUE(Says(answer, k.says)) << k.setup << " " << WireToUtf8(answer.body);
    EXPECT_EQ(Text("Y", id, "C17"), k.profession) << k.setup;
    EXPECT_EQ(Text("Y", id, "C18"), k.former) << k.setup;
    EXPECT_EQ(Number("Y", id, "N9"), k.skill) << k.setup;
    EXPECT_EQ(Number("Y", id, "N6"), k.silver) << k.setup;
  }
  int id = Player("T='1',N6=500");
  EXPECT_EQ(Post("ChangeWork.xsl", "Work=x", "").body, kNotLoggedInScript);
  // The character exists but Rnd differs from its C7, which gives another answer than having no
  // cookies at all.
  EXPECT_TRUE(Says(Post("ChangeWork.xsl", "Work=x", " ID=" + std::to_string(id) + "; Rnd=1;"), "你是否未登录？"));
  game_.settings.ChangeWork = 0;
  EXPECT_TRUE(Says(Post("ChangeWork.xsl", "Work=x", Cookies(id)), "更换职业功能暂时关闭！"));
}

// Three recipes at two to a page make two pages. Page numbers count from 0 in the links and from 1
// in the text, so Page=1 leads to 第2页. Links that would lead nowhere from the current page are
// plain words.
TEST_F(WorkTest, TheWorkshopListsAProfessionsGoodsPageByPage) {
  game_.settings.PageSize = 2;
  int first = Recipe("金疮药", "药师", "N2=100,N5=2,N11=10");
  Recipe("续命丸", "药师", "N2=300");
  int third = Recipe("大还丹", "药师", "N2=900");
  Recipe("铁剑", "铁匠", "N2=50");
  std::string start = "?C=" + UrlComponent("药师") + "&";
  auto page0 = Get("WorkShop.xsl", "C=" + UrlComponent("药师"));
  std::string id = std::to_string(first);
  for (const std::string& part : std::vector<std::string>{"<p>药师作坊</p>", "<td>(" + id + ")金疮药<td>100<td>2<td>0", "<td>10<td><a href=javascript:Make(" + id + ")>制作</a>",
                           "第一页　上一页　<A HREF=" + start + "Page=1>下一页</A>　<A HREF=" + start + "Page=1>最后一页</A>　第1页/共2页 3条记录",
                           "<form method=POST action=Make.xsl>"}) {
    EXPECT_TRUE(Says(page0, part)) << WireToUtf8(part) << "\n" << WireToUtf8(page0.body);
  }
  EXPECT_FALSE(Says(page0, "大还丹"));
  // Belongs to another profession, so it is neither listed nor counted among the 3 records.
  EXPECT_FALSE(Says(page0, "铁剑"));
  auto page1 = Get("WorkShop.xsl", "C=" + UrlComponent("药师") + "&Page=9");  // lowered to the last page
  EXPECT_TRUE(Says(page1, "<td>(" + std::to_string(third) + ")大还丹"));
  EXPECT_TRUE(Says(page1, "<A HREF=" + start + "Page=0>第一页</A>　<A HREF=" + start + "Page=0>上一页</A>　下一页　最后一页　第2页/共2页"));
  // A page size of zero gives the error text rather than a division by zero.
  game_.settings.PageSize = 0;
  EXPECT_TRUE(Says(Get("WorkShop.xsl", "C=x"), "调用职业作坊程序时出错。"));
}

struct MakeCase {
  const char* setup;
  int stock;  // the shop's stock before
  const char* num;
  int roll;  // -1: no draw
  const char* says;
  long long silver, herbs, beans, skill, stock_after;
};

// Three pieces at N5=2 herbs and N9=1 bean take 6 and 3, leaving 4 of 10 and 2 of 5. The pay is
// nine tenths of the price: 3 * 100 * 0.9 = 270. A failed try still uses up the materials but adds
// no silver and no stock, while a refusal leaves everything alone.
TEST_F(WorkTest, MakingGoods) {
  int goods = Recipe("金疮药", "药师", "N2=100,N5=2,N9=1,N11=10");
  const char* const worker = "C17='药师',N9=5,N6=0,N21=10,N3=5,T='0'";
  const MakeCase cases[] = {
      {worker, 0, "3", 4, "你成功地制作了3个金疮药得到270两银子", 270, 4, 2, 5, 3},
      {worker, 0, "3", 12, "你成功地制作了3个金疮药得到270两银子，技术等级上升1级。", 270, 4, 2, 6, 3},
      {"C17='无',N9=5,N6=0,N21=10,N3=5,T='1'", 0, "3", 5, "制作物品失败，所用原料损坏。", 0, 4, 2, 5, 0},
      {"C17='无',N9=5,N6=0,N21=10,N3=5,T='1'", 0, "1", 9, "你成功地制作了1个金疮药得到90两银子", 90, 8, 4, 5, 1},
      {"C17='药师',N9=5,N6=0,N21=5,N3=5", 0, "3", -1, "所需原料不够。", 0, 5, 5, 5, 0},
      {worker, 198, "2", -1, "商店中此物品已经供大于求。", 0, 10, 5, 5, 198},
      {worker, 198, "2147483647", -1, "商店中此物品已经供大于求。", 0, 10, 5, 5, 198},  // no wrap
      {"C17='药师',N9=5,N6=2147483600,N21=10,N3=5", 0, "1", -1, "数目太大，无法办理。", 2147483600, 10, 5, 5, 0},
  };
  for (const auto& k : cases) {
    // The recipe is shared by the cases and successful ones raise its stock, so it is set anew
    // each time; the worker is a new character anyway.
    Db().Execute("update W set N1=? where ID=?", {k.stock, goods});
    int id = Player(k.setup);
    // The seed only holds for a draw of Below(15). If the recipe or the worker's skill is changed,
    // check that Make still draws with this bound.
    if (k.roll >= 0) ScriptDraws({{15, k.roll}});
    auto answer = Post("Make.xsl", "ID=" + std::to_string(goods) + "&Num=" + k.num, Cookies(id));
    EXPECT_TRUE(Says(answer, k.says)) << k.setup << " " << k.num << " " << WireToUtf8(answer.body);
    EXPECT_EQ(Number("Y", id, "N6"), k.silver) << k.setup;
    EXPECT_EQ(Number("Y", id, "N21"), k.herbs) << k.setup;
    EXPECT_EQ(Number("Y", id, "N3"), k.beans) << k.setup;
    EXPECT_EQ(Number("Y", id, "N9"), k.skill) << k.setup;
    EXPECT_EQ(Number("W", goods, "N1"), k.stock_after) << k.setup;
  }
  int id = Player(worker);
  EXPECT_TRUE(Says(Post("Make.xsl", "ID=1&Num=1", ""), "你未登录，系统拒绝访问该页<br>请关闭本窗口重新登录。"));
  EXPECT_TRUE(Says(Post("Make.xsl", "ID=999&Num=1", Cookies(id)), "无此ID号物品"));
  EXPECT_TRUE(Says(Post("Make.xsl", "ID=" + std::to_string(goods), " ID=" + std::to_string(id) + "; Rnd=1;"), "你是否未登录？"));
}

struct GatherCase {
  bool member;
  const char* profession;
  int skill;
  int idle;  // seconds
  int pool;
  const char* material;
  int count;
  // The list only refers to its values. They live as long as the local array of cases that was
  // initialized with them, so a GatherCase must not be copied to outlive that array.
  std::initializer_list<std::pair<int, int>> draws;
  const char* says;
  const char* column;
  long long gained, pool_after, spent;  // pieces credited, pool afterwards, seconds of action spent
};

TEST_F(WorkTest, TheGatheringRule) {
  const GatherCase cases[] = {
      {true, "无", 0, 10000, 100, "神豆", 60, {{10, 0}, {100, 99}}, "你共采集到50个神豆", "N3", 50, 50, 5000},
      {false, "采冰工", 20, 1000, 100, "玄冰", 20, {{10, 5}, {100, 30}}, "你共采集到10个玄冰，职业技能上升1级。", "N19", 10, 90, 850},
      {true, "无", 0, 100000, 100, "矿石", 50, {{10, 9}, {100, 99}}, "你共采集到50个矿石", "N20", 50, 50, 4550},
      {true, "无", 0, 50, 100, "药材", 5, {{10, 0}}, "采集失败，行动力不足或已经没有药材可采集了。", "N21", 0, 100, 0},
      {true, "无", 0, 10000, 0, "泥土", 5, {{10, 0}}, "采集失败，行动力不足或已经没有木材可采集了。", "N22", 0, 0, 0},
      {true, "无", 0, 10000, 100, "神豆", 5, {{10, 0}, {100, 50}}, "采集神豆失败，可再试一次。", "N3", 0, 100, 0},
      {true, "无", 0, 10000, 100, "神豆", 0, {{10, 0}, {100, 99}}, "你共采集到1个神豆", "N3", 1, 99, 100},
  };
  const int64_t now = clock_.NowSeconds();
  for (const auto& k : cases) {
    int id = Player("N3=0,N19=0,N20=0,N21=0,N22=0");
    Visitor v;
    v.ID = id;
    v.IsMember = k.member;
    v.Profession = k.profession;
    v.Skill = k.skill;
    v.EnterTime = now - k.idle;
    for (int kind = 0; kind < 5; ++kind) test::SetGatherPool(Db(), kind, k.pool);
    ScriptDraws(k.draws);
    EXPECT_EQ(Gather(game_, v, k.material, k.count), k.says) << WireToUtf8(k.says);
    EXPECT_EQ(Number("Y", id, k.column), k.gained) << WireToUtf8(k.says);
    EXPECT_EQ(Number("Y", id, "N5"), k.spent / 60) << WireToUtf8(k.says);
    EXPECT_EQ(ReadGatherPools(game_)[std::string(k.column) == "N3" ? 0 : std::string(k.column) == "N19" ? 1 : std::string(k.column) == "N20" ? 2 : std::string(k.column) == "N21" ? 3 : 4], k.pool_after);
    EXPECT_EQ(v.EnterTime, now - k.idle + k.spent) << WireToUtf8(k.says);
  }
}

TEST_F(WorkTest, GatheringDrainsThePoolsAndNeverWraps) {
  const int64_t now = clock_.NowSeconds();
  int id = Player("N3=0");
  Visitor v;
  v.ID = id;
  v.IsMember = true;
  v.Profession = "采豆工";
  v.Skill = 60;  // the bonus makes every try succeed
  v.EnterTime = now - 100000;
  test::SetGatherPool(Db(), 0, 14);
  EXPECT_EQ(Gather(game_, v, "神豆", 9), "你共采集到9个神豆");
  EXPECT_EQ(Gather(game_, v, "神豆", 9), "你共采集到5个神豆");
  EXPECT_EQ(Gather(game_, v, "神豆", 9), "采集失败，行动力不足或已经没有神豆可采集了。");
  EXPECT_EQ(Number("Y", id, "N3"), 14);

  test::SetGatherPool(Db(), 0, 100);
  Db().Execute("update Y set N3=2147483640 where ID=?", {id});
  int64_t enter = v.EnterTime;
  EXPECT_EQ(Gather(game_, v, "神豆", 20), kTooMuchText);
  EXPECT_EQ(ReadGatherPools(game_)[0], 100);
  EXPECT_EQ(v.EnterTime, enter);

  Visitor guest = v;
  guest.ID = 0;
  EXPECT_EQ(Gather(game_, guest, "神豆", 20), "你未登录，系统拒绝访问该页\\n请关闭本窗口重新登录。");
  EXPECT_EQ(ReadGatherPools(game_)[0], 100);
}

// A room that only counts its visitors and keeps what it was told.
struct CountingRoom : GameRoom {
  explicit CountingRoom(int n) : visitors(n) {}
  void SendToRoom(const std::string& fragment) override { said += fragment; }
  void RunErrand(RoomErrand, const std::string&) override {}
  std::string Answer(RoomQuestion, const std::string&) override { return {}; }
  int VisitorCount() const override { return visitors; }
  uint64_t LinesPushed() const override { return 0; }
  int visitors;
  std::string said;
};

TEST_F(WorkTest, DiscoveriesCountTheVisitorsOfTheMomentAndSayNothingWhenNoneAreIn) {
  struct {
    int first_room, second_room;
    int beans;          // what the pool of 神豆 gains
    const char* heard;  // in the second room; "" for nothing
  } cases[] = {
      {2, 1, 15, "南山森林里出现了神豆(15个)"},
      {0, 1, 5, "南山森林里出现了神豆(5个)"},
      {0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    Game game(loop_, clock_, random_, screen_);
    game.settings = game_.settings;
    game.UseDatabase(Database::Connect({"sqlite3://db=:memory:", "", "", "NORMAL"}, clock_));  // the pools' table
    test::LoadSchema(game.Db());
    game.AddRoom(std::make_unique<CountingRoom>(c.first_room));
    auto second = std::make_unique<CountingRoom>(c.second_room);
    CountingRoom& heard = *second;
    game.AddRoom(std::move(second));
    game.stats.online_total = 9;  // the last tick's count is not the one of the moment
    ScriptDraws({{5, 0}});
    DiscoverResources(game);
    EXPECT_EQ(ReadGatherPools(game)[0], c.beans) << c.first_room << "+" << c.second_room;
    if (*c.heard) {
      EXPECT_NE(heard.said.find(c.heard), std::string::npos) << WireToUtf8(heard.said);
    } else {
      EXPECT_EQ(heard.said, "");
    }
  }
}

TEST_F(WorkTest, TheGatherPageSpeaksForTheVisitorOfItsOwnSlot) {
  game_.AddRoom(std::make_unique<Room>(game_, 1, kRoomCatalog));
  Room& room = *FindRoom(game_, 1);
  room.LoadRoomSettings(false);
  int id = Player("T='1',N3=0,N11=" + std::to_string(game_.GamePort() + 1));
  int other = Player("T='1'");
  auto seat = [&](int slot, int who, const std::string& token) {
    Visitor& v = room.Slot(slot);
    v.ID = who;
    v.Token = token;
    v.IsMember = true;
    v.Profession = "采豆工";
    v.Skill = 60;
    v.EnterTime = clock_.NowSeconds() - 10000;
  };
  seat(3, id, "4242");
  seat(4, other, "4242");
  seat(5, id, "777");
  test::SetGatherPool(Db(), 0, 100);
  std::string session = Cookies(id);
  struct {
    std::string cookies;
    const char* says;
  } cases[] = {
      {"", "你未登录，系统拒绝访问该页<br>请关闭本窗口重新登录。"},
      {" ID=" + std::to_string(id) + "; Rnd=1; cID=3;", "你是否未登录？"},
      {Cookies(Player("T='0'")) + " cID=3;", "你不是会员，不能通过这里采集原料"},
      {Cookies(Player("T='1',N11=0")) + " cID=3;", "你未进入聊天室。"},
      {session + " cID=99999;", "你未进入聊天室。"},
      {session + " cID=-1;", "你未进入聊天室。"},
      {session + " cID=4;", "你未进入聊天室。"},  // another character's slot
      {session + " cID=5;", "你未进入聊天室。"},  // another visit's token
      {session + " cID=3;", "你共采集到5个神豆"},
  };
  for (const auto& k : cases) {
    auto answer = Post("Gather.xsl", "Class=" + UrlComponent("神豆") + "&Num=5", k.cookies);
    EXPECT_TRUE(Says(answer, k.says)) << k.cookies << " " << WireToUtf8(answer.body);
  }
  EXPECT_EQ(ReadGatherPools(game_)[0], 95);
  EXPECT_EQ(Number("Y", id, "N3"), 5);
}

// The character's room is another process's: the page waits for that process's answer, and
// says so when none comes in time.
TEST_F(WorkTest, TheGatherPageWaitsForTheProcessOfTheRoom) {
  for (int k = 1; k <= 2; ++k) game_.AddRoom(std::make_unique<Room>(game_, k, kRoomCatalog));
  game_.served.every_room = false;
  game_.served.rooms = {1};
  game_.room_answer_wait = std::chrono::milliseconds(5);
  int id = Player("T='1',N3=0,N11=" + std::to_string(game_.GamePort() + 2));
  std::string cookies = Cookies(id) + " cID=3;";
  auto pending = SendPost("Gather.xsl", "Class=" + UrlComponent("神豆") + "&Num=5", cookies);
  loop_.Poll();
  EXPECT_FALSE(pending->has_value());
  game_.Bus().Deliver("elsewhere:1/1", "room answer", game_.Bus().Sender() + " 1 你共采集到5个神豆");
  ASSERT_TRUE(pending->has_value());
  EXPECT_TRUE(Says(**pending, "你共采集到5个神豆")) << WireToUtf8((*pending)->body);
  EXPECT_EQ(Number("Y", id, "N3"), 0);  // gathered there, not here

  auto silent = Post("Gather.xsl", "Class=" + UrlComponent("神豆") + "&Num=5", cookies);
  EXPECT_TRUE(Says(silent, "聊天室暂时没有回应，请稍后再试。")) << WireToUtf8(silent.body);
}

TEST(WorkCommands, GatherInARoom) {
  test::ChatServer server;
  test::Browser a(server);
  a.RegisterAndLogin("采药人");
  a.Enter(1);
  a.OpenStream(1);
  a.Stream();
  Visitor& v = server.RoomAt(1).Slot(std::stoi(a.Cookie("cID")));
  v.Profession = "采豆工";
  v.Skill = 60;
  test::SetGatherPool(server.game.Db(), 0, 100);
  server.clock.Advance(1000);
  a.Command("采集", "神豆");
  EXPECT_NE(a.Stream().find("'Red','提示','','','','命令格式错，正确格式是：/采集 类型(神豆,玄冰,矿石,药材,木材) 数量'"), std::string::npos);
  server.clock.Advance(3);
  a.Command("CJ", "神豆", "5");
  std::string stream = a.Stream();
  EXPECT_NE(stream.find("parent.ShowSay('blue','采集','采药人','','','你共采集到5个神豆'"), std::string::npos) << WireToUtf8(stream);
  EXPECT_EQ(ReadGatherPools(server.game)[0], 95);
  EXPECT_EQ(server.game.Db().Query("select N3 from Y where ID=?", {a.Id()}).Int64(size_t{0}), 5);
}

}  // namespace
}  // namespace jade
