// The commands that the interpreter handles itself: saving and leaving, emotes and
// broadcasts, the quiz, renaming, status text, hiding and the trap, and the status sheet.
#pragma once

#include "chat/commands.h"

namespace jade {

// The open quiz, shared by every room of every process (jade_quiz; an empty question: none).
struct QuizState {
  std::string question, answers, setter;
};
QuizState CurrentQuiz(Game& game);  // a DbError when it cannot be read

// The rules the command rows check first (the catalog's rows add those they share).
extern const RefusalRules kAnswerRules, kSetQuizRules, kRenameRules, kShowRules, kTrapRules;

Outcome SaveCommand(const CommandLine& line);
Outcome ExitCommand(const CommandLine& line);
Outcome ActCommand(const CommandLine& line);
Outcome EffectCommand(const CommandLine& line);
Outcome TitleCommand(const CommandLine& line);
Outcome ShoutCommand(const CommandLine& line);
Outcome AnswerCommand(const CommandLine& line);
Outcome SetQuizCommand(const CommandLine& line);
Outcome StatusSheetCommand(const CommandLine& line);
Outcome DedicateCommand(const CommandLine& line);
Outcome RenameCommand(const CommandLine& line);
Outcome HideCommand(const CommandLine& line);
Outcome ShowCommand(const CommandLine& line);
Outcome TrapCommand(const CommandLine& line);
Outcome StatusTextCommand(const CommandLine& line);

// Poses a question in every room, replacing an open one: speaker's announcement, then the
// question line of each room. answers: the accepted answers, "|"-separated. Gives the
// question as it is kept (without double quotes).
std::string PoseQuiz(Game& game, const std::string& speaker, const std::string& question, const std::string& answers,
                     const std::string& setter);
// The two halves of it: keeping the question (in the caller's transaction, if any), and once
// that is committed, announcing it (shown: as kept).
std::string KeepQuiz(Game& game, const std::string& question, const std::string& answers, const std::string& setter);
void AnnounceQuiz(Game& game, const std::string& speaker, const std::string& question, const std::string& shown);

// A name nobody in the room and no other character has, without single-byte characters.
bool IsNameFree(Room& room, Game& game, const std::string& name, int slot);

}  // namespace jade
