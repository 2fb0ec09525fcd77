// The game: world state and the services every page, room and command reaches through it —
// settings and definition texts, the database, the clock and generator, the password
// threads, the rooms, the system log and status list — and one state struct per subsystem.
// It knows nothing of sockets or timers: the host (src/host) brings it up, opens the game
// port and runs the periodic ticks; handlers receive a Game&.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "db/database.h"
#include "db/leases.h"
#include "db/site_bus.h"
#include "game/access_lists.h"
#include "game/definitions.h"
#include "game/game_room.h"
#include "game/login_throttle.h"
#include "game/outcome.h"
#include "game/page_stats.h"
#include "game/read_ahead.h"
#include "game/session.h"
#include "game/settings.h"
#include "platform/clock.h"
#include "platform/console_screen.h"

namespace jade {

class ConnectionRegistry;
class EventLoop;
class HttpService;
class Worker;

// Start-up cannot go on; the message is one line for the operator.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kDefaultGamePort = 5050;
inline constexpr const char* kProgramVersion = "5.2";
inline constexpr const char* kProgramBuild = "20021027";
inline constexpr const char* kApplicationTitle = "青石坊 Web 游戏聊天系统 5.2 版";

// "零" .. "二十"; room k is named 聊天室 + kChineseNumerals[k].
extern const std::array<const char*, 21> kChineseNumerals;

struct ServerStats {
  std::string start_time;
  int32_t login_counter = 0;
  int32_t highest_character_id = 0;
  int32_t online_total = 0;
  double last_sweep_time = 0;  // day number of the last daily sweep; 0 = none since start
};

// What this process serves of the site (jade-server --serve) and the leases it holds for it.
struct ServedParts {
  bool game = true;
  bool admin = true;
  bool every_room = true;     // until the host names the rooms served
  std::vector<int> rooms;     // the rooms served
  std::vector<Lease> leases;  // on PostgreSQL, one for each room served
  std::string holder = ThisProcessHolder();  // this process in the site's tables and leases ("host:pid")
  std::vector<Lease> singletons;             // the singletons it owns now (singletons.h)
  bool ServesRoom(int room_number) const;
};

class Game {
 public:
  Game(EventLoop& loop, Clock& clock, Random& random, ConsoleScreen& screen);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // jade.ini and the definition files; a definition file that cannot be read is a StartupError.
  void LoadSettings();
  void LoadDefinitionFiles();
  // jade.ini read again while the server runs: the database connection (DSN, UID, PWD,
  // SqliteSynchronous), AdminPort, Rooms and RoomSlots keep the values they started with.
  void ReloadSettings();
  // The database of DSN; a StartupError when it cannot be reached.
  void ConnectDatabase();
  Database& Db();
  bool HasDatabase() const { return db_ != nullptr; }
  // Whether other processes may share the site's database (PostgreSQL): what they share
  // then lives in its tables and leases.
  bool SharesDatabase() const { return db_ && db_->Dialect() == DbEngine::kPostgresql; }
  // How long a lease lasts (LeaseSeconds, at least 3 s); its holder renews it every third.
  int LeaseSeconds() const { return std::max(settings.LeaseSeconds, 3); }
  // Tests hand in their own database instead of the one of jade.ini.
  void UseDatabase(std::unique_ptr<Database> db) { db_ = std::move(db); }

  EventLoop& Loop() { return loop_; }
  Clock& GetClock() { return clock_; }
  Random& GetRandom() { return random_; }
  // The threads for password hashing (PasswordThreads, with the limits PasswordQueue and
  // PasswordWorkPerAddress); tests may run its work inline.
  Worker& PasswordWorker();
  void RunPasswordWorkInline() { inline_worker_ = true; }
  // Password checks and hashes accepted and not yet answered (0 before the first).
  size_t PasswordWorkPending() const;
  // The open connections of every port together, against MaxConnections.
  ConnectionRegistry& Connections() { return *connections_; }

