// The console (TfrmMain): owner of the settings and definition texts, the database
// connection, the game web service, the rooms and the administration service, and of
// the console-wide values. FormCreate and FormShow bring the server up in their fixed
// order; the status list, labels and log go to a ConsoleScreen.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/database.h"
#include "host/definitions.h"
#include "host/settings.h"
#include "http/http_service.h"
#include "platform/clock.h"
#include "platform/console_screen.h"
#include "platform/event_loop.h"
#include "platform/tcp_service.h"
#include "platform/timer.h"
#include "platform/worker.h"
#include "pages/session.h"

namespace jade {

class TfrmChat;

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

struct BannedAddress {
  std::string address;    // dotted text; empty = free entry
  std::string banned_by;  // who and when
};

struct StartOptions {
  int base_port = kDefaultGamePort;  // the game port; room k listens on base_port + k
};

class TfrmMain {
 public:
  TfrmMain(EventLoop& loop, Clock& clock, Random& random, ConsoleScreen& screen);
  ~TfrmMain();
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  // Start-up as the console window is created; throws StartupError.
  void FormCreate(const StartOptions& options);
  // Database preparation as the window is shown.
  void FormShow();

  // Settings of jade.ini; with start, also opens the game port and the database.
  void LoadSettings(bool start);
  void LoadDefinitionFiles();

  // A line of the system log: the date and time, then message (which starts with a blank).
  void AddLogLine(const std::string& message);
  // A line of the day's log file in LogDir; dropped when the file cannot be opened.
  void AppendLogLine(const std::string& text);

  // The console's periodic tasks: every 10 minutes (connections, online count, Count.js,
  // the AD announcement) and at random intervals (resource discoveries).
  void Timer1Timer();
  void Timer2Timer();
  Timer& GatherTimer() { return Timer2; }
  // Count.js in WWWDir: the number of players online, for the web pages.
  bool WriteCountScript();
  bool IsBannedAddress(const std::string& peer_address) const;
  // On the allied net bars' list (more connections per address, membership in rooms).
  bool IsNetBarAddress(const std::string& peer_address) const;

  Database& Db();
  bool HasDatabase() const { return db_ != nullptr; }
  // Tests hand in their own database instead of the one of jade.ini.
  void UseDatabase(std::unique_ptr<Database> db) { db_ = std::move(db); }

  EventLoop& Loop() { return loop_; }
  // The threads for password hashing (PasswordThreads, with the limits PasswordQueue and
  // PasswordWorkPerAddress); tests may run its work inline.
  Worker& PasswordWorker();
  void RunPasswordWorkInline() { inline_worker_ = true; }
  // Sends a fragment to every room, in room order.
  void BroadcastToRooms(const std::string& fragment);
  // Room k (1-based) lets the visitor of that name go (BootMe.xsl); other k: nothing.
  void SelfKick(int room_number, const std::string& name);
  // Room k (1-based), or nullptr.
  TfrmChat* Room(int room_number);
  int RoomCount() const { return static_cast<int>(rooms_.size()); }
  // Creates and starts room k (FormCreate does it for every room); open: listen on its port.
  void CreateRoom(int room_number, bool open = true);
  Clock& GetClock() { return clock_; }
  Random& GetRandom() { return random_; }
  HttpService& GameService() { return *ServerSocket1; }
  // The open connections of every port together, against MaxConnections.
  ConnectionRegistry& Connections() { return connections_; }
  int GamePort() const { return game_port_; }
  // Row i of the status list (0 the game service, then the rooms, then administration).
  void SetStatusRow(size_t row, const StatusRow& value);
  const ConsoleView& View() const { return view_; }

  // Console-wide values.
  Settings settings;
  Definitions definitions;
  std::vector<std::string> RoomNameList;
  std::vector<std::string> NetBarAddressList;
  std::vector<std::string> RecentRegistrations;
  std::vector<std::string> RecentThieves;
  std::array<BannedAddress, 30> BannedAddressTable;
  SessionGuard session_guard;
  int32_t LoginCounter = 0;
  int32_t HighestCharacterId = 0;
  int32_t OnlineTotal = 0;
  std::array<int32_t, 5> GatherPools{};  // 神豆, 玄冰, 矿石, 药材, 木材
  std::string StartTime;
  double LastSweepTime = 0;
  // The open quiz, shared by every room.
  std::string QuizQuestion, QuizAnswers, QuizSetter;  // day number of the last daily sweep; 0 = none since start

 private:
  void ServerSocket1Listen();
  void ServerSocket1ClientRead(Connection& connection, const HttpRequest& request);
  void mDataBase1Connect();
  void ConnectDatabase();
  void UpdateView();

  EventLoop& loop_;
  Clock& clock_;
  Random& random_;
  ConsoleScreen& screen_;
  ConsoleView view_;
  int game_port_ = kDefaultGamePort;
  ConnectionRegistry connections_;  // before the services: it outlives them
  std::unique_ptr<HttpService> ServerSocket1;
  std::unique_ptr<Database> db_;
  std::vector<std::unique_ptr<TfrmChat>> rooms_;
  Timer Timer1;
  Timer Timer2;
  std::unique_ptr<Worker> worker_;
  bool inline_worker_ = false;
};

}  // namespace jade
