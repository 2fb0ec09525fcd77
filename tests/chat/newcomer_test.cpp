// The sample site as it ships, seen by a newcomer: with his starting purse the first things
// he can do each show on his status sheet, and a quarter of an hour of them brings him to
// 修行 1 at his next login. The clock is pinned and moved by hand; where a rule draws a
// number, the generator is seeded just before it and the draw taken from one seeded alike.
#include <map>
#include <regex>

#include "actions/hunting_fishing.h"
#include "actions/work.h"
#include "actions/world_events.h"
#include "chat/chat_harness.h"
#include "chat/room.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Browser;
using test::ChatServer;
using test::Has;

constexpr int kHall = 1, kVillage = 2, kArena = 3;
constexpr int64_t kQuarterOfAnHour = 15 * 60;
const char* const kNewcomer = "新来客";

class NewcomerTest : public ::testing::Test {
 protected:
  // He registers as the front page does, choosing a profession, and logs in.
  void SetUp() override {
    me_.RegisterAndLogin(kNewcomer, "pw", "&Work=" + UrlComponent("药师"));
    start_ = server_.clock.NowSeconds();
  }

  // The numbers of his status sheet by label ("银两", "修行", ...).
  std::map<std::string, long long> Sheet() {
    std::string page = me_.Get(server_.GamePort(), "/State.xsl").body;
    static const std::regex kCell("<td[^>]*>([^<:]+):(-?[0-9]+)");
    std::map<std::string, long long> numbers;
    for (std::sregex_iterator it(page.begin(), page.end(), kCell), end; it != end; ++it) {
      numbers[(*it)[1]] = std::stoll((*it)[2]);
    }
    EXPECT_TRUE(numbers.count("修行")) << WireToUtf8(page);
    return numbers;
  }
  // What changed on the sheet since before: only the labels that moved.
  static std::map<std::string, long long> Moved(const std::map<std::string, long long>& before,
                                                const std::map<std::string, long long>& after) {
    std::map<std::string, long long> moved;
    for (const auto& [label, value] : after) {
      long long was = before.count(label) ? before.at(label) : 0;
      if (value != was) moved[label] = value - was;
    }
    return moved;
  }

  // A game page, some twenty seconds of clicking on.
  std::string Page(const std::string& path) {
    server_.clock.Advance(20);
    return me_.Get(server_.GamePort(), path).body;
  }
  std::string Form(const std::string& path, const std::string& body) {
    server_.clock.Advance(20);
    return me_.Post(server_.GamePort(), path, body).body;
  }
  // Into room k with his stream open.
  void Enter(int k) {
    ASSERT_TRUE(Has(me_.Enter(k).body, "chat1.htm"));
    me_.OpenStream(k);
    me_.Stream();
  }
  // A room command three seconds on (a visitor posts at most every 3 s); its answer and what
  // his stream was told.
  std::string Say(const std::string& word, const std::string& b = "", const std::string& c = "") {
    server_.clock.Advance(3);
    std::string seen = me_.Command(word, b, c).body;
    for (int i = 0; i < 20 && !Has(seen, "ShowSay("); ++i) seen += me_.Stream();
    return seen;
  }
  void Leave() {
    Say("退出");
    me_.CloseStream();
  }
  int64_t Now() const { return server_.clock.NowSeconds(); }
  static int64_t NumberAfter(const std::string& text, const std::string& before) {
    size_t at = text.find(before);
    return at == std::string::npos ? -1 : std::stoll(text.substr(at + before.size()));
  }

  ChatServer server_{ChatServer::AsShipped{}};
  Browser me_{server_};
  int64_t start_ = 0;
};

TEST_F(NewcomerTest, StartsWithHisPurseAndNoCultivation) {
  auto sheet = Sheet();
  EXPECT_EQ(sheet["银两"], 2000);
  EXPECT_EQ(sheet["生命"], 1000);
  EXPECT_EQ(sheet["内力"], 0);
  EXPECT_EQ(sheet["修行"], 0);
  EXPECT_EQ(sheet["技能"], 0);
}

// Idle time alone in the village: the quarter of an hour gives 修行 1 at the next login; the
// hall pays too little inner force for that, the village takes no one above 修行 5.
TEST_F(NewcomerTest, AQuarterOfAnHourInTheVillageGivesCultivationOne) {
  struct {
    int room;
    int64_t seconds, cultivation;
  } cases[] = {{kVillage, kQuarterOfAnHour, 1}, {kHall, kQuarterOfAnHour, 0}};
  for (const auto& c : cases) {
    server_.SetColumns(me_.Id(), "N1=0,N2=1000,N5=0");
    Enter(c.room);
    server_.clock.Advance(c.seconds - 3);
    Leave();
    me_.LogIn(kNewcomer);
    EXPECT_EQ(Sheet()["修行"], c.cultivation) << c.room;
  }
  server_.SetColumns(me_.Id(), "N4=5");
  Enter(kVillage);
  Leave();
  server_.SetColumns(me_.Id(), "N4=6");
  EXPECT_TRUE(Has(me_.Enter(kVillage).body, "你的等级太高了，不能进入该室。"));
}

