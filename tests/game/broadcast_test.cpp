// A line for every room: said in the rooms this process serves and, on PostgreSQL, in
// those of the other processes of the site through the bus.
#include <gtest/gtest.h>

#include "game/site_process_fixture.h"
#include "platform/encoding.h"
#include "test_support.h"

namespace jade {
namespace {

using namespace std::chrono_literals;

using test::SiteProcess;
using test::SiteRoom;

const Outcome kNotice{.text = "今晚比武", .colour = "blue", .kind = "通告"};

TEST(BroadcastToRooms, IsSaidInTheServedRoomsOnlyAndASayOfAnotherProcessToo) {
  EventLoop loop;
  FixedClock clock(test::kTestNow);
  SiteBus other(loop);
  struct {
    std::vector<int> served;
    const char* said;  // the three rooms, "*" for the line
  } cases[] = {{{1, 2, 3}, "***"}, {{2, 3}, "-**"}, {{}, "---"}};
  for (const auto& c : cases) {
    SiteProcess p(loop, clock, c.served);
    p.game.BroadcastToRooms(kNotice);
    std::string line = p.rooms[1]->said.empty() ? p.rooms[0]->said : p.rooms[1]->said;
    std::string expected;
    for (const char* s = c.said; *s; ++s) expected += "[" + (*s == '*' ? line : "") + "]";
    EXPECT_EQ(p.Said(), expected) << c.said;
    if (c.served.empty()) continue;
    EXPECT_TRUE(test::Has(line, "今晚比武")) << WireToUtf8(line);
    for (SiteRoom* room : p.rooms) room->said.clear();
    p.game.Bus().Deliver(other.Sender(), "say", "<script>x</script>");
    p.game.Bus().Deliver(p.game.Bus().Sender(), "say", "<script>own</script>");
    expected.clear();
    for (const char* s = c.said; *s; ++s) expected += *s == '*' ? "[<script>x</script>]" : "[]";
    EXPECT_EQ(p.Said(), expected) << c.said;
  }
}

TEST(BroadcastToRooms, TheNoticeOfAnotherProcessIsTheOneShownToNewcomersHere) {
  EventLoop loop;
  FixedClock clock(test::kTestNow);
  SiteBus other(loop);
  SiteProcess p(loop, clock, {1});
  p.game.settings.Message = "旧通告";
  p.game.Bus().Deliver(p.game.Bus().Sender(), "message", "自己的");
  EXPECT_EQ(p.game.settings.Message, "旧通告");
  p.game.Bus().Deliver(other.Sender(), "message", "新通告");
  EXPECT_EQ(p.game.settings.Message, "新通告");
}

class BroadcastAcrossProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    JADE_REQUIRE_DB(holder_, "postgresql", clock_);
    for (SiteProcess* p : {&a_, &b_}) p->Connect(holder_->Dsn(), true);
  }

  EventLoop loop_;
  FixedClock clock_{test::kTestNow};
  std::unique_ptr<test::TestDatabase> holder_;
  SiteProcess a_{loop_, clock_, {1}}, b_{loop_, clock_, {2, 3}};
};

TEST_F(BroadcastAcrossProcesses, ALineForEveryRoomReachesTheRoomsOfTheOtherProcess) {
  a_.game.BroadcastToRooms(kNotice);
  std::string line = a_.rooms[0]->said;
  ASSERT_TRUE(test::RunLoopUntil(loop_, [&] { return !b_.rooms[2]->said.empty(); }, 5s));
  EXPECT_EQ(b_.Said(), "[][" + line + "][" + line + "]");
  EXPECT_EQ(a_.Said(), "[" + line + "][][]");  // heard once: not again from the bus
}

TEST_F(BroadcastAcrossProcesses, ALineTooLongForTheBusStaysInItsProcessAndIsLogged) {
  std::string long_text(SiteBus::kMaxPayload, 'x');
  a_.game.BroadcastToRooms(Outcome{.text = long_text, .kind = "通告"});
  a_.game.BroadcastToRooms(kNotice);
  ASSERT_TRUE(test::RunLoopUntil(loop_, [&] { return !b_.rooms[1]->said.empty(); }, 5s));
  EXPECT_TRUE(test::Has(a_.rooms[0]->said, long_text));
  EXPECT_FALSE(test::Has(b_.rooms[1]->said, long_text));
  EXPECT_TRUE(test::Has(b_.rooms[1]->said, "今晚比武"));
  ASSERT_FALSE(a_.screen.lines.empty());
  EXPECT_TRUE(test::Has(a_.screen.lines.back(), "全站消息（say）长5")) << WireToUtf8(a_.screen.lines.back());
  EXPECT_TRUE(test::Has(a_.screen.lines.back(), "未发往其他进程")) << WireToUtf8(a_.screen.lines.back());
}

}  // namespace
}  // namespace jade