  // Rooms. Room k (1-based) listens on the game port + k.
  int GamePort() const { return game_port_; }
  void SetGamePort(int port) { game_port_ = port; }
  // The service of the game port, once the host has opened it (Info.xsl counts its connections).
  void AttachGameService(HttpService* service) { game_service_ = service; }
  size_t GameServiceConnections() const;
  HttpService* GameService() { return game_service_; }
  // Takes the next room (room k is the k-th added).
  void AddRoom(std::unique_ptr<GameRoom> room);
  GameRoom* RoomAt(int room_number);  // nullptr outside 1..RoomCount
  int RoomCount() const { return static_cast<int>(rooms_.size()); }
  // The visitors of every room of the site now, this process's and the others' (site_figures.h);
  // stats.online_total keeps the count of the last tick.
  int32_t PlayersOnline();
  // Says the outcome in every room of the site, whatever its audience: in the rooms this
  // process serves, in room order, and in the others' through the site bus ("say").
  void BroadcastToRooms(const Outcome& outcome);
  // The events between the processes of a site (site_bus.h).
  SiteBus& Bus() { return *bus_; }
  // Publishes on the bus when the game has a database; a payload too long for it, or a
  // failing database, is logged and the other processes miss the event.
  void TellSite(std::string_view topic, std::string_view payload);
  // Has room k do the errand: here when this process serves it, else the process that does
  // (through the site bus). A room that is none: nothing.
  void SendErrand(int room_number, RoomErrand errand, const std::string& argument);
  // The same for every room of the site.
  void SendErrandToEveryRoom(RoomErrand errand, const std::string& argument);
  // Asks room k the question; answer gets the room's text: at once when this process serves
  // the room, else when the process that does answers on the site bus, or nullopt when none
  // has within room_answer_wait (and at once for a room that is none). Never waits on the loop.
  using RoomAnswer = std::function<void(std::optional<std::string>)>;
  void AskRoom(int room_number, RoomQuestion question, std::string argument, RoomAnswer answer);
  std::chrono::milliseconds room_answer_wait{3000};

  // Every 10 minutes (the host's timer): the online count, Count.js and the AD announcement.
  void RunHousekeeping();
  // Count.js in WWWDir: the number of players online, for the web pages.
  bool WriteCountScript();

  // A line of the system log: the date and time, then message (which starts with a blank).
  void AddLogLine(const std::string& message);
  // A failure the player sees only as the handler's own error text, for the operator: what
  // failed (a page or a command), the character (0 when unknown) and the error, on one line.
  // The same failure again (what, and the address when given, else the character) within a
  // minute is only counted; ReportRepeatedFailures logs the count once the minute is over.
  void LogFailure(std::string_view what, std::string_view character_id, std::string_view error,
                  std::string_view address = {});
  // Every minute (the host's timer): one line per failure that came again, with its count.
  void ReportRepeatedFailures();
  // A line of the day's log file in LogDir; dropped when the file cannot be opened.
  void AppendLogLine(const std::string& text);
  // Row i of the status list (0 the game service, then the rooms, then administration).
  void SetStatusRow(size_t row, const StatusRow& value);
  ConsoleView& View() { return view_; }
  void ShowView();

  Settings settings;
  Definitions definitions;
  std::vector<std::string> room_names;
  AccessLists access;
  SessionGuard session_guard;
  ServerStats stats;
  ServedParts served;
  PageStats page_stats;  // the answers of the game's ports, by kind
  ReadAheadBatch read_ahead{*this};

  // Server-wide state a module keeps for itself (the auction, the feast, the quiz, the thieves
  // caught lately ...): made on first use, kept while the game runs.
  template <typename T>
  T& ModuleState() {
    std::shared_ptr<void>& state = module_states_[std::type_index(typeid(T))];
    if (!state) state = std::make_shared<T>();
    return *static_cast<T*>(state.get());
  }

 private:
  EventLoop& loop_;
  Clock& clock_;
  Random& random_;
  ConsoleScreen& screen_;
  ConsoleView view_;
  int game_port_ = kDefaultGamePort;
  HttpService* game_service_ = nullptr;
  std::unique_ptr<ConnectionRegistry> connections_;  // before the rooms: it outlives their services
  std::unique_ptr<Database> db_;
  std::unique_ptr<SiteBus> bus_;
  std::vector<std::unique_ptr<GameRoom>> rooms_;
  std::unique_ptr<Worker> worker_;
  bool inline_worker_ = false;
  struct LoggedFailure {
    std::string line;      // as logged
    int64_t logged_at = 0;  // seconds since 1970
    int64_t repeats = 0;    // since then, not logged
  };
  void SayInServedRooms(const std::string& fragment);

  std::unordered_map<std::string, LoggedFailure> logged_failures_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> module_states_;

  void RunErrand(int room_number, RoomErrand errand, const std::string& argument);  // kEveryRoom: all
  void RunErrandFromElsewhere(std::string_view payload);
  struct OpenQuestions;  // asked of other processes, not answered yet (room_questions.cpp)
  std::shared_ptr<OpenQuestions> questions_;
  void SubscribeRoomQuestions();
  void AnswerQuestionFromElsewhere(std::string_view payload);
  void TakeAnswer(std::string_view payload);
};

}  // namespace jade
