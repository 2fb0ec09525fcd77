// Two processes of one site on one PostgreSQL database (two games, each with its own
// connection): the bans, the net bars, the throttles, the thieves and the recent
// registrations are one for both. What another process announces on the site bus is
// delivered here by hand, as the listening connection would.
#include <gtest/gtest.h>

#include "actions/officers.h"
#include "actions/theft.h"
#include "catalog/page_table.h"
#include "game/game.h"
#include "game/page_dispatch.h"
#include "pages/credentials.h"
#include "pages/page_test_support.h"
#include "test_support.h"

namespace jade {
namespace {

using test::Says;

constexpr const char* kOtherProcess = "elsewhere:1";
constexpr const char* kGoodToken = "123456789012345678";

// One process of the site: its game, loop and connection of its own.
struct Process {
  Process(Clock& clock, const std::string& dsn, const std::string& www) : game(loop, clock, random, screen) {
    game.settings.INCDir = std::string(JADE_SITE_DIR) + "/inc/";
    game.settings.WWWDir = www;
    game.settings.PasswordHashMemory = 8;
    game.settings.PasswordHashPasses = 1;
    game.RunPasswordWorkInline();
    game.LoadDefinitionFiles();
    game.UseDatabase(Database::Connect({dsn, "", "", "FULL"}, clock));
  }
  ~Process() { game.UseDatabase(nullptr); }

  PageAnswer Post(const std::string& path, const std::string& body, const std::string& peer) {
    HttpRequest r;
    r.method = HttpMethod::kPost;
    r.path = path;
    r.body = "&" + body + "&";
    r.peer_address = peer;
    auto answer = std::make_shared<std::optional<PageAnswer>>();
    RunPage(kGamePages.post, game, r, [answer](PageAnswer a) { *answer = std::move(a); });
    test::RunLoopUntil(loop, [&] { return answer->has_value(); });  // answers after password work
    return answer->value_or(PageAnswer("<no answer>"));
  }
  bool SessionValid(const std::string& cookies, const std::string& peer) {
    HttpRequest r;
    r.cookies = cookies;
    r.peer_address = peer;
    return CheckSession(game, r, "N6").Valid();
  }
  // What another process tells, as the listening connection hands it on.
  void Hear(const char* event) { game.Bus().Deliver(kOtherProcess, kAccessTopic, event); }

  EventLoop loop;
  Random random{7};
  MemoryScreen screen;
  Game game;
};

class SharedListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    JADE_REQUIRE_DB(pg_, "postgresql", clock_);
    test::LoadSchema(pg_->Db());
    pg_->Db().Execute("insert into C(N3,N4,N5,N6,N7,N8,N9) values(0,0,0,0,0,0,0)");
    a_ = std::make_unique<Process>(clock_, pg_->Dsn(), site_.Path() + "/www/");
    b_ = std::make_unique<Process>(clock_, pg_->Dsn(), site_.Path() + "/www/");
  }
  void TearDown() override {  // the connections close before the holder drops the database
    a_.reset();
    b_.reset();
  }
  Database& Db() { return pg_->Db(); }
  int AddCharacter(const std::string& name, const std::string& assignments) {
    Db().Execute("insert into Y(C3) values(?)", {name});
    int id = Db().Query("select Max(ID) from Y").Int(size_t{0});
    Db().Execute("update Y set " + assignments + " where ID=?", {id});
    return id;
  }

  FixedClock clock_{test::kTestNow};
  test::TempSite site_;
  std::unique_ptr<test::TestDatabase> pg_;
  std::unique_ptr<Process> a_, b_;
};

TEST_F(SharedListsTest, ABanMadeOnOneProcessRefusesOnTheOtherOnceToldAndALiftedBanAdmitsAgain) {
  auto banned_on = [](Process& p, const std::string& address) {
    return ServiceHandlers(p.game, {}, {}).is_banned(address);  // what every connection is asked
  };
  ASSERT_TRUE(BanAddress(a_->game, "10.0.0.7", "捕头"));
  EXPECT_TRUE(banned_on(*a_, "10.0.0.7"));
  EXPECT_FALSE(banned_on(*b_, "10.0.0.7"));  // its copy, until the word comes
  b_->Hear(kBansChangedEvent);
  EXPECT_TRUE(banned_on(*b_, "10.0.0.7"));
  EXPECT_EQ(b_->game.access.banned[0].banned_by.rfind("捕头 ", 0), 0u);

  ASSERT_TRUE(LiftBan(b_->game, "10.0.0.7"));
  EXPECT_FALSE(banned_on(*b_, "10.0.0.7"));
  EXPECT_FALSE(LiftBan(a_->game, "10.0.0.7"));  // lifted already, whatever a's copy says
  a_->Hear(kBansChangedEvent);
  EXPECT_FALSE(banned_on(*a_, "10.0.0.7"));
}

