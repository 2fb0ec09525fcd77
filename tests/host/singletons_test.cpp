// The singletons of a site on two processes sharing one PostgreSQL: two whole servers in
// this test, each with its own connection, clock pinned on both. Commands act on the shared
// tables from either process; the timed work runs in the owner of the lease, which may pass
// to the other, and a write of the old owner after that is refused.
#include "actions/auction.h"
#include "actions/feast.h"
#include "actions/work.h"
#include "admin/auto_quiz.h"
#include "chat/room_commands.h"
#include "chat/chat_harness.h"
#include "db/init_db.h"
#include "game/game.h"
#include "game/singletons.h"
#include "platform/encoding.h"
#include "test_support.h"

namespace jade {
namespace {

using test::Browser;
using test::ChatServer;
using test::Has;

class TwoProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    JADE_REQUIRE_DB(pg_, "postgresql", a_.clock);
    InitializeDatabase(pg_->Db(), "x");
    auto second = Database::Connect({pg_->Dsn(), "", "", ""}, b_.clock);
    a_.game.UseDatabase(pg_->Release());
    b_.game.UseDatabase(std::move(second));
    a_.game.served.holder = "a:1";
    b_.game.served.holder = "b:2";
    TendSingletonLeases(a_.game);  // the first to come owns them all
    TendSingletonLeases(b_.game);
  }
  void TearDown() override {  // closed before the holder drops the database
    a_.game.UseDatabase(nullptr);
    b_.game.UseDatabase(nullptr);
  }
  Database& Db() { return a_.game.Db(); }
  void Arrive(Browser& who, const std::string& name, int room) {
    who.Watch(name, room);
    a_.SetColumns(who.Id(), "N6=5000,N8=1000,C20='0'");  // the one database of both
  }
  void Advance(int64_t seconds) {
    a_.clock.Advance(seconds);
    b_.clock.Advance(seconds);
  }
  // A command 3 s after the last one: what the speaker's stream got.
  std::string Run(Browser& who, const std::string& word, const std::string& arg1 = "", const std::string& arg2 = "") {
    Advance(3);
    who.Command(word, arg1, arg2);
    return who.Stream();
  }
  // The lease passes to b once a's has run out (a died, or lost its connection for long).
  void LeasePassesToB(const char* name) {
    Db().Execute("update jade_lease set Expires=0 where Name=?", {name});
    TendSingletonLeases(b_.game);
    ASSERT_TRUE(OwnsSingleton(b_.game, name));
  }
  long long Money() { return Db().Query("select sum(N6)+sum(N8) from Y").Int64(size_t{0}); }
  // Entries of goods in every character's list.
  int64_t GoodsCount(int goods) {
    int64_t n = 0;
    for (auto rows = Db().Query("select C20 from Y"); !rows.Eof(); rows.Next()) {
      std::string list = rows.Text(size_t{0}) + ",";
      for (size_t at = list.find("," + std::to_string(goods) + ","); at != std::string::npos;
           at = list.find("," + std::to_string(goods) + ",", at + 1)) {
        ++n;
      }
    }
    return n;
  }
  std::unique_ptr<test::TestDatabase> pg_;
  ChatServer a_, b_;
};

