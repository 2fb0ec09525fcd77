// The host: brings the game up in its fixed order (settings, the game port, the database,
// the definition files, the rooms), prepares the database, and runs the console's periodic
// ticks — housekeeping every 10 minutes, resource discoveries at random intervals — with
// the status list, labels and log on a ConsoleScreen.
#pragma once

#include <memory>

#include "game/game.h"
#include "http/http_service.h"
#include "platform/event_loop.h"
#include "platform/timer.h"

namespace jade {

class AdminService;

struct StartOptions {
  int base_port = kDefaultGamePort;  // the game port; room k listens on base_port + k
  // The administration service listens on AdminPort moved by as much (base_port - 5050).
};

class Host {
 public:
  Host(EventLoop& loop, Clock& clock, Random& random, ConsoleScreen& screen);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Start-up; throws StartupError when it cannot go on.
  void Start(const StartOptions& options);
  // Clears what a past run left behind (room presence) and reads the highest character ID.
  void PrepareDatabase();

  // SIGHUP: the settings, the definition files and every room's settings, as the
  // operators' reload page loads them; definition files that fail leave those in force.
  void Reload();

  void OnHousekeepingTick();
  void OnGatherTick();
  void OnMinuteTick();
  Timer& GatherTimer() { return gather_timer_; }

  Game& GetGame() { return game_; }
  HttpService& GameService() { return *http_; }
  AdminService* Admin() { return admin_.get(); }  // nullptr when AdminPort is 0

 private:
  void ListenOnGamePort();
  // Creates room k with the catalog's commands and parts and starts it (a StartupError when
  // it cannot listen).
  void CreateRoom(int room_number);
  void StartAdminService();

  EventLoop& loop_;
  Clock& clock_;
  Game game_;
  std::unique_ptr<HttpService> http_;
  std::unique_ptr<AdminService> admin_;
  Timer housekeeping_timer_;
  Timer gather_timer_;
  Timer minute_timer_;  // the counts of repeated failures, a lapsed auction
};

}  // namespace jade
