// The host: brings the game up in its fixed order (settings, the game port, the database,
// the definition files, the rooms), prepares the database, and runs the console's periodic
// ticks — housekeeping every 10 minutes, resource discoveries at random intervals — with
// the status list, labels and log on a ConsoleScreen. A process of a site on several
// processes serves only what its ServeList names, each room under a lease.
#pragma once

#include <memory>

#include "db/leases.h"
#include "game/game.h"
#include "host/serve_list.h"
#include "http/http_service.h"
#include "platform/event_loop.h"
#include "platform/timer.h"

namespace jade {

class AdminService;

struct StartOptions {
  int base_port = kDefaultGamePort;  // the game port; room k listens on base_port + k
  // The administration service listens on AdminPort moved by as much (base_port - 5050).
  ServeList serve;  // what this process serves (--serve); everything by default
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
  // After the loop: gives up the leases of the rooms served, so that another process may
  // serve them at once.
  void Stop();
  // 1 when the process stopped because a lease passed to another process, else 0.
  int ExitStatus() const { return exit_status_; }

  // SIGHUP: the settings, the definition files and every room's settings, as the
  // operators' reload page loads them; definition files that fail leave those in force.
  void Reload();

  void OnHousekeepingTick();
  void OnGatherTick();
  void OnMinuteTick();
  // Every third of LeaseSeconds on PostgreSQL: renews the leases, follows the database's clock.
  void OnLeaseTick();
  Timer& GatherTimer() { return gather_timer_; }

  Game& GetGame() { return game_; }
  HttpService& GameService() { return *http_; }
  AdminService* Admin() { return admin_.get(); }  // nullptr when AdminPort is 0

 private:
  void ListenOnGamePort();
  // Creates room k with the catalog's commands and parts and starts it (a StartupError when
  // it cannot listen).
  void CreateRoom(int room_number, bool listen);
  void StartAdminService();
  // Refuses (StartupError) a list that this site cannot split so; true when the list is the
  // whole site.
  bool CheckServeList(const ServeList& serve);
  // On PostgreSQL a room ("room 2") and the operators' service ("admin", whose session lives
  // in its process) are served only under their lease (a StartupError when another process
  // holds it); elsewhere there is one process, which serves everything.
  void TakeServingLease(const std::string& name);
  // On PostgreSQL the game's clock follows the database's, which every process shares.
  void FollowDatabaseClock();
  // Every second: this process's rooms and figures in the site's tables (site_figures.h).
  void OnFiguresTick();

  EventLoop& loop_;
  Clock& clock_;
  Game game_;
  std::unique_ptr<HttpService> http_;
  std::unique_ptr<AdminService> admin_;
  Timer housekeeping_timer_;
  Timer gather_timer_;
  Timer minute_timer_;  // the counts of repeated failures, a lapsed auction
  Timer lease_timer_;   // renews the leases (kept in game_.served), follows the database's clock
  Timer figures_timer_;
  int figures_ticks_ = 0;
  int exit_status_ = 0;
};

}  // namespace jade
