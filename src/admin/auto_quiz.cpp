#include "admin/auto_quiz.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "chat/room_commands.h"
#include "game/game.h"
#include "game/guard.h"
#include "game/singletons.h"
#include "http/response.h"
#include "platform/encoding.h"
#include "platform/files.h"

namespace jade {

namespace {

constexpr int64_t kDesignedPeriodMs = 300000;

// The lines of a text, as a line list reads them: CR LF or LF ends a line, and the end
// of the text after a last line break adds no empty line.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

bool IsQuizBankName(const std::string& file_name) {
  std::string lower(file_name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // Only text files: the settings and the database must never be posed line by line.
  return IsSafeStaticPath(file_name) && lower.size() > 4 && lower.ends_with(".txt");
}

AutoQuiz::AutoQuiz(Game& game) : game_(game), timer2_(game.Loop(), kDesignedPeriodMs, [this] { OnTick(); }) {}

AutoQuiz::Outcome AutoQuiz::Setup(int period_seconds, const std::string& file_name) {
  if (period_seconds < 1) return {"出题间隔不能小于1秒。"};
  std::string path = game_.settings.ADMDir + file_name;
  std::optional<std::string> text;
  if (IsQuizBankName(file_name) && IsRegularFile(path)) text = ReadWholeFile(path);
  if (!text) return {"题库文件不存在。"};
  std::vector<std::string> bank = LinesOf(FileTextToWire(*text));
  Database& db = game_.Db();
  DbTransaction tx(db);  // the bank is replaced whole
  db.Execute("delete from jade_quiz_bank");
  for (size_t k = 0; k < bank.size(); ++k) {
    db.Execute("insert into jade_quiz_bank(Position,Line) values(?,?)", {static_cast<long long>(k), bank[k]});
  }
  db.Execute("insert into jade_quiz(ID,Period) values(1,?) on conflict (ID) do update set Period=excluded.Period",
             {bank.empty() ? 0 : period_seconds});
  tx.Commit();
  if (bank.empty()) {
    timer2_.Stop();
    return {"题库中没有题目。", true};
  }
  timer2_.SetInterval(static_cast<int64_t>(period_seconds) * 1000);
  timer2_.Start();
  return {"操作成功，共有" + std::to_string(bank.size()) + "题。", true};
}

std::vector<std::string> AutoQuiz::Bank() {
  std::vector<std::string> lines;
  for (auto rows = game_.Db().Query("select Line from jade_quiz_bank order by Position"); !rows.Eof(); rows.Next()) {
    lines.push_back(rows.Text(size_t{0}));
  }
  return lines;
}

bool AutoQuiz::PoseNext() {
  Database& db = game_.Db();
  DbTransaction tx(db);
  if (!StillOwnsSingleton(game_, kQuizLease)) return true;  // another process poses now
  int64_t count = db.Query("select count(*) from jade_quiz_bank").Int64(size_t{0});
  if (count < 1) return false;
  int k = game_.GetRandom().Below(static_cast<int>(std::min<int64_t>(count, INT32_MAX)));
  auto drawn = db.Query("select Position,Line from jade_quiz_bank order by Position LIMIT 1 OFFSET ?", {k});
  if (drawn.Eof()) return true;
  std::string line = drawn.Text("Line");
  db.Execute("delete from jade_quiz_bank where Position=?", {drawn.Int64("Position")});
  size_t blank = line.find(' ');
  std::string question, shown;
  if (blank != std::string::npos) {
    question = line.substr(0, blank + 1);
    shown = KeepQuiz(game_, question, line.substr(blank + 1), "");
  }
  tx.Commit();
  if (blank != std::string::npos) AnnounceQuiz(game_, "系统自动", question, shown);  // else used up without being posed
  return true;
}

void AutoQuiz::OnTick() {
  if (!OwnsSingleton(game_, kQuizLease)) return;
  bool more = RunGuarded(
      game_, [] { return GuardSite{"自动出题", 0}; }, [] { return true; }, [this] { return PoseNext(); });
  if (!more) timer2_.Stop();
}

void AutoQuiz::Resume() {
  if (timer2_.Enabled() || !OwnsSingleton(game_, kQuizLease)) return;
  RunGuarded(game_, [] { return GuardSite{"自动出题", 0}; }, [] {}, [this] {
    auto row = game_.Db().Query("select Period from jade_quiz where ID=1");
    int period = row.Eof() ? 0 : row.Int("Period");
    if (period < 1 || game_.Db().Query("select Position from jade_quiz_bank LIMIT 1").Eof()) return;
    timer2_.SetInterval(static_cast<int64_t>(period) * 1000);
    timer2_.Start();
  });
}

}  // namespace jade
