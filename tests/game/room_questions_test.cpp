// A question to a room: answered at once where the room is served, else by the process that
// serves it through the site bus, and nullopt once nobody has answered in time.
#include <gtest/gtest.h>

#include "game/site_process_fixture.h"

namespace jade {
namespace {

using namespace std::chrono_literals;

using test::SiteRoom;

// A process that notes the answers to its questions.
struct RoomProcess : test::SiteProcess {
  using SiteProcess::SiteProcess;
  // Asks room k; the answer lands in answers[slot] ("-" for nullopt).
  void Ask(int k, const std::string& argument) {
    answers.push_back("?");
    size_t slot = answers.size() - 1;
    game.AskRoom(k, RoomQuestion::kGather, argument, [this, slot](std::optional<std::string> text) {
      answers[slot] = text ? *text : "-";
    });
  }
  std::vector<std::string> answers;
};

TEST(AskRoom, AServedRoomAnswersAtOnceAndAnotherProcesssAnswerComesOnceAndInTime) {
  EventLoop loop;
  FixedClock clock(test::kTestNow);
  RoomProcess p(loop, clock, {1, 3});
  SiteBus& bus = p.game.Bus();
  const std::string me = bus.Sender();
  p.game.room_answer_wait = 20ms;
  p.Ask(1, "甲 乙");  // served here
  p.Ask(0, "x");      // no such room
  p.Ask(2, "丙");     // question 1, to the process of room 2
  p.Ask(2, "丁");     // question 2
  EXPECT_EQ(p.answers, (std::vector<std::string>{"房1:甲 乙", "-", "?", "?"}));
  EXPECT_EQ(p.rooms[0]->asked, (std::vector<std::string>{"0 甲 乙"}));
  EXPECT_TRUE(p.rooms[1]->asked.empty());  // room 2 is not this process's to answer

  bus.Deliver("elsewhere:1/1", "room answer", "elsewhere:9/1 1 not ours");  // to another asker
  bus.Deliver("elsewhere:1/1", "room answer", me + " 1 房2: 丙 戊");
  bus.Deliver("elsewhere:1/1", "room answer", me + " 1 again");  // answered already
  EXPECT_EQ(p.answers, (std::vector<std::string>{"房1:甲 乙", "-", "房2: 丙 戊", "?"}));
  ASSERT_TRUE(test::RunLoopUntil(loop, [&] { return p.answers[3] != "?"; }, 5s));
  EXPECT_EQ(p.answers[3], "-");  // nobody answered question 2 in time
  bus.Deliver("elsewhere:1/1", "room answer", me + " 2 late");
  EXPECT_EQ(p.answers[3], "-");
}

TEST(AskRoom, AQuestionFromElsewhereIsAnsweredOnlyWhereItsRoomIsServed) {
  EventLoop loop;
  FixedClock clock(test::kTestNow);
  RoomProcess p(loop, clock, {1, 3});
  p.game.Bus().Deliver("elsewhere:1/1", "room question", "elsewhere:1/1 7 3 0 庚 辛");
  p.game.Bus().Deliver("elsewhere:1/1", "room question", "elsewhere:1/1 8 2 0 壬");  // another's room
  p.game.Bus().Deliver("elsewhere:1/1", "room question", "elsewhere:1/1 9 1 99 x");  // unknown question
  p.game.Bus().Deliver("elsewhere:1/1", "room question", "elsewhere:1/1 9");         // no room
  EXPECT_TRUE(p.rooms[0]->asked.empty());
  EXPECT_TRUE(p.rooms[1]->asked.empty());
  EXPECT_EQ(p.rooms[2]->asked, (std::vector<std::string>{"0 庚 辛"}));
}

class AskRoomAcrossProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    JADE_REQUIRE_DB(holder_, "postgresql", clock_);
    for (RoomProcess* p : {&a_, &b_}) p->Connect(holder_->Dsn(), true);
  }

  EventLoop loop_;
  FixedClock clock_{test::kTestNow};
  std::unique_ptr<test::TestDatabase> holder_;
  RoomProcess a_{loop_, clock_, {1}}, b_{loop_, clock_, {2, 3}};
};

TEST_F(AskRoomAcrossProcesses, TheProcessOfTheRoomAnswersTheAsker) {
  a_.Ask(3, "采集 神豆");
  ASSERT_TRUE(test::RunLoopUntil(loop_, [&] { return a_.answers[0] != "?"; }, 5s));
  EXPECT_EQ(a_.answers[0], "房3:采集 神豆");
  EXPECT_EQ(b_.rooms[2]->asked, (std::vector<std::string>{"0 采集 神豆"}));
  EXPECT_TRUE(a_.rooms[2]->asked.empty());
  EXPECT_TRUE(b_.answers.empty());
}

}  // namespace
}  // namespace jade
