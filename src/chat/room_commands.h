// The commands that the interpreter handles itself: saving and leaving, emotes and
// broadcasts, the quiz, renaming, status text, hiding and the trap, and the status sheet.
#pragma once

#include "chat/commands.h"

namespace jade {

// The open quiz, shared by every room.
struct QuizState {
  std::string question, answers, setter;
};
QuizState& QuizOf(Game& game);

std::string SaveCommand(const CommandLine& line);
std::string ExitCommand(const CommandLine& line);
std::string ActCommand(const CommandLine& line);
std::string EffectCommand(const CommandLine& line);
std::string TitleCommand(const CommandLine& line);
std::string ShoutCommand(const CommandLine& line);
std::string AnswerCommand(const CommandLine& line);
std::string SetQuizCommand(const CommandLine& line);
std::string StatusSheetCommand(const CommandLine& line);
std::string DedicateCommand(const CommandLine& line);
std::string RenameCommand(const CommandLine& line);
std::string HideCommand(const CommandLine& line);
std::string ShowCommand(const CommandLine& line);
std::string TrapCommand(const CommandLine& line);
std::string StatusTextCommand(const CommandLine& line);

// Poses a question in every room, replacing an open one: speaker's announcement, then the
// question line of each room. answers: the accepted answers, "|"-separated. Gives the
// question as it is kept (without double quotes).
std::string PoseQuiz(Game& game, const std::string& speaker, const std::string& question, const std::string& answers,
                     const std::string& setter);

// A name nobody in the room and no other character has, without single-byte characters.
bool IsNameFree(Room& room, Game& game, const std::string& name, int slot);

}  // namespace jade
