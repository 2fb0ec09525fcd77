#include "game/game.h"

#include <algorithm>
#include <climits>
#include <system_error>
#include <thread>

#include "db/init_db.h"
#include "game/page_frame.h"
#include "game/site_figures.h"
#include "http/connection_registry.h"
#include "http/http_service.h"
#include "platform/encoding.h"
#include "platform/event_loop.h"
#include "platform/files.h"
#include "platform/worker.h"

namespace jade {

const std::array<const char*, 21> kChineseNumerals = {
    "零", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十",
    "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十"};

namespace {

constexpr const char* kErrandTopic = "room errand";
constexpr int kEveryRoom = 0;

// "k errand argument" on the bus.
std::string ErrandPayload(int room_number, RoomErrand errand, const std::string& argument) {
  return std::to_string(room_number) + " " + std::to_string(static_cast<int>(errand)) + " " + argument;
}

}  // namespace

Game::Game(EventLoop& loop, Clock& clock, Random& random, ConsoleScreen& screen)
    : settings(DefaultSettings()),
      loop_(loop),
      clock_(clock),
      random_(random),
      screen_(screen),
      connections_(std::make_unique<ConnectionRegistry>(settings)),
      bus_(std::make_unique<SiteBus>(loop)) {
  bus_->Subscribe(kErrandTopic, [this](std::string_view payload) { RunErrandFromElsewhere(payload); });
  SubscribeRoomQuestions();
  bus_->Subscribe(kAccessTopic, [this](std::string_view event) { ReloadAccessLists(*this, event); });
  view_.title = kApplicationTitle;
  view_.online_text = "在线 0 人";
  bus_->Subscribe("say", [this](std::string_view fragment) { SayInServedRooms(std::string(fragment)); });
  bus_->Subscribe("message", [this](std::string_view text) { settings.Message = std::string(text); });
}

Game::~Game() = default;

void Game::LoadSettings() {
  settings = jade::LoadSettings("jade.ini", [this] { AddLogLine(" 未找到文件 JADE.INI，将使用默认值。"); });
}

void Game::ReloadSettings() {
  // Everything is read into a fresh copy and the fixed values are put back before the move, so
  // settings is replaced in one step. A setting that must not change while running has to be added
  // to the list below.
  Settings fresh = jade::LoadSettings("jade.ini", [this] { AddLogLine(" 未找到文件 JADE.INI，将使用默认值。"); });
  // What the running ports, rooms and database were opened with stays.
  fresh.DSN = settings.DSN;
  fresh.UID = settings.UID;
  fresh.PWD = settings.PWD;
  fresh.SqliteSynchronous = settings.SqliteSynchronous;
  fresh.AdminPort = settings.AdminPort;
  fresh.Rooms = settings.Rooms;
  fresh.RoomSlots = settings.RoomSlots;
  settings = std::move(fresh);
}

void Game::LoadDefinitionFiles() {
  try {
    // Read into a copy: a file that fails on a reload leaves the definitions in use whole.
    Definitions fresh = definitions;
    // Log lines go out as the files are read, so a failed load can still have logged the earlier
    // ones although their texts are dropped with the copy.
    jade::LoadDefinitionFiles(settings.INCDir, fresh, [this](const std::string& m) { AddLogLine(m); });
    definitions = std::move(fresh);
  } catch (const DefinitionFileError& e) {
    throw StartupError(e.what());
  }
}

void Game::ConnectDatabase() {
  DbConnectInfo info{settings.DSN, settings.UID, settings.PWD, settings.SqliteSynchronous};
  try {
    db_ = Database::Connect(info, clock_);
  } catch (const DbError& e) {
    throw StartupError(e.what());
  }
  AddLogLine(" 数据库连接成功。");
  // The log is set before the missing tables are added, so lines the database logs during that
  // work can reach the system log.
  db_->SetLog([this](const std::string& line) { AddLogLine(line); });
  try {
    for (const auto& table : AddMissingTables(*db_)) AddLogLine(" 数据库缺少表 " + table + "，已补建。");
  } catch (const DbError& e) {
    // The game runs without them; what needs them reports each failure.
    AddLogLine(std::string(" 补建数据表失败：") + e.what());
  }
}

Database& Game::Db() {
  // Thrown as a DbError, so code that handles database failures handles a missing connection the
  // same way.
  if (!db_) throw DbError("the database is not connected");
  return *db_;
}

size_t Game::PasswordWorkPending() const { return worker_ ? worker_->Pending() : 0; }

Worker& Game::PasswordWorker() {
  // Made on the first call. inline_worker_ is read only here, so RunPasswordWorkInline has no
  // effect once the worker exists.
  if (!worker_) {
    int threads = WorkerThreadCount(settings.PasswordThreads, std::thread::hardware_concurrency());
    worker_ = std::make_unique<Worker>(loop_, threads, inline_worker_);
  }
  // The limits follow a reload of the settings; the thread count is fixed at first use.
  worker_->SetLimits({static_cast<size_t>(std::max(settings.PasswordQueue, 1)),
                      static_cast<size_t>(std::max(settings.PasswordWorkPerAddress, 1))});
  return *worker_;
}

// ---------------------------------------------------------------------------------------
// Rooms

void Game::AddRoom(std::unique_ptr<GameRoom> room) { rooms_.push_back(std::move(room)); }

size_t Game::GameServiceConnections() const { return game_service_ ? game_service_->ConnectionCount() : 0; }

GameRoom* Game::RoomAt(int room_number) {
  // Room numbers start at 1 and the vector at 0: with three rooms, 3 gives rooms_[2], while 0 and
  // 4 give nullptr.
  if (room_number < 1 || room_number > RoomCount()) return nullptr;
  return rooms_[static_cast<size_t>(room_number - 1)].get();
}

int32_t Game::PlayersOnline() { return SiteVisitors(*this); }

void Game::BroadcastToRooms(const Outcome& outcome) {
  if (outcome.text.empty()) return;
  std::string fragment = Fragment(clock_, outcome);  // formatted once for every room
  SayInServedRooms(fragment);
  TellSite("say", fragment);
}

void Game::TellSite(std::string_view topic, std::string_view payload) {
  if (!db_) return;
  if (payload.size() > SiteBus::kMaxPayload) {
    AddLogLine(" 全站消息（" + std::string(topic) + "）长" + std::to_string(payload.size()) + "字节，超过" +
               std::to_string(SiteBus::kMaxPayload) + "字节，未发往其他进程。");
    return;
  }
  try {
    bus_->Publish(*db_, topic, payload);  // inside a transaction, at its commit
  } catch (const std::exception& e) {
    LogFailure("全站消息", "0", e.what());
  }
}

// Rooms that another process serves are made here too, but nobody is in them.
void Game::SayInServedRooms(const std::string& fragment) {
  for (int k = 1; k <= RoomCount(); ++k) {
    if (served.ServesRoom(k)) rooms_[static_cast<size_t>(k - 1)]->SendToRoom(fragment);
  }
}

bool ServedParts::ServesRoom(int room_number) const {
  return every_room || std::find(rooms.begin(), rooms.end(), room_number) != rooms.end();
}

void Game::SendErrand(int room_number, RoomErrand errand, const std::string& argument) {
  if (room_number >= 1) RunErrand(room_number, errand, argument);
}

void Game::SendErrandToEveryRoom(RoomErrand errand, const std::string& argument) {
  RunErrand(kEveryRoom, errand, argument);
}

void Game::RunErrand(int room_number, RoomErrand errand, const std::string& argument) {
  bool elsewhere = false;
  for (int k = 1; k <= RoomCount(); ++k) {
    if (room_number != kEveryRoom && k != room_number) continue;
    if (served.ServesRoom(k)) {
      rooms_[static_cast<size_t>(k - 1)]->RunErrand(errand, argument);
    } else {
      elsewhere = true;
    }
  }
  if (elsewhere) TellSite(kErrandTopic, ErrandPayload(room_number, errand, argument));
}

void Game::RunErrandFromElsewhere(std::string_view payload) {
  size_t first = payload.find(' '), second = payload.find(' ', first + 1);
  if (second == std::string_view::npos) return;
  int room_number = std::atoi(std::string(payload.substr(0, first)).c_str());
  int errand = std::atoi(std::string(payload.substr(first + 1, second - first - 1)).c_str());
  if (errand < 0 || errand > static_cast<int>(RoomErrand::kReloadSettings)) return;
  std::string argument(payload.substr(second + 1));
  for (int k = 1; k <= RoomCount(); ++k) {
    if ((room_number == kEveryRoom || k == room_number) && served.ServesRoom(k)) {
      rooms_[static_cast<size_t>(k - 1)]->RunErrand(static_cast<RoomErrand>(errand), argument);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Periodic work

void Game::RunHousekeeping() {
  ForgetOldAccessRecords(*this);
  stats.online_total = PlayersOnline();
  view_.online_text = "在线 " + std::to_string(stats.online_total) + " 人";
  ShowView();
  if (served.game && !WriteCountScript()) return;  // the announcement waits for the next tick
  if (!settings.AD.empty()) {
    BroadcastToRooms(Outcome{.text = ScriptText(settings.AD), .colour = "Green", .kind = "广告"});
  }
}

bool Game::WriteCountScript() {
  std::string script = "document.write('" + std::to_string(stats.online_total) + "');\r\n";
  if (WriteSmallFile(settings.WWWDir + "Count.js", script)) return true;
  AddLogLine(" 无法写入文件 " + settings.WWWDir + "Count.js。");
  return false;
}

// ---------------------------------------------------------------------------------------
// Log and status list

void Game::AddLogLine(const std::string& message) { screen_.ShowLogLine(DateTimeText(clock_.NowLocal()) + message); }

namespace {
constexpr int64_t kFailureRepeatSeconds = 60;
constexpr size_t kFailureKeysKept = 4096;  // beyond that a failure is logged each time
}  // namespace

void Game::LogFailure(std::string_view what, std::string_view character_id, std::string_view error,
                      std::string_view address) {
  if (db_ && db_->ConnectionLost()) return;  // said once when it broke; not once per page
  std::string who(character_id.empty() ? "0" : character_id);
  std::string line = " " + std::string(what) + " 出错（角色 " + who + "）：" + OneLine(error);
  // With an address the key leaves the character out, so failures of one page from one address
  // count together whichever character met them; the logged line names the character of the
  // failure that was logged.
  std::string key = std::string(what) + "|" + (address.empty() ? who : std::string(address));
  int64_t now = clock_.NowSeconds();
  auto found = logged_failures_.find(key);
  // A failure logged at second 100 is only counted up to second 159; at 160 the difference is 60
  // and it is logged again.
  if (found != logged_failures_.end() && now - found->second.logged_at < kFailureRepeatSeconds) {
    ++found->second.repeats;
    return;
  }
  AddLogLine(line);
  if (found != logged_failures_.end()) {
    found->second = {line, now, 0};
  } else if (logged_failures_.size() < kFailureKeysKept) {
    // The entry starts the minute for this key. When the table is full the line above has still
    // been logged, only without an entry to count repeats.
    logged_failures_.emplace(std::move(key), LoggedFailure{line, now, 0});
  }
}

void Game::ReportRepeatedFailures() {
  int64_t now = clock_.NowSeconds();
  for (auto it = logged_failures_.begin(); it != logged_failures_.end();) {
    LoggedFailure& f = it->second;
    if (now - f.logged_at < kFailureRepeatSeconds) {
      ++it;
    } else if (f.repeats == 0) {
      // A minute without repeats ends the entry, which makes room under kFailureKeysKept; erase
      // returns the next iterator, so the loop must not advance as well.
      it = logged_failures_.erase(it);
    } else {
      AddLogLine(f.line + "（一分钟内同样的错误又有" + std::to_string(f.repeats) + "次）");
      // The summary opens a new minute: logged at 0 with 3 repeats, the failure is summed up at
      // 60, and repeats after that are counted from zero until 120 at the earliest.
      f.logged_at = now;
      f.repeats = 0;
      ++it;
    }
  }
}

void Game::AppendLogLine(const std::string& text) {
  // The date in the name is taken at each write, so the file changes at midnight.
  AppendToFile(settings.LogDir + ShortDateText(clock_.NowLocal()) + ".log", text + "\r\n");
}

void Game::SetStatusRow(size_t row, const StatusRow& value) {
  // Rows may be set in any order: row 3 of an empty list makes four rows, with 0 to 2 left at
  // their defaults until they are set.
  if (view_.rows.size() <= row) view_.rows.resize(row + 1);
  view_.rows[row] = value;
  ShowView();
}

void Game::ShowView() { screen_.ShowView(view_); }

}  // namespace jade