TEST_F(SharedListsTest, TheThirtyBanSlotsAreTheSitesAndAStaleCopyIsNoFreeSlot) {
  for (int i = 0; i < 29; ++i) ASSERT_TRUE(BanAddress(a_->game, "10.1.0." + std::to_string(i), "甲"));
  ASSERT_TRUE(BanAddress(b_->game, "10.2.0.1", "乙"));  // b's copy was empty
  EXPECT_TRUE(a_->game.access.HasFreeBanEntry());       // a's copy is a word behind
  EXPECT_FALSE(BanAddress(a_->game, "10.2.0.2", "甲"));
  EXPECT_FALSE(a_->game.access.HasFreeBanEntry());      // and knows it now
  EXPECT_TRUE(a_->game.access.IsBanned("10.2.0.1"));
}

TEST_F(SharedListsTest, ANetBarLoggedInOnOneProcessIsANetBarOnTheOther) {
  Db().Execute("insert into N(C1,C2,C3,D1,N1) values(?,'星光网吧','10.0.0.1',Now()-10,30)",
               {ScramblePassword(true, 10, "bar")});
  ASSERT_TRUE(Says(a_->Post("NetBar.xsl", "ID=1&Name=%D0%C7%B9%E2%CD%F8%B0%C9&Pwd=bar", "10.1.2.3"), "登录成功"));
  EXPECT_TRUE(a_->game.access.IsNetBar("10.1.2.3"));
  b_->Hear(kNetBarsChangedEvent);
  EXPECT_TRUE(b_->game.access.IsNetBar("10.1.2.3"));
  EXPECT_TRUE(ServiceHandlers(b_->game, {}, {}).is_net_bar("10.1.2.3"));
}

// Ten wrong guesses in a minute shut the address out of every password form of the site,
// however they were spread over the processes.
TEST_F(SharedListsTest, TheLoginThrottleCountsTheFailuresOfBothProcessesAsOne) {
  ASSERT_TRUE(Says(a_->Post("Register.xsl", "Name=%D5%C5%C8%FD%B7%E1&Pwd=pw&Protect=q&Sex=%C4%D0", "10.0.0.1"), "注册成功"));
  int id = Db().Query("select ID from Y where C3=?", {"张三丰"}).Int("ID");
  std::string me = "ID=" + std::to_string(id) + "&Name=%D5%C5%C8%FD%B7%E1&Pwd=";
  const std::string peer = "10.1.2.3";
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Says(a_->Post("Login.xsl", me + "bad", peer), kTooManyFailures));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Says(b_->Post("Login.xsl", me + "bad", peer), kTooManyFailures));
  EXPECT_FALSE(Says(a_->Post("Login.xsl", me + "pw", peer), kTooManyFailures));  // nine are not yet too many
  EXPECT_FALSE(Says(b_->Post("Login.xsl", "ID=99&Name=x&Pwd=pw", peer), kTooManyFailures));  // the tenth
  for (Process* p : {a_.get(), b_.get()}) {
    EXPECT_TRUE(Says(p->Post("Login.xsl", me + "pw", peer), kTooManyFailures));  // the eleventh, on either
    EXPECT_FALSE(Says(p->Post("Login.xsl", me + "pw", "10.9.9.9"), kTooManyFailures));
  }
  clock_.Advance(LoginThrottle::kWindowSeconds);
  EXPECT_FALSE(Says(b_->Post("Login.xsl", me + "pw", peer), kTooManyFailures));
}