TEST_F(TwoProcessesTest, AnAuctionOpenedOnOneIsBidOnTheOtherAndFinishedByTheNextOwner) {
  Browser seller(a_), first(b_), second(a_);
  Arrive(seller, "张三", 1);
  Arrive(first, "李四", 2);
  Arrive(second, "王五", 1);
  a_.SetColumns(seller.Id(), "C20='0,5,7'");
  long long money = Money();
  int64_t goods = GoodsCount(5);
  ASSERT_TRUE(OwnsSingleton(a_.game, kAuctionLease));
  EXPECT_FALSE(OwnsSingleton(b_.game, kAuctionLease));

  EXPECT_TRUE(Has(Run(seller, "拍卖", "5", "500"), "<B>%1拍卖%2(ID5)了，底价是500两</b>"));
  EXPECT_TRUE(Has(Run(first, "拍卖", "7", "100"), "现在已经有人在进行拍卖。"));  // the other process knows
  EXPECT_TRUE(Has(Run(first, "竞买", "100"), "<b>%1叫价600两竞买%2</b>"));
  EXPECT_TRUE(Has(Run(second, "竞买", "100"), "<b>%1叫价700两竞买%2</b>"));
  EXPECT_EQ(a_.Number(first.Id(), "N6"), 5000);  // the beaten bid went back
  EXPECT_EQ(a_.Number(second.Id(), "N6"), 4300);
  AuctionState seen = CurrentAuction(b_.game);
  EXPECT_EQ(seen.bidder, second.Id());
  EXPECT_EQ(seen.price, 700);

  // a goes away; once its lease has run out b owns the auction. a, back, cannot end it.
  LeasePassesToB(kAuctionLease);
  Advance(10 * 60);
  EndLapsedAuction(a_.game);
  EXPECT_TRUE(CurrentAuction(b_.game).Running());
  EXPECT_EQ(a_.Text(second.Id(), "C20"), "0");
  EXPECT_FALSE(OwnsSingleton(a_.game, kAuctionLease));  // it found out, and gave it up

  EndLapsedAuction(b_.game);
  EXPECT_FALSE(CurrentAuction(a_.game).Running());
  EXPECT_TRUE(Has(first.Stream(), "'成交','王五','','培元丹','<b>%1以700两的价格成功地买下了%2</b>'"));
  EXPECT_EQ(a_.Text(second.Id(), "C20"), "0,5");
  EXPECT_EQ(a_.Number(second.Id(), "N6"), 4300);
  EXPECT_EQ(a_.Number(seller.Id(), "N6"), 5700);
  EXPECT_EQ(Money(), money);  // the price went from the buyer to the seller
  EXPECT_EQ(GoodsCount(5), goods);
}

TEST_F(TwoProcessesTest, AnAuctionWithoutBidsGoesBackThroughTheOwnerOnly) {
  Browser seller(b_), other(a_);
  Arrive(seller, "张三", 1);
  Arrive(other, "李四", 1);
  a_.SetColumns(seller.Id(), "C20='0,5'");
  Run(seller, "拍卖", "5", "500");
  Advance(10 * 60);
  EndLapsedAuction(b_.game);  // not b's to end
  EXPECT_TRUE(CurrentAuction(a_.game).Running());
  EndLapsedAuction(a_.game);
  EXPECT_FALSE(CurrentAuction(b_.game).Running());
  EXPECT_EQ(a_.Text(seller.Id(), "C20"), "0,5");
  EXPECT_TRUE(Has(other.Stream(), "<b>%2拍卖了10分钟无人出价，已退还给%1</b>"));
}

// The feast has no owner: held on one process, it goes on on the other when the first is gone.
TEST_F(TwoProcessesTest, AFeastHeldOnOneIsEatenOnTheOtherAfterTheFirstIsGone) {
  Browser host(a_), g1(b_), g2(a_), g3(b_), g4(b_);
  Arrive(host, "张三", 1);
  Arrive(g1, "李四", 1);
  Arrive(g2, "王五", 2);
  Arrive(g3, "赵六", 2);
  Arrive(g4, "孙七", 1);
  long long charity = Db().Query("select N3 from C").Int64(size_t{0});
  EXPECT_TRUE(Has(Run(host, "宴请", "75", "200"), "办酒席 <B>四喜家宴</B> 成功。"));
  EXPECT_TRUE(Has(Run(g1, "宴请", "76"), "酒楼正在宴客中，请稍候一会儿。"));  // the other process knows
  EXPECT_TRUE(Has(Run(g1, "赴宴"), "你参加了张三举办的宴会。花礼金200两，增加生命400点,内力200点"));
  EXPECT_TRUE(Has(Run(g2, "赴宴"), "你参加了张三举办的宴会。"));

  long long repute = a_.Number(host.Id(), "N16");
  LeasePassesToB(kAuctionLease);  // a is gone
  a_.game.UseDatabase(nullptr);
  EXPECT_TRUE(Has(Run(g3, "赴宴"), "你参加了张三举办的宴会。"));
  std::string seen = Run(g4, "赴宴");
  EXPECT_TRUE(Has(seen, "<b>%2的酒席已经被客人李四、王五、赵六、孙七、等吃光，%2增加了4点声望。</b>")) << WireToUtf8(seen);
  EXPECT_EQ(b_.Number(host.Id(), "N16"), repute + 4);
  EXPECT_EQ(b_.game.Db().Query("select N3 from C").Int64(size_t{0}), charity + 800);
  EXPECT_FALSE(FeastRunning(CurrentFeast(b_.game), b_.clock.NowSeconds()));
  EXPECT_TRUE(Has(Run(g1, "赴宴"), "酒楼现在没有人宴客。"));
}

