// A process of a site on PostgreSQL played by a game with a connection of its own and three
// rooms that only count; two of them on one database are two processes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/console_screen.h"
#include "test_support.h"

namespace jade::test {

class SiteRoom : public GameRoom {
 public:
  void SendToRoom(const std::string&) override {}
  void RunErrand(RoomErrand, const std::string&) override {}
  std::string Answer(RoomQuestion, const std::string&) override { return {}; }
  int VisitorCount() const override { return visitors; }
  uint64_t LinesPushed() const override { return lines; }
  int visitors = 0;
  uint64_t lines = 0;
};

struct SiteProcess {
  SiteProcess(const std::string& dsn, std::string holder, std::vector<int> rooms, Clock& clock)
      : game(loop, clock, random, screen) {
    game.UseDatabase(Database::Connect({dsn, "", "", "FULL"}, clock));
    game.served.holder = std::move(holder);
    game.served.every_room = false;
    game.served.rooms = std::move(rooms);
    for (int k = 0; k < 3; ++k) {
      auto room = std::make_unique<SiteRoom>();
      counted.push_back(room.get());
      game.AddRoom(std::move(room));
    }
  }
  ~SiteProcess() { game.UseDatabase(nullptr); }  // closed before the holder drops the database
  EventLoop loop;
  Random random{1};
  MemoryScreen screen;
  Game game;
  std::vector<SiteRoom*> counted;
};

}  // namespace jade::test