TEST_F(SharedListsTest, TheSessionGuardCountsBothProcessesAndShutsTheAddressOutOnEach) {
  for (Process* p : {a_.get(), b_.get()}) p->game.settings.MaxSessionFailures = 4;
  int id = AddCharacter("李四", std::string("C7='") + kGoodToken + "'");
  std::string good = " ID=" + std::to_string(id) + "; Rnd=" + kGoodToken + ";";
  std::string bad = " ID=" + std::to_string(id) + "; Rnd=5;";
  const std::string peer = "10.1.2.3", other_peer = "10.9.9.9";
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(a_->SessionValid(bad, peer));
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(b_->SessionValid(bad, peer));
  EXPECT_TRUE(a_->SessionValid(good, peer));  // four failures are still allowed
  EXPECT_FALSE(b_->SessionValid(bad, peer));  // the fifth shuts the address out
  EXPECT_FALSE(b_->SessionValid(good, peer));
  EXPECT_TRUE(a_->SessionValid(good, peer));  // a has not heard yet
  a_->Hear(kSessionShutOutEvent);
  EXPECT_FALSE(a_->SessionValid(good, peer));
  EXPECT_TRUE(a_->SessionValid(good, other_peer));
  clock_.Advance(SessionGuard::kWindowSeconds);
  EXPECT_TRUE(a_->SessionValid(good, peer));
  EXPECT_TRUE(b_->SessionValid(good, peer));
}

// A process that missed the word learns of the shut-out at its next failure.
TEST_F(SharedListsTest, AProcessThatMissedTheShutOutLearnsItFromItsNextFailure) {
  for (Process* p : {a_.get(), b_.get()}) p->game.settings.MaxSessionFailures = 1;
  int id = AddCharacter("李四", std::string("C7='") + kGoodToken + "'");
  std::string good = " ID=" + std::to_string(id) + "; Rnd=" + kGoodToken + ";";
  std::string bad = " ID=" + std::to_string(id) + "; Rnd=5;";
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(b_->SessionValid(bad, "10.1.2.3"));
  EXPECT_FALSE(a_->SessionValid(bad, "10.1.2.3"));
  EXPECT_FALSE(a_->SessionValid(good, "10.1.2.3"));
}

TEST_F(SharedListsTest, AThiefRecordedOnOneProcessIsCaughtOnTheOtherOnce) {
  int thief = AddCharacter("贼甲", "N6=700");
  int police = AddCharacter("捕快", "C17='巡捕',N6=100,N8=5000");
  ThiefList(a_->game.Db()).Record(thief);
  bool caught = false;
  Outcome o = CatchThief(b_->game, police, thief, caught);
  EXPECT_TRUE(caught) << o.text;
  EXPECT_EQ(Db().Query("select N6 from Y where ID=?", {police}).Int("N6"), 800);
  EXPECT_FALSE(ThiefList(a_->game.Db()).Contains(thief));
  caught = false;
  CatchThief(a_->game, police, thief, caught);  // off the list now: a wrong accusation
  EXPECT_FALSE(caught);
  EXPECT_EQ(Db().Query("select N6,N8 from Y where ID=?", {police}).Int("N8"), 4000);
}

TEST_F(SharedListsTest, AnAddressThatRegisteredOnOneProcessWaitsOnTheOtherAndIsForgottenOncePerTick) {
  for (Process* p : {a_.get(), b_.get()}) p->game.settings.Register = true;
  const std::string peer = "10.1.2.3";
  EXPECT_TRUE(Says(a_->Post("Register.xsl", "Name=%D5%C5%C8%FD%B7%E1&Pwd=pw&Protect=q&Sex=%C4%D0", peer), "注册成功"));
  EXPECT_TRUE(Says(b_->Post("Register.xsl", "Name=%C0%EE%CB%C4&Pwd=pw&Protect=q&Sex=%C4%D0", peer), "该IP刚才已经注册过帐号了"));
  EXPECT_TRUE(Says(b_->Post("Register.xsl", "Name=%C0%EE%CB%C4&Pwd=pw&Protect=q&Sex=%C4%D0", "10.9.9.9"), "注册成功"));
  // Both processes' housekeeping comes round: the site forgets one address, not two.
  a_->game.RunHousekeeping();
  b_->game.RunHousekeeping();
  EXPECT_EQ(RegistrationList(Db()).Addresses(), std::vector<std::string>{"10.9.9.9"});
  EXPECT_TRUE(Says(b_->Post("Register.xsl", "Name=%CD%F5%CE%E5&Pwd=pw&Protect=q&Sex=%C4%D0", peer), "注册成功"));
}

}  // namespace
}  // namespace jade