// The first things the guide suggests, each with what it moves on the sheet, all within ten
// minutes; then the rest of the quarter of an hour in the village, and a new login.
TEST_F(NewcomerTest, FirstThingsShowOnHisSheetAndAQuarterOfAnHourGivesCultivationOne) {
  auto sheet = Sheet();
  auto step = [&](const std::map<std::string, long long>& expected, const std::string& what) {
    auto now = Sheet();
    EXPECT_EQ(Moved(sheet, now), expected) << what;
    sheet = now;
  };

  // 1. The school teaches the first art for 1000 silver.
  EXPECT_TRUE(Has(Page("/XiuLian.xsl?ID=1"), "你修习所选武功成功。"));
  step({{"银两", -1000}}, "art");
  EXPECT_TRUE(Has(Page("/WuGong.xsl"), "开山拳"));

  // 2. Herbs from the shop become a salve in the apothecary's workshop, paid on making.
  EXPECT_TRUE(Has(Form("/Buy.xsl", "Class=5&Num=2"), "你成功地购买了2个药材，用了银两50"));
  EXPECT_TRUE(Has(Page("/WorkShop.xsl?C=" + UrlComponent("药师")), "止血草膏"));
  server_.random.Seed(1);
  ASSERT_GE(Random(1).Below(15) + 1, 3);  // skill 0 of his profession, plus the roll, reaches the salve's 3
  EXPECT_TRUE(Has(Form("/Make.xsl", "ID=2&Num=1"), "你成功地制作了1个止血草膏得到72两银子"));
  step({{"银两", -50 + 72}}, "make");

  // 3. A bet on the horses in the arena, from the bank.
  EXPECT_TRUE(Has(Form("/Save.xsl", "Num=100"), "你成功地把100两银子存进了钱庄，手续费：1两。"));
  step({{"银两", -101}, {"存款", 100}}, "deposit");
  Enter(kArena);
  EXPECT_TRUE(Has(Say("赛马", "1", "100"), "下注100两买第一匹马赢(还有9人下注后开局)"));
  step({{"存款", -100}}, "bet");
  Leave();

  // 4. Dried meat from the shop, eaten in the village, gives life.
  EXPECT_TRUE(Has(Form("/Buy.xsl", "Class=2&Num=5"), "你成功地购买了5个肉干，用了银两100"));
  step({{"银两", -100}, {"肉干", 5}}, "meat");
  Enter(kVillage);
  const int64_t entered = Now();
  server_.random.Seed(2);
  const int64_t life = 5 * Random(2).Below(20);
  ASSERT_GT(life, 0);
  EXPECT_TRUE(Has(Say("吃", "肉干", "5"), "你吃下了5个肉干，增加生命" + std::to_string(life) + "点。"));
  step({{"肉干", -5}, {"生命", life}}, "eat");

  // 5. Fishing: a cast costs 120 s of idle time, the catch gives idle time back.
  server_.clock.Advance(120);
  EXPECT_TRUE(Has(Say("钓鱼"), "到河边开始专心地钓鱼了。"));
  FishingLine& line = LineOf(me_.CurrentRoom(), me_.SlotIndex());
  server_.random.Seed(3);
  for (int tick = 0; tick < 20 && line.state == FishingLine::kWaiting; ++tick) {
    me_.CurrentRoom().Part<WorldEvents>().OnFishBiteTick();
  }
  ASSERT_GT(line.state, 0) << "the fish bit";
  std::string caught = Say("收竿");
  int64_t fish_seconds = NumberAfter(caught, "增加泡点时间");
  ASSERT_GE(fish_seconds, 0) << WireToUtf8(caught);

  // 6. Saving the idle time so far: experience, silver and inner force.
  std::string saved = Say("保存");
  int64_t idle = Now() - entered - 120 + fish_seconds;
  EXPECT_TRUE(Has(saved, "你在聊天室中" + std::to_string(idle) + "秒")) << WireToUtf8(saved);
  step({{"经验", idle / 60}, {"银两", idle / 10}, {"内力", idle * 2}}, "save");

  // 7. Gathering what the wilderness offers once the console has counted him online.
  server_.host.OnHousekeepingTick();
  GatherPools pools{};
  for (int tick = 0; tick < 20 && pools == GatherPools{}; ++tick) {
    server_.host.OnGatherTick();
    pools = ReadGatherPools(server_.game);
  }
  const char* const kMaterials[] = {"神豆", "玄冰", "矿石", "药材", "木材"};
  size_t k = 0;
  while (k < 4 && pools[k] == 0) ++k;
  ASSERT_GT(pools[k], 0);
  server_.clock.Advance(100);
  server_.random.Seed(4);
  std::string gathered;
  for (int tries = 0; tries < 10 && !Has(gathered, "你共采集到"); ++tries) gathered = Say("采集", kMaterials[k], "1");
  EXPECT_TRUE(Has(gathered, std::string("你共采集到1个") + kMaterials[k])) << WireToUtf8(gathered);
  auto now = Sheet();
  EXPECT_EQ(now[kMaterials[k]] - sheet[kMaterials[k]], 1);
  EXPECT_EQ(now["经验"] - sheet["经验"], 1);  // 90 to 100 s of action for the piece
  sheet = now;

  // The rest of the quarter of an hour in the village, then a new login.
  ASSERT_LT(Now() - start_, 10 * 60) << "all of it within ten minutes";
  server_.clock.Set(start_ + kQuarterOfAnHour - 3);
  Leave();
  me_.LogIn(kNewcomer);
  EXPECT_EQ(Sheet()["修行"], 1);
}

}  // namespace
}  // namespace jade