TEST_F(TwoProcessesTest, ThePoolsAreFilledByTheirOwnerOnly) {
  Browser one(a_), other(b_);
  Arrive(one, "张三", 1);
  Arrive(other, "李四", 1);
  auto total = [this] {
    int64_t sum = 0;
    for (int32_t pool : ReadGatherPools(b_.game)) sum += pool;
    return sum;
  };
  DiscoverResources(b_.game);  // not b's
  EXPECT_EQ(total(), 0);
  DiscoverResources(a_.game);  // one visitor in a's rooms: 5, or 7 of herbs
  int64_t found = total();
  EXPECT_TRUE(found == 5 || found == 7) << found;

  LeasePassesToB(kGatherLease);
  DiscoverResources(a_.game);  // refused: the lease is b's now
  EXPECT_EQ(total(), found);
  EXPECT_FALSE(OwnsSingleton(a_.game, kGatherLease));
  DiscoverResources(b_.game);
  EXPECT_GT(total(), found);
}

// The bank set on one operators' service is posed by the owner of the quiz; a question posed
// on one process is answered on the other, once; the next owner poses what is left.
TEST_F(TwoProcessesTest, TheAutomaticQuizGoesOnUnderItsNextOwner) {
  AutoQuiz posing(a_.game), other(b_.game);
  Browser player(b_), watcher(a_);
  Arrive(player, "张三", 1);
  Arrive(watcher, "李四", 1);
  b_.site.Write("admin/quiz.txt", "天下第一 独孤\n江湖第二 独孤\n");  // the directory both read now
  EXPECT_EQ(other.Setup(60, "quiz.txt").text, "操作成功，共有2题。");
  other.Timer2().Fire();  // not b's to pose
  EXPECT_EQ(other.Bank().size(), 2u);
  EXPECT_TRUE(CurrentQuiz(a_.game).question.empty());

  posing.Resume();  // the owner's lease tick finds the bank
  ASSERT_TRUE(posing.Timer2().Enabled());
  EXPECT_EQ(posing.Timer2().Interval(), 60000);
  posing.Timer2().Fire();
  EXPECT_TRUE(Has(watcher.Stream(), "[出题]"));
  EXPECT_FALSE(CurrentQuiz(b_.game).question.empty());
  EXPECT_EQ(posing.Bank().size(), 1u);
  Browser late(b_);  // a newcomer on the other process is shown the open question
  late.RegisterAndLogin("赵六");
  late.Enter(2);
  late.OpenStream(2);
  EXPECT_TRUE(Has(late.Stream(), "正在出题：<b>" + CurrentQuiz(a_.game).question + "</b>"));
  EXPECT_TRUE(Has(Run(player, "回答", "独孤"), "答对题目"));
  EXPECT_TRUE(CurrentQuiz(a_.game).question.empty());
  EXPECT_TRUE(Has(Run(player, "回答", "独孤"), "现在没有人出题!"));

  LeasePassesToB(kQuizLease);
  posing.Timer2().Fire();  // refused: the quiz is b's now
  EXPECT_EQ(other.Bank().size(), 1u);
  EXPECT_FALSE(OwnsSingleton(a_.game, kQuizLease));
  other.Timer2().Fire();
  EXPECT_TRUE(other.Bank().empty());
  EXPECT_FALSE(CurrentQuiz(a_.game).question.empty());
  other.Timer2().Fire();
  EXPECT_FALSE(other.Timer2().Enabled());  // the bank is used up
}

}  // namespace
}  // namespace jade
