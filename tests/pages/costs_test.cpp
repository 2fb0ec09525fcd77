#include "pages/costs.h"

#include "pages/page_test_support.h"

namespace jade {
namespace {

using test::Says;

class CostsTest : public test::PageTest {
 protected:
  std::string LogIn(int id) {
    Db().Execute("update Y set C7='4242' where ID=?", {id});
    return " ID=" + std::to_string(id) + "; Rnd=4242;";
  }
  long long Number(int id, const char* column) {
    return Db().Query(std::string("select ") + column + " from Y where ID=?", {id}).Int64(size_t{0});
  }
};

TEST_F(CostsTest, AStrangerGetsTheFeesOfTheSettingsAndNoStanding) {
  game_.settings.Repute = 1234;
  game_.settings.GetGongZi = 500;
  game_.settings.SetGongZi = 0;
  std::string body = Get("Costs.xsl").body;
  for (const char* part : {"\"repute\":1234", "\"wage_fee\":500", "\"wages\":false", "\"tie_penalty\":50",
                           "\"relief_aura\":1", "\"me\":null"}) {
    EXPECT_NE(body.find(part), std::string::npos) << part << " in " << body;
  }
  EXPECT_NE(Get("Costs.xsl", "", " ID=1; Rnd=1;").body.find("\"me\":null"), std::string::npos);
}

// The figures the page names are the ones the pages then charge.
TEST_F(CostsTest, ThePlayersStandingAndWhatTheTiesCost) {
  int id = AddCharacter("新人", "C2='2',C5='无',C6='无',C8='无',C9='无',C10='0,3,7',N2=5,N6=80,N15=2,N16=10,N11=0");
  std::string cookies = LogIn(id);
  std::string body = Get("Costs.xsl", "", cookies).body;
  for (const char* part : {"\"face\":\"2\"", "\"silver\":80", "\"life\":5", "\"repute\":10", "\"aura\":2", "\"arts\":[3,7]",
                           "\"married\":false", "\"master\":false", "\"sect\":false", "\"leader\":false",
                           "\"dead\":false", "\"in_room\":false"}) {
    EXPECT_NE(body.find(part), std::string::npos) << part << " in " << body;
  }
  Db().Execute("update Y set C6='(叛师)',C5='(离婚)' where ID=?", {id});
  body = Get("Costs.xsl", "", cookies).body;
  EXPECT_NE(body.find("\"master\":false"), std::string::npos);  // a mark is no master
  EXPECT_NE(body.find("\"married\":false"), std::string::npos);

  Db().Execute("update Y set C5='丙丁' where ID=?", {id});
  EXPECT_NE(Get("Costs.xsl", "", cookies).body.find("\"married\":true"), std::string::npos);
  EXPECT_TRUE(Says(Get("LiFen.xsl", "", cookies), "离婚成功"));
  EXPECT_EQ(Number(id, "N16"), 10 - kBreakingTiesPenalty);
  EXPECT_EQ(Number(id, "N15"), 2 + kBreakingTiesPenalty);
  Get("ReLief.xsl", "", cookies);  // refused with life above 0, still charged
  EXPECT_EQ(Number(id, "N15"), 2 + kBreakingTiesPenalty + kReliefKillingAura);
}

TEST_F(CostsTest, ThePersonalWageIsForetoldAsItIsPaid) {
  game_.settings.PerGongZi = 10;
  game_.settings.SetGongZi = 1;
  game_.settings.GetGongZi = 500;
  int master = AddCharacter("师父", "N6=600,N8=0,N13=0,N14=0");
  AddCharacter("徒甲", "C6='师父',N5=1000,C11='无'");
  std::string cookies = LogIn(master);
  EXPECT_NE(Get("Costs.xsl", "", cookies).body.find("\"personal_wage\":100"), std::string::npos);
  EXPECT_TRUE(Says(Get("PerGongZi.xsl", "", cookies), "共领取工资100两"));
  EXPECT_EQ(Number(master, "N8"), 100);
  // Asked again at once: too early, which costs nothing.
  EXPECT_NE(Get("Costs.xsl", "", cookies).body.find("\"personal_wage\":-1"), std::string::npos);
}

}  // namespace
}  // namespace jade
