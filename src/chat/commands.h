// Lines typed in a room: Say.xsl (talk, public and private, or a command) and the
// command interpreter RunCommand over the catalog's command words.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "chat/room.h"

namespace jade {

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
  Visitor& Speaker() const { return room.Slot(slot); }
  // Seconds of unpaid idle time: what commands that tire the speaker need.
  int64_t IdleSeconds() const;
};

// A command's handler gives the body of the answer ("" for all but leaving); everything
// else it does goes out through the streams.
using CommandHandler = std::string (*)(const CommandLine& line);

// A refusal to the speaker: kind "提示", named or not; answers "".
std::string Refuse(const CommandLine& line, const char* colour, bool named, const std::string& text,
                   const std::string& target = "");

// What RunCommand checks before the handler runs, in this order. A check without a refusal
// text is not made.
struct RowRefusal {
  const char* text = nullptr;
  const char* colour = "red";
  bool named = true;
};
enum class Argument { kNone, kB, kC, kBoth };  // the argument that must not be empty (kBoth: b and c)
struct CommandChecks {
  RowRefusal members_only = {};  // when the site has members (Member) and the speaker is none
  RowRefusal power_admin = {};   // unless the speaker is of the PowerAdmin sect
  Argument argument = Argument::kNone;
  RowRefusal no_argument = {};
  // Strength: more idle seconds than idle_over and a level above level_over(settings).
  int idle_over = 0;
  int (*level_over)(const Settings&) = nullptr;
  RowRefusal too_weak = {};
};

struct CommandRow {
  const char* word;
  CommandHandler handler;  // nullptr: a command whose game action is not offered yet
  const char* module;      // the source file that holds the handler ("actions/combat.cpp")
  CommandChecks checks = {};
};

// What a room is made of beyond the chat layer (the catalog's): the command words in the
// order they are compared, and the parts of its rules, made for each room.
struct RoomCatalog {
  std::span<const CommandRow> commands;
  std::vector<std::unique_ptr<RoomPart>> (*make_parts)(Room& room, Game& game);
};

// A Say.xsl post, answered through reply: at once, or once flood control lets it run.
void HandleSay(Room& room, Game& game, const HttpRequest& request, const PageReply& reply);
// A post that flood control held back, at its turn.
void RunHeldPost(Room& room, Game& game, HeldPosts::Post& post);
std::string RunCommand(const CommandLine& line);

}  // namespace jade
