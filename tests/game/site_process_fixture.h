// A process of a site played by a game in the test's own program: three rooms that only
// count and keep what they were told, serving those named. Two of them on one PostgreSQL
// database, each with connections of its own, are two processes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/console_screen.h"
#include "test_support.h"

namespace jade::test {

// A room that keeps the lines said in it and the questions asked of it, each answered with
// its number and the argument.
class SiteRoom : public GameRoom {
 public:
  explicit SiteRoom(int k) : number(k) {}
  void SendToRoom(const std::string& fragment) override { said += fragment; }
  void RunErrand(RoomErrand, const std::string&) override {}
  std::string Answer(RoomQuestion question, const std::string& argument) override {
    asked.push_back(std::to_string(static_cast<int>(question)) + " " + argument);
    return "房" + std::to_string(number) + ":" + argument;
  }
  int VisitorCount() const override { return visitors; }
  uint64_t LinesPushed() const override { return lines; }
  int number;
  int visitors = 0;
  uint64_t lines = 0;
  std::string said;
  std::vector<std::string> asked;
};

struct SiteProcess {
  // holder: the process in the site's tables ("" keeps this program's own).
  SiteProcess(EventLoop& loop, Clock& clock, std::vector<int> served, std::string holder = "")
      : game(loop, clock, random, screen) {
    for (int k = 1; k <= 3; ++k) {
      auto room = std::make_unique<SiteRoom>(k);
      rooms.push_back(room.get());
      game.AddRoom(std::move(room));
    }
    game.served.every_room = false;
    game.served.rooms = std::move(served);
    if (!holder.empty()) game.served.holder = std::move(holder);
  }
  ~SiteProcess() { game.UseDatabase(nullptr); }  // closed before the holder drops the database
  // A statement connection of its own to the database of dsn and, with listen, the one
  // that hears the other processes.
  void Connect(const std::string& dsn, bool listen = false) {
    game.UseDatabase(Database::Connect({dsn, "", "", "FULL"}, game.GetClock()));
    if (listen) game.Bus().Listen({dsn, "", "", "FULL"}, [this](const std::string& l) { game.AddLogLine(l); });
  }
  // What each room heard: "[room 1][room 2][room 3]".
  std::string Said() const {
    std::string all;
    for (const SiteRoom* room : rooms) all += "[" + room->said + "]";
    return all;
  }
  Random random{1};
  MemoryScreen screen;
  Game game;
  std::vector<SiteRoom*> rooms;
};

}  // namespace jade::test
