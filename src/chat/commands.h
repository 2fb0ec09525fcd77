// Lines typed in a room: Say.xsl (talk, public and private, or a command) and the
// command interpreter RunCommand with its table of command words.
#pragma once

#include <span>
#include <string>

#include "chat/room.h"

namespace jade {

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
};

// A command's handler gives the body of the answer ("" for all but leaving); everything
// else it does goes out through the streams.
using CommandHandler = std::string (*)(const CommandLine& line);

struct CommandRow {
  const char* word;
  CommandHandler handler;  // nullptr: a command whose game action is not offered yet
};

// The command words in the order they are compared.
extern const std::span<const CommandRow> kCommandTable;

PageAnswer HandleSay(Room& room, Game& game, const HttpRequest& request);
std::string RunCommand(const CommandLine& line);

}  // namespace jade
