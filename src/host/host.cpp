#include "host/host.h"

#include <system_error>

#include "actions/auction.h"
#include "actions/work.h"
#include "admin/admin_service.h"
#include "admin/audit.h"
#include "admin/online_pages.h"
#include "catalog/page_table.h"
#include "catalog/room_parts.h"
#include "chat/room.h"
#include "db/characters.h"
#include "game/page_dispatch.h"
#include "game/site_figures.h"
#include "game/singletons.h"
#include "platform/encoding.h"

namespace jade {

namespace {

constexpr int kFiguresRenewTicks = 5;

}  // namespace

Host::Host(EventLoop& loop, Clock& clock, Random& random, ConsoleScreen& screen)
    : loop_(loop),
      clock_(clock),
      game_(loop, clock, random, screen),
      housekeeping_timer_(loop, 600000, [this] { OnHousekeepingTick(); }),
      gather_timer_(loop, 180000, [this] { OnGatherTick(); }),
      minute_timer_(loop, 60000, [this] { OnMinuteTick(); }),
      lease_timer_(loop, 5000, [this] { OnLeaseTick(); }),
      figures_timer_(loop, 1000, [this] { OnFiguresTick(); }) {}

// Defined here because the header only declares AdminService, and destroying admin_ needs the full
// class.
Host::~Host() = default;

// Walks the rooms that exist, so a changed Rooms value neither adds nor removes one in this loop.
// If the definition files fail, the newly loaded game and room settings stay in force and the
// success line is not logged.
void Host::Reload() {
  game_.AddLogLine(" 收到SIGHUP，重新载入设置。");
  game_.ReloadSettings();
  for (int k = 1; k <= game_.RoomCount(); ++k) FindRoom(game_, k)->LoadRoomSettings(false);
  try {
    game_.LoadDefinitionFiles();
  } catch (const std::exception& e) {
    game_.AddLogLine(" 重新载入INC定义信息失败，原有定义仍然有效：" + OneLine(e.what()));
    return;
  }
  game_.AddLogLine(" 重新载入INI参数设置和INC定义信息成功。");
}

void Host::Start(const StartOptions& options) {
  Game& g = game_;
  g.SetGamePort(options.base_port);
  ConsoleView& view = g.View();
  view.version_text = std::string("碧霄服务器端 ") + kProgramVersion + " 版\r\nbuild " + kProgramBuild;
  g.stats.start_time = DateTimeText(clock_.NowLocal());
  view.start_text = "启动时间：" + g.stats.start_time;
  g.AddLogLine(" 系统开始运行。");
  loop_.SetFailureReport([&g](const std::string& error) { g.LogFailure("事件处理", "0", error); });
  g.SetStatusRow(0, {std::to_string(g.GamePort()), "主服务模块", "未启动", "0"});

  g.LoadSettings();
  gather_timer_.SetInterval(g.settings.GatherTimerIntervalMs());
  g.served.game = options.serve.game;
  g.served.admin = options.serve.admin;
  g.served.every_room = false;
  g.served.rooms.clear();
  if (options.serve.game) ListenOnGamePort();
  g.ConnectDatabase();
  FollowDatabaseClock();
  if (CheckServeList(options.serve)) ClearSiteLists(g);
  // The other processes' events (PostgreSQL), heard from before this one serves anything.
  g.Bus().Listen({g.settings.DSN, g.settings.UID, g.settings.PWD, g.settings.SqliteSynchronous},
                 [&g](const std::string& line) { g.AddLogLine(line); });
  ReloadAccessLists(g);
  g.LoadDefinitionFiles();

  g.room_names.clear();
  for (int k = 1; k <= g.settings.Rooms; ++k) {
    std::string numeral = kChineseNumerals[k];
    g.room_names.push_back("聊天室" + numeral);
    g.SetStatusRow(k, {std::to_string(g.GamePort() + k), "聊天室" + numeral + "服务模块", "未启动", "0"});
    bool served = options.serve.ServesRoom(k);
    if (served) {
      TakeServingLease("room " + std::to_string(k));
      g.served.rooms.push_back(k);
    }
    CreateRoom(k, served);
  }
  g.SetStatusRow(g.settings.Rooms + 1, {std::to_string(g.settings.AdminPort), "管理区服务模块", "未启动", "0"});
  if (options.serve.admin && AdminServicePort(g.settings.AdminPort, g.GamePort()) != 0) TakeServingLease("admin");
  StartAdminService();
  SubscribeOperatorKicks(g);  // the operators' port may be another process's
  g.stats.login_counter = 0;
  g.WriteCountScript();  // pages include it from the start, not only after the first tick
  housekeeping_timer_.Start();
  gather_timer_.Start();
  minute_timer_.Start();
  OnFiguresTick();
  figures_timer_.Start();
  TendSingletonLeases(g);  // the first process of a site owns them from the start
  if (g.SharesDatabase()) {
    lease_timer_.SetInterval(g.LeaseSeconds() * 1000 / 3);
    lease_timer_.Start();
  }
  g.AddLogLine(" 系统初始化成功。");
}

void Host::ListenOnGamePort() {
  Game& g = game_;
  http_ = std::make_unique<HttpService>(
      loop_, clock_, g.settings, g.Connections(),
      ServiceHandlers(g, [&g](Connection& c, const HttpRequest& r) { HandleGameRequest(g, kGamePages, c, r); }));
  g.AttachGameService(http_.get());
  int port = g.GamePort();
  try {
    http_->Listen(static_cast<uint16_t>(port), g.settings.ListenAddress);
  } catch (const std::system_error& e) {
    throw StartupError("cannot listen on the game port " + std::to_string(port) + ": " + e.code().message());
  }
  g.View().rows.at(0).caption = std::to_string(port);
  g.View().rows.at(0).state = "启动";
  g.ShowView();
  g.AddLogLine(" 主服务端口" + std::to_string(port) + "侦听。");
}

bool Host::CheckServeList(const ServeList& serve) {
  int rooms = game_.settings.Rooms;
  for (int k : serve.rooms) {
    if (k > rooms) {
      throw StartupError("--serve names room " + std::to_string(k) + ", but the site has " + std::to_string(rooms) +
                         " rooms");
    }
  }
  bool every_room = serve.all_rooms || serve.rooms.size() == static_cast<size_t>(rooms);
  if (serve.game && serve.admin && every_room) return true;
  // Reached through ODBC there is no connection to listen on for the other processes' events.
  if (game_.Db().Engine() != DbEngine::kPostgresql) {
    throw StartupError("--serve needs PostgreSQL: on this database one process serves the whole site");
  }
  return false;
}

void Host::TakeServingLease(const std::string& name) {
  if (!game_.SharesDatabase()) return;
  LeaseHolder current;
  std::optional<Lease> lease;
  try {
    lease = Leases(game_.Db()).Take(name, game_.served.holder, game_.LeaseSeconds(), &current);
  } catch (const std::exception& e) {
    throw StartupError("cannot take the lease of " + name + ": " + e.what());
  }
  if (!lease) {
    throw StartupError(name + " is served by " + current.holder +
                       " (its lease runs out in " + std::to_string(static_cast<int>(current.seconds_left + 0.999)) +
                       " s unless renewed)");
  }
  game_.served.leases.push_back(*lease);
}

void Host::FollowDatabaseClock() {
  if (!game_.SharesDatabase()) return;
  try {
    int64_t offset = DatabaseClockOffsetMicros(game_.Db());
    int64_t moved = offset - clock_.OffsetMicros();
    // A round trip's jitter is not worth a step; a large step is worth a line.
    if (moved > -20000 && moved < 20000) return;
    if (moved <= -1000000 || moved >= 1000000) {
      game_.AddLogLine(" 本机时钟与数据库相差 " + std::to_string(offset / 1000) + " 毫秒，以数据库时钟为准。");
    }
    clock_.SetOffsetMicros(offset);
  } catch (const std::exception& e) {
    game_.LogFailure("clock", "0", e.what());  // keeps the last offset
  }
}

void Host::OnLeaseTick() {
  FollowDatabaseClock();
  TendSingletonLeases(game_);
  if (admin_) admin_->Quiz().Resume();
  EndLapsedAuction(game_);  // a new owner ends an auction that lapsed meanwhile without waiting a minute
  for (const Lease& lease : game_.served.leases) {
    try {
      if (Leases(game_.Db()).Renew(lease, game_.LeaseSeconds())) continue;
    } catch (const std::exception& e) {
      // The database is away: the lease runs on until it comes back or runs out.
      game_.LogFailure("lease", "0", e.what());
      continue;
    }
    game_.AddLogLine(" " + lease.name + " 的租约已归另一进程（" + std::to_string(lease.fence) +
                     "），本进程停止服务。");
    exit_status_ = 1;
    game_.served.leases.clear();  // not ours to give up
    loop_.Stop();
    return;
  }
}

void Host::OnFiguresTick() {
  // What changed at once; everything every few seconds, so that the rows stay fresh.
  bool every = figures_ticks_++ % kFiguresRenewTicks == 0;
  try {
    WriteSiteFigures(game_, every);
  } catch (const std::exception& e) {
    game_.LogFailure("site figures", "0", e.what());
  }
}

void Host::Stop() {
  try {
    ClearSiteFigures(game_);
  } catch (const std::exception&) {
    // Its rows go stale by themselves.
  }
  game_.served.leases.insert(game_.served.leases.end(), game_.served.singletons.begin(), game_.served.singletons.end());
  game_.served.singletons.clear();
  for (const Lease& lease : game_.served.leases) {
    try {
      Leases(game_.Db()).Release(lease);
    } catch (const std::exception&) {
      // It runs out by itself.
    }
  }
  game_.served.leases.clear();
}

void Host::CreateRoom(int room_number, bool listen) {
  auto room = std::make_unique<Room>(game_, room_number, kRoomCatalog);
  try {
    room->LoadRoomSettings(listen);
  } catch (const std::system_error& e) {
    throw StartupError("cannot listen on the port " + std::to_string(room->RoomPort()) + " of room " +
                       std::to_string(room_number) + ": " + e.code().message());
  }
  game_.AddRoom(std::move(room));
}

void Host::StartAdminService() {
  Game& g = game_;
  int port = AdminServicePort(g.settings.AdminPort, g.GamePort());
  if (port == 0) return;
  auto serves = g.served.admin ? AdminService::Serves::kOperators : AdminService::Serves::kMonitoringOnly;
  admin_ = std::make_unique<AdminService>(g, port, static_cast<size_t>(g.settings.Rooms + 1), serves);
  admin_->Start();
}

void Host::PrepareDatabase() {
  Game& g = game_;
  try {
    auto max_id = g.Db().Query("select Max(ID) from Y");
    g.stats.highest_character_id = max_id.Eof() ? 0 : max_id.Int(size_t{0});
    // Nobody is in a room after a restart, however the last run ended; on a site of several
    // processes, in the rooms of this one (the others' visitors stay where they are).
    if (g.served.rooms.size() == static_cast<size_t>(g.RoomCount())) {
      if (!g.Db().Query("select ID from Y where N11<>0 LIMIT 1").Eof()) {
        Characters(g.Db()).ChangeWhere("N11<>0").Set(column::kRoomPort, 0).Run();
      }
    } else {
      for (int k : g.served.rooms) {
        Characters(g.Db()).ChangeWhere("N11=?", {g.GamePort() + k}).Set(column::kRoomPort, 0).Run();
      }
    }
    DropAuditTriggers(g);
  } catch (const std::exception& e) {
    g.AddLogLine(" 出现错误，可能是数据库被其他程序独占。(" + std::string(e.what()) + ")");
  }
}

void Host::OnHousekeepingTick() {
  // http_ is null until ListenOnGamePort has run; the Game's own housekeeping runs either way.
  if (http_) {
    auto& connections = http_->Tcp().Connections();
    size_t n = connections.size();
    if (n > 20) {
      // Half of them, the oldest first; their browsers reconnect with their next request.
      std::vector<ConnectionPtr> oldest(connections.begin(), std::next(connections.begin(), static_cast<long>(n / 2)));
      for (auto& c : oldest) c->Close();
    }
    game_.View().rows.at(0).sockets = std::to_string(n);
  }
  game_.RunHousekeeping();
}

void Host::OnMinuteTick() {
  game_.ReportRepeatedFailures();
  ReloadAccessLists(game_);  // in case a word of another process was lost
  EndLapsedAuction(game_);
}

// The discovery happens first and returns the wait in milliseconds until the next one, so the
// interval changes at each tick.
void Host::OnGatherTick() { gather_timer_.SetInterval(DiscoverResources(game_)); }

}  // namespace jade
