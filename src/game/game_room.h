// A chat room as the core sees it: the chat layer's Room is one. The core sends to every
// room, hands a room the errands others ask of it and counts the visitors; everything else
// is the room's own, and so are its answers to the questions pages ask of it.
#pragma once

#include <cstdint>
#include <string>

namespace jade {

// What a page or another room may ask of a room, which may be served by another process.
enum class RoomErrand {
  kSelfKick,        // BootMe.xsl: the visitor of that name goes (argument: the name)
  kLeave,           // an entry elsewhere: the character leaves as by 退出 (argument: the ID)
  kLetPageGoneGo,   // an entry elsewhere: a window he closed lets him go now (argument: the ID)
  kReloadSettings,  // the operators' reload of the room's settings
};

// What a page may ask of a room, which may be served by another process, and wait for the
// answer (Game::AskRoom): the room's process does it and answers with a text.
enum class RoomQuestion {
  kGather,  // Gather.xsl: the visitor of a slot gathers (argument: see AnswerGather, actions/work.h)
};

class GameRoom {
 public:
  virtual ~GameRoom() = default;
  virtual void SendToRoom(const std::string& fragment) = 0;
  virtual void RunErrand(RoomErrand errand, const std::string& argument) = 0;
  virtual std::string Answer(RoomQuestion question, const std::string& argument) = 0;
  virtual int VisitorCount() const = 0;
  virtual uint64_t LinesPushed() const = 0;  // one for each stream a line went to, since the start
};

}  // namespace jade
