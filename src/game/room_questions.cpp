// Questions to a room and their answers. A room this process serves answers at once; the
// question to a room of another process goes out on the site bus, the process that serves it
// publishes the answer addressed to the asker's bus, and a timer on the loop gives up on it.
#include <array>
#include <asio/steady_timer.hpp>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>

#include "game/game.h"
#include "platform/event_loop.h"

namespace jade {

namespace {

constexpr const char* kQuestionTopic = "room question";  // "asker number room question argument"
constexpr const char* kAnswerTopic = "room answer";      // "asker number text"

// The fields of a payload before its last, which is the rest (it may hold blanks).
bool SplitFields(std::string_view payload, std::span<std::string_view> fields, std::string_view& rest) {
  for (std::string_view& field : fields) {
    size_t blank = payload.find(' ');
    if (blank == std::string_view::npos) return false;
    field = payload.substr(0, blank);
    payload.remove_prefix(blank + 1);
  }
  rest = payload;
  return true;
}

int Number(std::string_view text) { return std::atoi(std::string(text).c_str()); }

}  // namespace

struct Game::OpenQuestions {
  struct Open {
    RoomAnswer answer;
    std::unique_ptr<asio::steady_timer> deadline;
  };
  uint64_t last_number = 0;
  std::unordered_map<uint64_t, Open> open;
  // Takes the question's answer away: an answer and its deadline come once between them.
  RoomAnswer Take(uint64_t number) {
    auto found = open.find(number);
    if (found == open.end()) return nullptr;
    RoomAnswer answer = std::move(found->second.answer);
    open.erase(found);
    return answer;
  }
};

void Game::SubscribeRoomQuestions() {
  questions_ = std::make_shared<OpenQuestions>();
  bus_->Subscribe(kQuestionTopic, [this](std::string_view payload) { AnswerQuestionFromElsewhere(payload); });
  bus_->Subscribe(kAnswerTopic, [this](std::string_view payload) { TakeAnswer(payload); });
}

void Game::AskRoom(int room_number, RoomQuestion question, std::string argument, RoomAnswer answer) {
  GameRoom* room = RoomAt(room_number);
  if (!room) return answer(std::nullopt);
  if (served.ServesRoom(room_number)) return answer(room->Answer(question, argument));
  uint64_t number = ++questions_->last_number;
  auto deadline = std::make_unique<asio::steady_timer>(loop_.Context(), room_answer_wait);
  // The wait may come back after the game is gone: it holds the questions only weakly.
  deadline->async_wait([questions = std::weak_ptr<OpenQuestions>(questions_), number](const std::error_code& e) {
    auto open = questions.lock();
    if (e || !open) return;
    if (RoomAnswer answer = open->Take(number)) answer(std::nullopt);
  });
  questions_->open.emplace(number, OpenQuestions::Open{std::move(answer), std::move(deadline)});
  TellSite(kQuestionTopic, bus_->Sender() + " " + std::to_string(number) + " " + std::to_string(room_number) + " " +
                               std::to_string(static_cast<int>(question)) + " " + argument);
}

void Game::AnswerQuestionFromElsewhere(std::string_view payload) {
  std::array<std::string_view, 4> fields;  // asker, number, room, question
  std::string_view argument;
  if (!SplitFields(payload, fields, argument)) return;
  int room_number = Number(fields[2]), question = Number(fields[3]);
  if (question < 0 || question > static_cast<int>(RoomQuestion::kGather)) return;  // not of this build
  GameRoom* room = served.ServesRoom(room_number) ? RoomAt(room_number) : nullptr;
  if (!room) return;  // another process's: it answers
  std::string text = room->Answer(static_cast<RoomQuestion>(question), std::string(argument));
  TellSite(kAnswerTopic, std::string(fields[0]) + " " + std::string(fields[1]) + " " + text);
}

void Game::TakeAnswer(std::string_view payload) {
  std::array<std::string_view, 2> fields;  // asker, number
  std::string_view text;
  if (!SplitFields(payload, fields, text) || fields[0] != bus_->Sender()) return;
  if (RoomAnswer answer = questions_->Take(std::strtoull(std::string(fields[1]).c_str(), nullptr, 10))) {
    answer(std::string(text));
  }
}

}  // namespace jade
