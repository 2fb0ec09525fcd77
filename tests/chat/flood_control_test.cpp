// Flood control: the token bucket that holds posts back, the repeat filter, and both on a
// room over loopback with the clock pinned.
#include "chat/flood_control.h"

#include <gtest/gtest.h>

#include "chat/chat_harness.h"
#include "game/page_frame.h"

namespace jade {
namespace {

using test::Browser;
using test::Has;
using test::ChatServer;

constexpr int64_t kSecond = 1'000'000;

TEST(TakeTurn, ABurstRunsAtOnceThenPostsWaitTheirTurn) {
  PostBucket bucket;
  // Burst 3, 60 a minute: three at once, then one a second, in order.
  for (int64_t expected : {0, 0, 0, 1, 2, 3}) EXPECT_EQ(TakeTurn(bucket, 0, 3, 60), expected * kSecond);
  // A quiet spell fills the bucket again, and no fuller than the burst.
  for (int64_t expected : {100, 100, 100, 101}) EXPECT_EQ(TakeTurn(bucket, 100 * kSecond, 3, 60), expected * kSecond);
}

TEST(TakeTurn, APostThatWouldWaitTooLongIsRefusedWithoutTakingATurn) {
  PostBucket bucket;
  EXPECT_EQ(TakeTurn(bucket, 0, 1, 2), 0);           // one every 30 s
  EXPECT_EQ(TakeTurn(bucket, 0, 1, 2), 30 * kSecond);  // waits the longest allowed
  EXPECT_EQ(TakeTurn(bucket, 0, 1, 2), -1);
  EXPECT_EQ(TakeTurn(bucket, 30 * kSecond, 1, 2), 60 * kSecond);  // the refusal took no turn
  PostBucket off;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(TakeTurn(off, 5, 1, 0), 5);
}

TEST(IsRepeatedLine, TheThirdSameLineWithinTenSecondsIsRefused) {
  struct Line {
    const char* text;
    int64_t at;
    bool refused;
  };
  const Line lines[] = {
      {"好", 0, false}, {"好", 3, false}, {"好", 6, true},  {"好", 9, true},    // the run's third and fourth
      {"好", 11, false},                                                      // 11 s after its first: a new run
      {"hi", 12, false}, {"好", 13, false}, {"好", 14, false}, {"好", 15, true},  // another line breaks the run
  };
  LineRepeats repeats;
  for (const Line& l : lines) EXPECT_EQ(IsRepeatedLine(repeats, l.text, l.at), l.refused) << l.text << " at " << l.at;
}

class FloodTest : public ::testing::Test {
 protected:
  explicit FloodTest(const std::string& ini = "") : server_(ini) {}
  void Arrive(Browser& b, const std::string& name) {
    b.Watch(name, 1);
    server_.clock.Advance(3);
  }
  void Release(int64_t seconds) {
    server_.clock.Advance(seconds);
    server_.RoomAt(1).held_posts.ReleaseDue();
  }
  ChatServer server_;
};

// One post a 10 s, no burst beyond one.
class SlowFloodTest : public FloodTest {
 protected:
  SlowFloodTest() : FloodTest("FloodBurst=1\nFloodRate=6\n") {}
};

TEST_F(SlowFloodTest, PostsBeyondTheRateAreHeldAndRunInOrderNotDropped) {
  Browser a(server_), b(server_);
  Arrive(a, "张三丰");
  Arrive(b, "李四");
  a.Stream();
  EXPECT_EQ(a.Say("l=S&s=one").body, "<html></html>");  // t = 0
  server_.clock.Advance(3);
  auto two = a.SayLater("l=S&s=two");  // due at 10
  server_.clock.Advance(1);
  auto three = a.SayLater("l=S&s=three");  // due at 20
  server_.clock.Advance(1);
  auto four = a.SayLater("l=S&s=four");  // due at 30: 25 s, within the 30 s a post may wait
  server_.clock.Advance(1);
  EXPECT_TRUE(Has(a.Say("l=S&s=five").body, "输入太快"));  // would wait 34 s: refused at once
  EXPECT_FALSE(a.AwaitAnswer(*two, 20).ok);
  EXPECT_TRUE(Has(b.Stream(), "one"));
  EXPECT_EQ(server_.RoomAt(1).held_posts.Count(), 3u);

  Release(4);  // t = 10
  EXPECT_EQ(a.AwaitAnswer(*two).body, "<html></html>");
  std::string heard = b.Stream();
  EXPECT_TRUE(Has(heard, "two"));
  EXPECT_FALSE(Has(heard, "three"));
  Release(10);  // t = 20
  EXPECT_EQ(a.AwaitAnswer(*three).body, "<html></html>");
  Release(10);  // t = 30
  EXPECT_EQ(a.AwaitAnswer(*four).body, "<html></html>");
  heard = b.Stream();
  EXPECT_LT(heard.find("three"), heard.find("four"));
  EXPECT_EQ(server_.RoomAt(1).held_posts.Count(), 0u);
}

TEST_F(SlowFloodTest, AHeldPostOfAVisitorWhoHasLeftIsNotRunForTheNextInHisSlot) {
  Browser a(server_), b(server_);
  Arrive(a, "张三丰");
  Arrive(b, "李四");
  a.Say("l=S&s=one");
  server_.clock.Advance(3);
  auto held = a.SayLater("l=S&s=two");
  a.AwaitAnswer(*held, 5);
  Room& room = server_.RoomAt(1);
  room.ReleaseSlot(FormNumber(a.Cookie("cID")));
  b.Stream();
  Release(10);
  EXPECT_TRUE(Has(a.AwaitAnswer(*held).body, "未发现你的在线资料"));
  EXPECT_FALSE(Has(b.Stream(), "two"));
}

TEST_F(SlowFloodTest, TheOperatorsSectIsExemptFromBoth) {
  Browser boss(server_), b(server_);
  boss.RegisterAndLogin("管事");
  server_.SetColumns(boss.Id(), "C8='高级管理员'");
  boss.Enter(1);
  boss.OpenStream(1);
  server_.clock.Advance(3);
  Arrive(b, "李四");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(boss.Say("l=S&s=same").body, "<html></html>");
    server_.clock.Advance(3);
  }
  EXPECT_EQ(server_.RoomAt(1).held_posts.Count(), 0u);
  std::string heard = b.Stream();
  int lines = 0;
  for (size_t at = heard.find("same"); at != std::string::npos; at = heard.find("same", at + 1)) ++lines;
  EXPECT_EQ(lines, 4);
}

TEST_F(FloodTest, TheSameLineAThirdTimeWithinTenSecondsIsRefusedWithANote) {
  Browser a(server_), b(server_);
  Arrive(a, "张三丰");
  Arrive(b, "李四");
  a.Stream();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a.Say("l=S&s=" + UrlComponent("吃了吗")).body, "<html></html>");
    server_.clock.Advance(3);
  }
  std::string heard = b.Stream();
  EXPECT_NE(heard.find("吃了吗"), heard.rfind("吃了吗"));  // twice
  EXPECT_EQ(heard.find("吃了吗", heard.find("吃了吗") + 1), heard.rfind("吃了吗"));  // not three times
  EXPECT_TRUE(Has(a.Stream(), "请不要重复同样的话。"));
  server_.clock.Advance(3);  // 12 s after the first: a new run
  a.Say("l=S&s=" + UrlComponent("吃了吗"));
  EXPECT_TRUE(Has(b.Stream(), "吃了吗"));
}

}  // namespace
}  // namespace jade
