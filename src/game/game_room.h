// A chat room as the core sees it: the chat layer's Room is one. The core sends to every
// room, lets a visitor go from one (BootMe.xsl) and counts the visitors; everything else
// is the room's own.
#pragma once

#include <string>

namespace jade {

class GameRoom {
 public:
  virtual ~GameRoom() = default;
  virtual void SendToRoom(const std::string& fragment) = 0;
  virtual void SelfKick(const std::string& name) = 0;
  virtual int VisitorCount() const = 0;
};

}  // namespace jade
