#include "admin/auto_quiz.h"

#include <algorithm>
#include <cctype>

#include "chat/room_commands.h"
#include "game/game.h"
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
  bank_ = LinesOf(FileTextToWire(*text));
  if (bank_.empty()) {
    timer2_.Stop();
    return {"题库中没有题目。", true};
  }
  timer2_.SetInterval(static_cast<int64_t>(period_seconds) * 1000);
  timer2_.Start();
  return {"操作成功，共有" + std::to_string(bank_.size()) + "题。", true};
}

void AutoQuiz::OnTick() {
  if (bank_.empty()) return timer2_.Stop();
  auto k = static_cast<size_t>(game_.GetRandom().Below(static_cast<int>(bank_.size())));
  std::string line = std::move(bank_[k]);
  bank_.erase(bank_.begin() + static_cast<std::ptrdiff_t>(k));
  size_t blank = line.find(' ');
  if (blank == std::string::npos) return;  // used up without being posed
  PoseQuiz(game_, "系统自动", line.substr(0, blank + 1), line.substr(blank + 1), "");
}

}  // namespace jade
