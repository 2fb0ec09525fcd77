// Lines typed in a room: Say.xsl (talk, public and private, or a command) and the
// command interpreter RunCommand over the catalog's command words. A command row names its
// handler and the rules the interpreter checks before it runs; the handler returns one
// outcome, which the interpreter hands to the room's sender.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chat/rank.h"
#include "chat/room.h"
#include "game/outcome.h"
#include "game/session.h"

namespace jade {

struct CommandRow;
struct Settings;

// A command: the speaker's slot and the line's arguments (b, c already decoded; d the target).
struct CommandLine {
  Room& room;
  Game& game;
  int slot;
  const std::string& word;  // a
  const std::string& b;
  const std::string& c;
  const std::string& d;
  const HttpRequest& request;
  const CommandRow* row = nullptr;  // the row that matched

  Visitor& Speaker() const { return room.Slot(slot); }
  // Seconds of unpaid idle time: what commands that tire the speaker need.
  int64_t IdleSeconds() const;
  // The speaker's rank in this room.
  Rank SpeakerRank() const;
  // The slot of the visitor d names in the room (the first of that name), if any.
  std::optional<int> TargetSlot() const { return room.FindSlotByName(d); }
  // That visitor, once a rule has made sure that he is there.
  Visitor& Target() const { return room.Slot(TargetSlot().value()); }
  // The speaker's session, checked again against Y.C7 with the row's columns (read once).
  const SessionCheck& Session() const;

  // A line now, through the room's sender, before the outcome the handler returns.
  void Say(const Outcome& outcome) const;
  // A line from the speaker (his name) about the target.
  Outcome Line(Audience to, std::string colour, std::string kind, std::string text, std::string target = "") const;

  mutable std::optional<SessionCheck> session_read = {};  // Session()'s, once read
};

// A command's handler gives what it has to say (nothing: an empty outcome).
using CommandHandler = Outcome (*)(const CommandLine& line);

// A refusal to the speaker alone: kind "提示", his name when named, and the target.
Outcome Refuse(const CommandLine& line, const char* colour, bool named, std::string text, std::string target = "");

// The names of a command's speaker and target, kept before an action that may free a slot.
struct Parties {
  std::string speaker, target;
};
// An operation's outcome as the speaker's line about the target: refused or failed (for the
// speaker alone, as Refuse names them), otherwise in the colour and kind to the audience
// (for kPair, with the slot other).
Outcome Announced(Outcome op, const char* colour, const char* kind, const Parties& names,
                  Audience to = Audience::kRoom, int other = -1);

// The one error guard of the room's actions: runs op; an error is logged (what, and the
// character) and becomes the failure text for the actor alone, marked failed.
Outcome Guarded(Game& game, std::string_view what, int character, const char* failure,
                const std::function<Outcome()>& op);

// A check made before a command runs: when fails(line), the speaker alone is refused with
// the text (or what text_of makes of the room's settings) and the handler does not run.
struct RefusalRule {
  bool (*fails)(const CommandLine& line);
  const char* text = nullptr;
  const char* colour = "red";
  bool named = true;          // the refusal names the speaker
  bool names_target = false;  // ... and d, the target the text's "%2" stands for
  std::string (*text_of)(const CommandLine& line) = nullptr;
};
using RefusalRules = std::span<const RefusalRule>;
// A rule whose refusal names the target d (its text says "%2", or the line carries d).
constexpr RefusalRule NamingTarget(bool (*fails)(const CommandLine&), const char* text) {
  return {fails, text, "red", true, true};
}

// The first rule the line fails, refused; nullopt when it passes them all.
std::optional<Outcome> FirstRefusal(const CommandLine& line, RefusalRules rules);

// The checks rows share, for their rules.
bool NotMember(const CommandLine& line);  // the site has members and the speaker is none
template <Rank least>
bool BelowRank(const CommandLine& line) {
  return line.SpeakerRank() < least;
}
bool NoTarget(const CommandLine& line);       // d names nobody in the room
bool NoOtherTarget(const CommandLine& line);  // d names nobody in the room but the speaker
bool NoB(const CommandLine& line);
bool NoC(const CommandLine& line);
bool NoBOrNoC(const CommandLine& line);  // two arguments wanted
// Strength: more idle seconds than idle_over and a level above level_over(settings).
// Tired: no more idle seconds than idle_over.
template <int idle_over>
bool Tired(const CommandLine& line) {
  return line.IdleSeconds() <= idle_over;
}
bool TooWeakFor(const CommandLine& line, int idle_over, int (*level_over)(const Settings&));
template <int idle_over, int (*level_over)(const Settings&)>
bool TooWeak(const CommandLine& line) {
  return TooWeakFor(line, idle_over, level_over);
}

struct CommandRow {
  const char* word;
  CommandHandler handler;  // nullptr: a command whose game action is not offered yet
  const char* module;      // the source file that holds the handler ("actions/combat.cpp")
  RefusalRules rules = {};  // checked in order before the handler runs
  // The columns of Y read with the re-check of the speaker's session (CommandLine::Session);
  // nullptr for a command that needs none.
  const char* session = nullptr;
};

// What a room is made of beyond the chat layer (the catalog's): the command words in the
// order they are compared, the parts of its rules, made for each room, and its answers to
// the questions pages ask of it (Game::AskRoom).
struct RoomCatalog {
  std::span<const CommandRow> commands;
  std::vector<std::unique_ptr<RoomPart>> (*make_parts)(Room& room, Game& game);
  std::string (*answer)(Room& room, RoomQuestion question, const std::string& argument);
};

// A Say.xsl post, answered through reply: at once, or once flood control lets it run.
void HandleSay(Room& room, Game& game, const HttpRequest& request, const PageReply& reply);
// A post that flood control held back, at its turn.
void RunHeldPost(Room& room, Game& game, HeldPosts::Post& post);
// Runs the line's command and sends its outcome; the body of the post's answer.
std::string RunCommand(CommandLine& line);

}  // namespace jade
