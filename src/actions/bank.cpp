#include "actions/bank.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "db/characters.h"
#include "game/game.h"
#include "game/guard.h"
#include "game/page_frame.h"
#include "game/session.h"
#include "pages/page_util.h"

namespace jade {

namespace {

// Serves both as the default for an amount that cannot be read and as the floor: zero or a
// negative number becomes 100, so a deposit can never run backwards as a withdrawal.
constexpr int kSmallestAmount = 100;
constexpr int kLargestLoan = 10000;

const char* const kDepositFailure = "调用存款程序时出错。";
const char* const kWithdrawFailure = "调用取款程序时出错。";

// The bank's sentence for a failed session check (the same for pages and room commands).
const char* SessionSentence(const SessionCheck& session) {
  // The text holds a backslash followed by the letter n, not a line break; keep both characters
  // when editing it.
  return session.outcome == SessionCheck::Outcome::kNotLoggedIn ? "你未登录，系统拒绝访问该页\\n请关闭本窗口重新登录。"
                                                                : "你是否未登录？";
}

// Non-members pay Bank silver per full 100; members pay nothing.
int64_t BankFee(const Game& game, const ResultSet& row, int64_t amount) {
  // The division comes first and drops the remainder: with Bank at 2, an amount of 250 costs 250 /
  // 100 * 2 = 4, and 199 costs 2.
  return row.Text(column::kMember) == "0" ? amount / 100 * game.settings.Bank : 0;
}

using BankOperation = std::string (*)(Game&, const SessionCheck&, int);

// Runs op and logs what fails; the sentence either way.
std::string BankGuarded(Game& game, int id, const char* failure, const std::function<std::string()>& op) {
  return RunGuarded(game, [id] { return GuardSite{"钱庄", id}; }, [failure] { return std::string(failure); }, op);
}

// The session check (of the row, kBankColumns) ran in the row's guard, whose failure is the
// operation's.
PageAnswer BankPage(PageCall& call, BankOperation op) {
  return Message(call.game, "J", "提示", op(call.game, call.session, FormInt(call, "Num", kSmallestAmount)));
}

// The row re-checks the session with kBankColumns.
Outcome BankCommand(const CommandLine& l, BankOperation op, const char* failure) {
  std::string sentence = BankGuarded(l.game, l.Speaker().ID, failure,
                                     [&] { return op(l.game, l.Session(), FormNumber(l.b, kSmallestAmount)); });
  return {.text = sentence, .colour = "blue", .kind = l.word, .speaker = l.Speaker().Name};
}

}  // namespace

std::string Deposit(Game& game, const SessionCheck& session, int amount) {
  if (!session.Valid()) return SessionSentence(session);
  return BankGuarded(game, session.id, kDepositFailure, [&]() -> std::string {
    int64_t sum = std::max(amount, kSmallestAmount);
    int64_t fee = BankFee(game, session.row, sum);
    if (session.row.Int64(column::kSilver) < sum + fee) return "你的银两不够";
    if (!FitsColumn(session.row.Int64(column::kDeposit) + sum)) return kTooMuchText;
    if (Characters(game.Db()).Change(session.id).Take(column::kSilver, sum + fee).Add(column::kDeposit, sum).Run() != 1) {
      return "你的银两不够";
    }
    return "你成功地把" + std::to_string(sum) + "两银子存进了钱庄，手续费：" + std::to_string(fee) + "两。";
  });
}

std::string Withdraw(Game& game, const SessionCheck& session, int amount) {
  if (!session.Valid()) return SessionSentence(session);
  return BankGuarded(game, session.id, kWithdrawFailure, [&]() -> std::string {
    int64_t sum = std::max(amount, kSmallestAmount);
    if (session.row.Int64(column::kDeposit) < sum) return "你的存款不够";
    if (!FitsColumn(session.row.Int64(column::kSilver) + sum)) return kTooMuchText;
    if (Characters(game.Db()).Change(session.id).Add(column::kSilver, sum).Take(column::kDeposit, sum).Run() != 1) {
      return "你的存款不够";
    }
    return "你成功地把" + std::to_string(sum) + "两银子从钱庄取出";
  });
}

PageAnswer SavePage(PageCall& call) { return BankPage(call, Deposit); }
PageAnswer LoadPage(PageCall& call) { return BankPage(call, Withdraw); }

Outcome DepositCommand(const CommandLine& line) { return BankCommand(line, Deposit, kDepositFailure); }
Outcome WithdrawCommand(const CommandLine& line) { return BankCommand(line, Withdraw, kWithdrawFailure); }

PageAnswer TransferPage(PageCall& call) {
  Game& c = call.game;
  const SessionCheck& session = call.session;
  int64_t sum = std::max(FormInt(call, "Num", kSmallestAmount), kSmallestAmount);
  int64_t fee = BankFee(c, session.row, sum);
  if (session.row.Int64(column::kDeposit) < sum + fee) return Refuse(c, "你的存款不够");
  // The payee is found before any money moves: a name nobody has costs nothing.
  std::string name = FormText(call, "toWho");
  Characters characters(c.Db());
  int payee = characters.FindByName(name);
  if (payee == 0) return Refuse(c, "查出" + name + "此人");
  auto payee_row = characters.Read(payee, {column::kDeposit});
  if (payee_row.Eof() || !FitsColumn(payee_row.Int64(column::kDeposit) + sum)) return Refuse(c, kTooMuchText);
  DbTransaction tx(c.Db());
  if (!characters.Debit(session.id, column::kDeposit, sum + fee)) return Refuse(c, "你的存款不够");
  characters.Credit(payee, column::kDeposit, sum);
  tx.Commit();
  return Message(c, "J", "提示", "你成功地把" + std::to_string(sum) + "两银子转帐给了" + name);
}

PageAnswer LoanPage(PageCall& call) {
  Game& c = call.game;
  const SessionCheck& session = call.session;
  const ResultSet& y = session.row;
  if (!MayUseMemberServices(c.settings, y)) return Refuse(c, "贷款功能只对会员开放。");
  if (y.Int64(column::kDeposit) < 0) return Refuse(c, "你还有贷款没有还清，不能再贷。");
  int64_t sum = std::clamp(FormInt(call, "Num", kSmallestAmount), kSmallestAmount, kLargestLoan);
  int64_t interest = sum / 10 * c.settings.Bank;
  if (y.Int64(column::kExperience) < sum) return Refuse(c, "以你的资格，现在还不能贷那么多！");
  if (!FitsColumn(y.Int64(column::kSilver) + sum) || !FitsColumn(y.Int64(column::kDeposit) - sum - interest)) {
    return Refuse(c, kTooMuchText);
  }
  auto today = static_cast<int64_t>(std::floor(c.GetClock().NowDayNumber()));
  Characters(c.Db())
      .Change(session.id)
      .Add(column::kSilver, sum)
      .Add(column::kDeposit, -(sum + interest))  // a loan may take the deposit below zero
      .Set(column::kLoanDay, today)
      .Where("N8>=0")
      .Run();
  // The success is shown with the sad face, as the bank always has.
  return Refuse(c, "你贷款" + std::to_string(sum) + "两成功！利息" + std::to_string(interest) + "两");
}

}  // namespace jade
