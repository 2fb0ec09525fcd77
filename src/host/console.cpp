/*
 * Runs the chat game server from one object: start-up reads the settings, opens the game port,
 * connects the database, loads the definition texts and creates the rooms, and two timers then do
 * the periodic work. The timers start at the end of FormCreate, because their ticks use the game
 * service and status row 0 that it sets up. The status list and labels live in one shared view,
 * which is changed in place and then passed whole to the screen. The ten-minute tick refreshes the
 * online total; Count.js and the gathering amounts read that stored number.
 */
#include "host/console.h"

#include <algorithm>
#include <climits>
#include <system_error>
#include <thread>

#include "chat/room.h"
#include "http/page_dispatch.h"
#include "http/page_frame.h"
#include "platform/files.h"

namespace jade {

// FormCreate indexes this by room number without a bounds check, so raising kMaxRooms above 20
// means adding numerals here too.
const std::array<const char*, 21> kChineseNumerals = {
    "零", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十",
    "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十"};

TfrmMain::TfrmMain(EventLoop& loop, Clock& clock, Random& random, ConsoleScreen& screen)
    : loop_(loop),
      clock_(clock),
      random_(random),
      screen_(screen),
      connections_(settings),
      Timer1(loop, 600000, [this] { Timer1Timer(); }),
      Timer2(loop, 180000, [this] { Timer2Timer(); }) {
  // The int and bool fields of Settings have no initial values of their own; this gives them
  // defined ones before FormCreate loads jade.ini.
  settings = DefaultSettings();
  view_.title = kApplicationTitle;
  view_.online_text = "在线 0 人";
}

// Defined here because the header only declares TfrmChat, and destroying rooms_ needs the full
// class. Members go in reverse order of declaration, so the worker, the timers and the rooms are
// gone before db_ and ServerSocket1.
TfrmMain::~TfrmMain() = default;

void TfrmMain::FormCreate(const StartOptions& options) {
  game_port_ = options.base_port;
  view_.version_text = std::string("碧霄服务器端 ") + kProgramVersion + " 版\r\nbuild " + kProgramBuild;
  StartTime = DateTimeText(clock_.NowLocal());
  view_.start_text = "启动时间：" + StartTime;
  screen_.ShowLogLine(StartTime + " 系统开始运行。");
  // Row 0 must exist before LoadSettings(true), which leads to ServerSocket1Listen writing rows[0]
  // unchecked.
  SetStatusRow(0, {std::to_string(game_port_), "主服务模块", "未启动", "0"});

  LoadSettings(true);
  LoadDefinitionFiles();

  RoomNameList.clear();
  for (int k = 1; k <= settings.Rooms; ++k) {
    std::string numeral = kChineseNumerals[k];
    RoomNameList.push_back("聊天室" + numeral);
    // With base port 5050, room 3 gets row 3, port 5053 and the name 聊天室三.
    SetStatusRow(k, {std::to_string(game_port_ + k), "聊天室" + numeral + "服务模块", "未启动", "0"});
    CreateRoom(k);
  }
  SetStatusRow(settings.Rooms + 1, {std::to_string(settings.AdminPort), "管理区服务模块", "未启动", "0"});
  LoginCounter = 0;
  WriteCountScript();  // pages include it from the start, not only after the first tick
  Timer1.Start();
  Timer2.Start();
  AddLogLine(" 系统初始化成功。");
}

// A failure here, including the DbError from Db() when nothing is connected, is logged and the
// server goes on. Both steps share one try, so a failed first query also skips clearing N11.
void TfrmMain::FormShow() {
  try {
    auto max_id = Db().Query("select Max(ID) from Y");
    HighestCharacterId = max_id.Eof() ? 0 : max_id.Int(size_t{0});
    // Nobody is in a room after a restart, however the last run ended.
    if (!Db().Query("select ID from Y where N11<>0 LIMIT 1").Eof()) Db().Execute("update Y set N11=0");
  } catch (const std::exception&) {
    AddLogLine(" 出现错误，可能是数据库被其他程序独占。");
  }
}

// With start false it stops after the settings and the Timer2 interval: port and database stay as
// they were opened, so a changed DSN waits for the next start.
void TfrmMain::LoadSettings(bool start) {
  // The jade:: prefix is needed because the member function of the same name hides the free one.
  settings = jade::LoadSettings("jade.ini", [this] { AddLogLine(" 未找到文件 JADE.INI，将使用默认值。"); });
  Timer2.SetInterval(settings.GatherTimerIntervalMs());
  if (!start) return;
  ServerSocket1 = std::make_unique<HttpService>(
      loop_, clock_, settings, connections_,
      HttpService::Handlers{
          .is_banned = [this](const std::string& peer) { return IsBannedAddress(peer); },
          .on_request = [this](Connection& c, const HttpRequest& r) { ServerSocket1ClientRead(c, r); },
          .on_close = nullptr,
          .is_net_bar = [this](const std::string& peer) { return IsNetBarAddress(peer); },
          .log = [this](const std::string& line) { AddLogLine(line); }});
  try {
    ServerSocket1->Listen(static_cast<uint16_t>(game_port_));
  } catch (const std::system_error& e) {
    throw StartupError("cannot listen on the game port " + std::to_string(game_port_) + ": " + e.code().message());
  }
  ServerSocket1Listen();
  ConnectDatabase();
}

void TfrmMain::ConnectDatabase() {
  DbConnectInfo info{settings.DSN, settings.UID, settings.PWD, settings.SqliteSynchronous};
  try {
    db_ = Database::Connect(info, clock_);
  } catch (const DbError& e) {
    throw StartupError(e.what());
  }
  mDataBase1Connect();
}

void TfrmMain::LoadDefinitionFiles() {
  try {
    jade::LoadDefinitionFiles(settings.INCDir, definitions, [this](const std::string& m) { AddLogLine(m); });
  } catch (const DefinitionFileError& e) {
    throw StartupError(e.what());
  }
}

// The port is already open when this runs; it only shows and logs the fact.
void TfrmMain::ServerSocket1Listen() {
  view_.rows[0].caption = std::to_string(game_port_);
  view_.rows[0].state = "启动";
  UpdateView();
  AddLogLine(" 主服务端口" + std::to_string(game_port_) + "侦听。");
}

void TfrmMain::mDataBase1Connect() { AddLogLine(" 数据库连接成功。"); }

void TfrmMain::ServerSocket1ClientRead(Connection& connection, const HttpRequest& request) {
  HandleGameRequest(*this, connection, request);
}

bool TfrmMain::IsNetBarAddress(const std::string& peer_address) const {
  return std::find(NetBarAddressList.begin(), NetBarAddressList.end(), peer_address) != NetBarAddressList.end();
}

bool TfrmMain::IsBannedAddress(const std::string& peer_address) const {
  for (const auto& entry : BannedAddressTable) {
    // Skipping free entries keeps an empty peer address from matching one of them.
    if (!entry.address.empty() && entry.address == peer_address) return true;
  }
  return false;
}

void TfrmMain::AddLogLine(const std::string& message) {
  screen_.ShowLogLine(DateTimeText(clock_.NowLocal()) + message);
}

// LogDir and the date are joined as they stand, with no separator put between them.
void TfrmMain::AppendLogLine(const std::string& text) {
  // The date in the name is taken at each write, so the file changes at midnight.
  AppendToFile(settings.LogDir + ShortDateText(clock_.NowLocal()) + ".log", text + "\r\n");
}

void TfrmMain::Timer1Timer() {
  auto& connections = ServerSocket1->Tcp().Connections();
  // Taken before closing, so with 21 connections the 10 oldest are closed and the row still shows
  // 21. The pointers are copied first, so the walk does not depend on the live list while
  // connections close.
  size_t n = connections.size();
  if (n > 20) {
    // Half of them, the oldest first; their browsers reconnect with their next request.
    std::vector<ConnectionPtr> oldest(connections.begin(), std::next(connections.begin(), static_cast<long>(n / 2)));
    for (auto& c : oldest) c->Close();
  }
  view_.rows.at(0).sockets = std::to_string(n);
  // One entry leaves the front per tick while Register is on: a list of three is empty after half
  // an hour if nothing is added.
  if (settings.Register && !RecentRegistrations.empty()) RecentRegistrations.erase(RecentRegistrations.begin());
  OnlineTotal = 0;
  for (auto& room : rooms_) OnlineTotal += room->VisitorCount();
  view_.online_text = "在线 " + std::to_string(OnlineTotal) + " 人";
  UpdateView();
  if (!WriteCountScript()) return;  // the announcement waits for the next tick
  if (!settings.AD.empty()) BroadcastToRooms(FormatSay(clock_, "Green", "广告", "", "", "", ScriptText(settings.AD)));
}

// Writes the stored OnlineTotal and does not count, so Timer1Timer sums the rooms first.
bool TfrmMain::WriteCountScript() {
  if (WriteSmallFile(settings.WWWDir + "Count.js", "document.write('" + std::to_string(OnlineTotal) + "');\r\n")) {
    return true;
  }
  AddLogLine(" 无法写入文件 " + settings.WWWDir + "Count.js。");
  return false;
}

void TfrmMain::Timer2Timer() {
  static const char* const kDiscoveries[] = {"南山森林里出现了神豆", "北面的冰山里发现了大量的玄冰",
                                             "西北面的山里发现了许多的矿石", "西面的深山里有许多药材可以采集",
                                             "南面的森林里有许多可以砍伐的木材"};
  // k picks both the text and the pool, so kDiscoveries and GatherPools must keep the same order.
  int k = random_.Below(5);
  int64_t amount = static_cast<int64_t>(OnlineTotal) * 5;
  // With 7 players online the amount is 35; for herbs (index 3) the integer half adds 17, which
  // makes 52.
  if (k == 3) amount += amount / 2;
  int64_t pool = GatherPools[static_cast<size_t>(k)] + amount;
  // The sum is made in 64 bits and capped because a pool is a 32-bit count; the announcement still
  // names the full amount.
  GatherPools[static_cast<size_t>(k)] = static_cast<int32_t>(std::min<int64_t>(pool, INT32_MAX));
  BroadcastToRooms(FormatSay(clock_, "blue", "系统", "", "", "",
                             std::string(kDiscoveries[k]) + "(" + std::to_string(amount) + "个)"));
  // With Gather_Timer 100 and BaseInterval 60 the next wait is 60 to 159 seconds. The test keeps a
  // zero or negative setting from reaching Below.
  int random_part = settings.Gather_Timer > 0 ? random_.Below(settings.Gather_Timer) : 0;
  Timer2.SetInterval((static_cast<int64_t>(random_part) + settings.BaseInterval) * 1000);
}

// The worker is made on the first call, and inline_worker_ is read only then, so
// RunPasswordWorkInline has to come earlier. Limits are raised to at least 1 before the cast,
// since a negative setting would become a huge size_t.
Worker& TfrmMain::PasswordWorker() {
  if (!worker_) {
    int threads = WorkerThreadCount(settings.PasswordThreads, std::thread::hardware_concurrency());
    worker_ = std::make_unique<Worker>(loop_, threads, inline_worker_);
  }
  // The limits follow a reload of the settings; the thread count is fixed at first use.
  worker_->SetLimits({static_cast<size_t>(std::max(settings.PasswordQueue, 1)),
                      static_cast<size_t>(std::max(settings.PasswordWorkPerAddress, 1))});
  return *worker_;
}

void TfrmMain::BroadcastToRooms(const std::string& fragment) {
  for (auto& room : rooms_) room->SendToRoom(fragment);
}

TfrmChat* TfrmMain::Room(int room_number) {
  if (room_number < 1 || room_number > RoomCount()) return nullptr;
  return rooms_[static_cast<size_t>(room_number - 1)].get();
}

void TfrmMain::CreateRoom(int room_number, bool open) {
  auto room = std::make_unique<TfrmChat>(*this, room_number);
  if (view_.rows.size() <= static_cast<size_t>(room_number)) SetStatusRow(static_cast<size_t>(room_number), {});
  try {
    room->LoadRoomSettings(open);
  } catch (const std::system_error& e) {
    throw StartupError("cannot listen on the port " + std::to_string(room->RoomPort()) + " of room " +
                       std::to_string(room_number) + ": " + e.code().message());
  }
  // Room() finds a room by its position, so rooms must be created as 1, 2, 3 without a gap. One
  // whose port fails to open is not added.
  rooms_.push_back(std::move(room));
}

void TfrmMain::SelfKick(int room_number, const std::string& name) {
  if (TfrmChat* room = Room(room_number)) room->SelfKick(name);
}

Database& TfrmMain::Db() {
  if (!db_) throw DbError("the database is not connected");
  return *db_;
}

void TfrmMain::SetStatusRow(size_t row, const StatusRow& value) {
  // Growing fills a gap with blank rows: setting row 5 of a three-row list leaves rows 3 and 4
  // blank.
  if (view_.rows.size() <= row) view_.rows.resize(row + 1);
  view_.rows[row] = value;
  UpdateView();
}

void TfrmMain::UpdateView() { screen_.ShowView(view_); }

}  // namespace jade
