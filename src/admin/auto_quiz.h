// The automatic quiz of the administration service: the quiz bank (question lines read
// from a file of ADMDir) and Timer2, which poses one line drawn at random in every room at
// each tick and stops when the bank is empty. A line is a question, one blank and the
// accepted answers ("|"-separated).
//
// The bank and the period live in the database (jade_quiz_bank, jade_quiz.Period), so that
// of the processes serving the operators' port only the owner of the lease "quiz" poses, and
// a new owner goes on with what is left of the bank (Resume).
#pragma once

#include <string>
#include <vector>

#include "platform/timer.h"

namespace jade {

class Game;

class AutoQuiz {
 public:
  explicit AutoQuiz(Game& game);
  AutoQuiz(const AutoQuiz&) = delete;
  AutoQuiz& operator=(const AutoQuiz&) = delete;

  // AutoChuTi.xsl: replaces the bank with the lines of the file (a safe .txt name inside
  // ADMDir) and starts Timer2 with the period; the page's result text, and whether the
  // bank was replaced (not for a period below a second or a file that is not there).
  struct Outcome {
    std::string text;
    bool replaced = false;
  };
  Outcome Setup(int period_seconds, const std::string& file_name);
  // Timer2's tick: in the owner of the quiz, poses one line of the bank, or stops the timer
  // when it is empty.
  void OnTick();
  // The host's lease tick: an owner whose timer is off starts it when the bank is not empty.
  void Resume();

  std::vector<std::string> Bank();  // the lines not posed yet (a DbError when they cannot be read)
  Timer& Timer2() { return timer2_; }

 private:
  // Poses one line when this process still owns the quiz; false when the bank is empty.
  bool PoseNext();

  Game& game_;
  Timer timer2_;
};

// Whether a quiz bank's name stays inside the operators' directory and names a text file.
bool IsQuizBankName(const std::string& file_name);

}  // namespace jade
