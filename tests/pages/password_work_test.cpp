// Password work on the real threads: a full queue or an address's full share gets the
// busy page at once, and what waits is still answered in full.
#include "pages/credentials.h"
#include "pages/page_test_support.h"
#include "platform/encoding.h"
#include "platform/worker.h"

namespace jade {
namespace {

using test::Says;

// Passing false to the base keeps password work on its worker thread, so requests can really pile
// up. The limits are small enough to reach with a few requests: one thread, four waiting places,
// two pieces of work for one address.
class PasswordWorkTest : public test::PageTest {
 protected:
  PasswordWorkTest() : PageTest(false) {
    game_.settings.PasswordThreads = 1;
    game_.settings.PasswordQueue = 4;
    game_.settings.PasswordWorkPerAddress = 2;
  }
  static std::string LoginBody(int id, const std::string& password) {
    return "ID=" + std::to_string(id) + "&Name=" + UrlComponent("张三丰") + "&Pwd=" + password + "&Style=1";
  }
  static constexpr const char* kMainPage = "<script>this.location.href='/main1.htm'</script>";
};

TEST_F(PasswordWorkTest, EveryPasswordPageAnswersBusyWhileTheQueueIsFull) {
  int id;
  // This login needs the worker itself, so it has to be done before the jam below takes it.
  std::string cookies = RegisterAndLogin("张三丰", "pw", &id);
  Db().Execute("insert into N(C1,C2,D1,N1) values(?,'星光网吧',Now()-10,30)", {ScramblePassword(true, 10, "bar")});
  std::string who = "ID=" + std::to_string(id) + "&Name=" + UrlComponent("张三丰");
  struct Case {
    const char* page;
    std::string body;
    std::string cookies = "";
  } cases[] = {
      {"Login.xsl", who + "&Pwd=pw"},
      {"Register.xsl", "Name=" + UrlComponent("李四娘") + "&Pwd=x"},
      {"ChangePwd.xsl", who + "&OldPwd=pw&NewPwd=n"},
      {"GetPWD.xsl", who + "&Protect=p"},
      {"GetID.xsl", "Name=" + UrlComponent("张三丰") + "&Pwd=pw&Protect=p"},
      {"Protect.xsl", "OldProtect=p&NewProtect=q", cookies},
      {"KillMe.xsl", who + "&Pwd=pw"},
      {"ReSet.xsl", who + "&Pwd=pw"},
      {"NetBar.xsl", "ID=1&Name=" + UrlComponent("星光网吧") + "&Pwd=bar"},
  };
  // The jam fills the worker until Release. Without the check that it holds, a page that simply
  // answered quickly could be mistaken for one that failed to refuse.
  test::PasswordWorkJam jam(game_);
  ASSERT_TRUE(jam.Holds());
  for (const auto& c : cases) {
    auto answer = SendPost(c.page, c.body, c.cookies);
    // The loop has not been run since SendPost, so a value here proves that the refusal was given
    // inside the call.
    ASSERT_TRUE(answer->has_value()) << c.page;  // at once, without waiting for the threads
    EXPECT_TRUE(Says(**answer, kBusyRefusal)) << c.page << ": " << WireToUtf8((*answer)->body);
    EXPECT_EQ((*answer)->hold_reads_us, kRefusalHoldUs) << c.page;  // the sender waits before its next form
  }
  ASSERT_TRUE(jam.Release(loop_));
  // The old password still working shows that none of the refused forms took effect, among them
  // the password change, KillMe.xsl and ReSet.xsl.
  EXPECT_EQ(Post("Login.xsl", LoginBody(id, "pw")).body, kMainPage);  // nothing was changed meanwhile
}

TEST_F(PasswordWorkTest, OneAddressGetsItsShareAndOthersStillGetIn) {
  int id;
  RegisterAndLogin("张三丰", "pw", &id);
  test::Gate gate;
  // Work from a third address occupies the only thread, so the logins below stay in the queue.
  // Waiting for its arrival matters: until the thread has picked it up, it would itself take a
  // waiting place.
  ASSERT_TRUE(game_.PasswordWorker().TryRun("192.0.2.1", gate.Work(), [] {}));
  ASSERT_TRUE(gate.AwaitArrivals(1));

  peer_ = "10.6.6.6";
  auto first = SendPost("Login.xsl", LoginBody(id, "guess1"));
  auto second = SendPost("Login.xsl", LoginBody(id, "guess2"));
  auto third = SendPost("Login.xsl", LoginBody(id, "guess3"));
  EXPECT_FALSE(first->has_value());
  EXPECT_FALSE(second->has_value());
  // The third guess is refused because of the address's share of two, not for lack of room: two of
  // the four places are still free, and the honest login takes one of them.
  ASSERT_TRUE(third->has_value());
  EXPECT_TRUE(Says(**third, kBusyRefusal));

  peer_ = "10.7.7.7";
  auto honest = SendPost("Login.xsl", LoginBody(id, "pw"));
  gate.Open();
  EXPECT_EQ(Await(honest).body, kMainPage);
  EXPECT_TRUE(Says(Await(first), "你的名字或密码不对！"));
  EXPECT_TRUE(Says(Await(second), "你的名字或密码不对！"));
  peer_ = "10.6.6.6";  // its share is free again once its answers have gone
  EXPECT_EQ(Post("Login.xsl", LoginBody(id, "pw")).body, kMainPage);
}

// Six addresses send one registration each, so the share per address can't be what stops them.
// Half of the queue's four places is 2, hence 6 - 2 = 4 refusals, and the login still finds a
// place.
TEST_F(PasswordWorkTest, RegistrationsFromManyAddressesNeverKeepALoginOut) {
  int id;
  RegisterAndLogin("张三丰", "pw", &id);
  test::Gate gate;
  ASSERT_TRUE(game_.PasswordWorker().TryRun("192.0.2.1", gate.Work(), [] {}));  // the one thread is busy
  ASSERT_TRUE(gate.AwaitArrivals(1));
  std::vector<AnswerSlot> registrations;
  const char* names[] = {"李四娘", "王五郎", "赵六哥", "钱七妹", "孙八爷", "周九叔"};
  for (int i = 0; i < 6; ++i) {
    peer_ = "10.9.0." + std::to_string(i + 1);
    registrations.push_back(SendPost("Register.xsl", "Name=" + UrlComponent(names[i]) + "&Pwd=x"));
  }
  int busy = 0;
  // Counted before the loop runs: a refusal is there already, while a registration that was let in
  // has no answer yet.
  for (const auto& r : registrations) busy += r->has_value() && Says(**r, kBusyRefusal);
  EXPECT_EQ(busy, 4);  // two of the queue's four places are all that registrations may hold
  peer_ = "10.7.7.7";
  auto honest = SendPost("Login.xsl", LoginBody(id, "pw"));
  EXPECT_FALSE(honest->has_value());  // queued, not refused
  gate.Open();
  EXPECT_EQ(Await(honest).body, kMainPage);
  int registered = 0;
  for (const auto& r : registrations) registered += Says(Await(r), "注册成功");
  EXPECT_EQ(registered, 2);
}

// The limits are raised so that all three get in: a share of 3, and half of a queue of 8 is 4.
// What refuses two of them is then the rule on repeated registration from one address, which must
// hold although all three were sent before any answer was awaited.
TEST_F(PasswordWorkTest, ParallelRegistrationsFromOneAddressStoreOnlyOne) {
  game_.settings.Register = true;
  game_.settings.PasswordWorkPerAddress = 3;
  game_.settings.PasswordQueue = 8;  // registrations may hold half of it
  std::vector<AnswerSlot> answers;
  for (const char* name : {"张三丰", "李四娘", "王五郎"}) {
    answers.push_back(SendPost("Register.xsl", "Name=" + UrlComponent(name) + "&Pwd=pw"));
  }
  int registered = 0, refused = 0;
  for (const auto& answer : answers) {
    std::string body = Await(answer).body;
    registered += Says(body, "注册成功");
    refused += Says(body, "该IP刚才已经注册过帐号了");
  }
  EXPECT_EQ(registered, 1);
  EXPECT_EQ(refused, 2);
  // No character was made beforehand, so the table holds just the one registration that succeeded.
  EXPECT_EQ(Db().Query("select count(*) from Y").Int(size_t{0}), 1);
}

}  // namespace
}  // namespace jade
