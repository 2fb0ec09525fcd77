// The bank: deposit, withdrawal, transfer and loans on the game pages, and 存钱/取钱 in a room.
#include "actions/bank.h"

#include <cmath>

#include "chat/chat_harness.h"
#include "chat/room.h"
#include "pages/page_test_support.h"
#include "platform/encoding.h"

namespace jade {
namespace {

using test::Says;

// The largest 32-bit int, kept as text because it is sent as a form field; adding a fee or an old
// balance to it would overflow.
constexpr const char* kMaxInt = "2147483647";

// Each case posts a form to a bank page as a player made for it, then compares the sentence in the
// answer with the silver (N6) and the deposit (N8) left in the database. A loan is a negative
// deposit, so there is no separate debt to check.
class BankTest : public test::PageTest {
 protected:
  // A logged-in character with the given columns; its id.
  int Player(const std::string& assignments) {
    // The counter gives every player a name of his own, and C7 holds the number that Cookies sends
    // as Rnd, which makes the session valid. The assignments follow a comma, so they must not be
    // empty.
    return AddCharacter("客" + std::to_string(++players_), "C7='4242'," + assignments);
  }
  static std::string Cookies(int id) { return " ID=" + std::to_string(id) + "; Rnd=4242;"; }
  // The column name is spliced into the statement, since SQL binds values but not names; the id is
  // bound.
  long long Column(int id, const std::string& column) {
    return Db().Query("select " + column + " from Y where ID=?", {id}).Int64(size_t{0});
  }
  int players_ = 0;
};

struct MoveCase {
  const char* page;
  const char* setup;  // the player's columns
  const char* num;
  const char* says;
  long long silver, deposit;  // afterwards
};

TEST_F(BankTest, DepositAndWithdrawal) {
  // Players with T='0' pay one percent, rounded down: 250 costs 2, so 1000 - 250 - 2 leaves 748.
  // T='1' pays nothing. Amounts below 100, and text that is no number, count as 100, which is why
  // an empty field fails against a deposit of 99.
  const MoveCase cases[] = {
      {"Save.xsl", "T='0',N6=1000", "50", "你成功地把100两银子存进了钱庄，手续费：1两。", 899, 100},
      {"Save.xsl", "T='0',N6=1000", "250", "你成功地把250两银子存进了钱庄，手续费：2两。", 748, 250},
      {"Save.xsl", "T='1',N6=1000", "1000", "你成功地把1000两银子存进了钱庄，手续费：0两。", 0, 1000},
      {"Save.xsl", "T='0',N6=1000", "x", "你成功地把100两银子存进了钱庄", 899, 100},
      {"Save.xsl", "T='0',N6=1000,N8=-500", "300", "手续费：3两。", 697, -200},  // pays back a loan
      {"Save.xsl", "T='0',N6=100", "100", "你的银两不够", 100, 0},
      // The fee of 2147483647 would wrap; a member's deposit would wrap the account.
      {"Save.xsl", "T='0',N6=2147483647", kMaxInt, "你的银两不够", 2147483647, 0},
      {"Save.xsl", "T='1',N6=2147483647,N8=1", kMaxInt, "数目太大，无法办理。", 2147483647, 1},
      {"Save.xsl", "T='0',N6=1000", "2147483648", "你成功地把100两银子", 899, 100},  // no number
      {"Load.xsl", "N6=0,N8=500", "20", "你成功地把100两银子从钱庄取出", 100, 400},
      {"Load.xsl", "N6=0,N8=500", "500", "你成功地把500两银子从钱庄取出", 500, 0},
      {"Load.xsl", "N6=0,N8=99", "", "你的存款不够", 0, 99},
      {"Load.xsl", "N6=2147483600,N8=500", "100", "数目太大，无法办理。", 2147483600, 500},
  };
  for (const auto& k : cases) {
    // A new player for each row, so no balance carries over from the case before.
    int id = Player(k.setup);
    auto answer = Post(k.page, std::string("Num=") + k.num, Cookies(id));
    EXPECT_TRUE(Says(answer, k.says)) << k.page << " " << k.setup << " " << WireToUtf8(answer.body);
    EXPECT_TRUE(Says(answer, ">J</font>")) << k.page;  // every sentence with the smiling face
    EXPECT_EQ(Column(id, "N6"), k.silver) << k.page << " " << k.setup << " " << k.num;
    EXPECT_EQ(Column(id, "N8"), k.deposit) << k.page << " " << k.setup << " " << k.num;
  }
}

TEST_F(BankTest, TheBankChecksTheSessionItself) {
  int id = Player("N6=1000");
  for (const char* page : {"Save.xsl", "Load.xsl"}) {
    EXPECT_TRUE(Says(Post(page, "Num=100", ""), "你未登录，系统拒绝访问该页\\n请关闭本窗口重新登录。"));
    // The character exists but Rnd does not match his C7, which gets another answer than missing
    // cookies do.
    EXPECT_TRUE(Says(Post(page, "Num=100", " ID=" + std::to_string(id) + "; Rnd=1;"), "你是否未登录？"));
  }
  EXPECT_EQ(Column(id, "N6"), 1000);
}

struct TransferCase {
  const char* setup;
  const char* num;
  const char* to;
  const char* says;
  long long deposit, payee_deposit;  // afterwards
};

TEST_F(BankTest, Transfer) {
  // The fee comes out of the sender's deposit on top of the amount: 1000 - 100 - 1 leaves 899
  // while the payee gets the full 100. With only 100 in the account, the fee of 1 is what makes
  // the transfer fail.
  const TransferCase cases[] = {
      {"T='0',N8=1000", "50", "收款人", "你成功地把100两银子转帐给了收款人", 899, 100},
      {"T='1',N8=1000", "1000", "收款人", "你成功地把1000两银子转帐给了收款人", 0, 1000},
      {"T='0',N8=100", "100", "收款人", "你的存款不够", 100, 0},
      // A name nobody has: the money stays where it was.
      {"T='0',N8=1000", "100", "无人", "查出无人此人", 1000, 0},
      {"T='1',N8=2147483647", kMaxInt, "满仓", "数目太大，无法办理。", 2147483647, 1},
      {"T='0',N8=2147483647", kMaxInt, "收款人", "你的存款不够", 2147483647, 0},
  };
  int payee = AddCharacter("收款人");
  int full = AddCharacter("满仓", "N8=1");
  for (const auto& k : cases) {
    // The payee is shared by all cases, so his deposit goes back to 0 before each one. The full
    // account needs no reset, as its only case is refused and must leave it at 1.
    Db().Execute("update Y set N8=0 where ID=?", {payee});
    int id = Player(k.setup);
    auto answer = Post("ZZ.xsl", std::string("Num=") + k.num + "&toWho=" + UrlComponent(k.to), Cookies(id));
    EXPECT_TRUE(Says(answer, k.says)) << k.setup << " " << WireToUtf8(answer.body);
    EXPECT_EQ(Column(id, "N8"), k.deposit) << k.setup;
    // For the name nobody has, this looks at the ordinary payee, who must not have received the
    // money either.
    EXPECT_EQ(Column(std::string(k.to) == "满仓" ? full : payee, "N8"), k.payee_deposit) << k.setup;
  }
  EXPECT_EQ(Post("ZZ.xsl", "Num=100&toWho=x", "").body, kNotLoggedInScript);
}

struct LoanCase {
  const char* setup;
  const char* num;
  const char* says;
  long long silver, deposit;  // afterwards
};

TEST_F(BankTest, Loans) {
  // The interest is booked with the loan: 1000 borrowed at ten percent puts 1000 in silver and
  // -1100 in the deposit. The amount is brought into 100 to 10000 before it is compared with N5,
  // so the huge request passes with N5=50000, while 5000 against N5=3000 is refused.
  const LoanCase cases[] = {
      {"T='1',N5=5000,N6=0,N8=0", "1000", "你贷款1000两成功！利息100两", 1000, -1100},
      {"T='1',N5=5000,N6=0,N8=0", "5", "你贷款100两成功！利息10两", 100, -110},
      {"T='1',N5=50000,N6=0,N8=0", kMaxInt, "你贷款10000两成功！利息1000两", 10000, -11000},  // at most 10000
      {"T='0',N5=5000,N6=0,N8=0", "1000", "贷款功能只对会员开放。", 0, 0},
      {"T='1',N5=5000,N6=0,N8=-1", "1000", "你还有贷款没有还清，不能再贷。", 0, -1},
      {"T='1',N5=3000,N6=0,N8=0", "5000", "以你的资格，现在还不能贷那么多！", 0, 0},
      {"T='1',N5=5000,N6=2147483000,N8=0", "1000", "数目太大，无法办理。", 2147483000, 0},
  };
  for (const auto& k : cases) {
    int id = Player(k.setup);
    auto answer = Post("DaiKuan.xsl", std::string("Num=") + k.num, Cookies(id));
    EXPECT_TRUE(Says(answer, k.says)) << k.setup << " " << WireToUtf8(answer.body);
    EXPECT_TRUE(Says(answer, ">L</font>"));  // also the success, as the bank shows it
    EXPECT_EQ(Column(id, "N6"), k.silver) << k.setup;
    EXPECT_EQ(Column(id, "N8"), k.deposit) << k.setup;
  }
  // With the member setting off, a player with T='0' may borrow too. It changes the shared game,
  // so it comes after the table, which needs the setting on.
  game_.settings.Member = false;
  EXPECT_TRUE(Says(Post("DaiKuan.xsl", "Num=100", Cookies(Player("T='0',N5=100"))), "你贷款100两成功！利息10两"));
}

TEST_F(BankTest, ALoanIsDatedAndPaidBackByDeposits) {
  // 2 makes the interest twenty percent: 200 on 1000 and 100 on 500.
  game_.settings.Bank = 2;
  int id = Player("T='1',N5=5000,N6=0,N8=0");
  auto today = static_cast<long long>(std::floor(test::kTestNowDay));
  EXPECT_TRUE(Says(Post("DaiKuan.xsl", "Num=1000", Cookies(id)), "你贷款1000两成功！利息200两"));
  EXPECT_EQ(Column(id, "N7"), today);
  clock_.Advance(2 * 86400);
  EXPECT_TRUE(Says(Post("DaiKuan.xsl", "Num=1000", Cookies(id)), "你还有贷款没有还清，不能再贷。"));
  // Exactly the debt of 1000 + 200; a member pays no fee, so one deposit brings the account to 0
  // and a new loan becomes possible.
  Db().Execute("update Y set N6=1200 where ID=?", {id});
  EXPECT_TRUE(Says(Post("Save.xsl", "Num=1200", Cookies(id)), "手续费：0两。"));
  EXPECT_EQ(Column(id, "N8"), 0);
  EXPECT_TRUE(Says(Post("DaiKuan.xsl", "Num=500", Cookies(id)), "你贷款500两成功！利息100两"));
  // The second loan carries its own day, two days after the first, and not the old date.
  EXPECT_EQ(Column(id, "N7"), today + 2);
}

TEST(BankCommands, DepositAndWithdrawInARoom) {
  test::ChatServer server;
  test::Browser a(server);
  a.RegisterAndLogin("钱多多");
  a.Enter(1);
  a.OpenStream(1);
  a.Stream();
  auto column = [&](const char* c) { return server.game.Db().Query(std::string("select ") + c + " from Y where ID=?", {a.Id()}).Int64(size_t{0}); };
  server.game.Db().Execute("update Y set N6=1000,N8=0,T='0' where ID=?", {a.Id()});
  // The steps build on each other and their order matters: 1000 - 500 - 5 = 495, then 300 and 100
  // come back to make 895 with 100 left in the bank, too little for the last 500.
  struct Step {
    const char* word;
    const char* amount;
    const char* says;
    long long silver, deposit;
  } steps[] = {
      {"存钱", "500", "parent.ShowSay('blue','存钱','钱多多','','','你成功地把500两银子存进了钱庄，手续费：5两。'", 495, 500},
      {"取钱", "300", "parent.ShowSay('blue','取钱','钱多多','','','你成功地把300两银子从钱庄取出'", 795, 200},
      {"取钱", "x", "你成功地把100两银子从钱庄取出", 895, 100},
      {"取钱", "500", "'你的存款不够'", 895, 100},
  };
  for (const auto& s : steps) {
    server.clock.Advance(3);
    a.Command(s.word, s.amount);
    std::string stream = a.Stream();
    EXPECT_NE(stream.find(s.says), std::string::npos) << s.word << " " << WireToUtf8(stream);
    EXPECT_EQ(column("N6"), s.silver) << s.word << s.amount;
    EXPECT_EQ(column("N8"), s.deposit) << s.word << s.amount;
  }
  // The stream is still open, but C7 no longer matches the browser's session, so the command
  // itself must notice and refuse.
  server.game.Db().Execute("update Y set C7='释放' where ID=?", {a.Id()});  // the session ended
  server.clock.Advance(3);
  a.Command("存钱", "100");
  EXPECT_NE(a.Stream().find("你是否未登录？"), std::string::npos);
}

}  // namespace
}  // namespace jade
