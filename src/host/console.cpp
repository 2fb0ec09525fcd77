#include "host/console.h"

#include <system_error>

#include "chat/room.h"
#include "http/page_dispatch.h"

namespace jade {

const std::array<const char*, 21> kChineseNumerals = {
    "零", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十",
    "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十"};

TfrmMain::TfrmMain(EventLoop& loop, Clock& clock, Random& random, ConsoleScreen& screen)
    : loop_(loop), clock_(clock), random_(random), screen_(screen) {
  settings = DefaultSettings();
  view_.title = kApplicationTitle;
  view_.online_text = "在线 0 人";
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::FormCreate(const StartOptions& options) {
  game_port_ = options.base_port;
  view_.version_text = std::string("碧霄服务器端 ") + kProgramVersion + " 版\r\nbuild " + kProgramBuild;
  StartTime = DateTimeText(clock_.NowLocal());
  view_.start_text = "启动时间：" + StartTime;
  screen_.ShowLogLine(StartTime + " 系统开始运行。");
  SetStatusRow(0, {std::to_string(game_port_), "主服务模块", "未启动", "0"});

  LoadSettings(true);
  LoadDefinitionFiles();

  RoomNameList.clear();
  for (int k = 1; k <= settings.Rooms; ++k) {
    std::string numeral = kChineseNumerals[k];
    RoomNameList.push_back("聊天室" + numeral);
    SetStatusRow(k, {std::to_string(game_port_ + k), "聊天室" + numeral + "服务模块", "未启动", "0"});
    CreateRoom(k);
  }
  SetStatusRow(settings.Rooms + 1, {std::to_string(settings.AdminPort), "管理区服务模块", "未启动", "0"});
  LoginCounter = 0;
  AddLogLine(" 系统初始化成功。");
}

void TfrmMain::FormShow() {
  try {
    Db().Query("select Max(ID) from Y");
  } catch (const std::exception&) {
    // A probe only: the guarded block below reports a real failure.
  }
  try {
    auto max_id = Db().Query("select Max(ID) from Y");
    HighestCharacterId = max_id.Eof() ? 0 : max_id.Int(size_t{0});
    // Nobody is in a room after a restart, however the last run ended.
    if (!Db().Query("select ID from Y where N11<>0 LIMIT 1").Eof()) Db().Execute("update Y set N11=0");
  } catch (const std::exception&) {
    AddLogLine(" 出现错误，可能是数据库被其他程序独占。");
  }
}

void TfrmMain::LoadSettings(bool start) {
  settings = jade::LoadSettings("jade.ini", [this] { AddLogLine(" 未找到文件 JADE.INI，将使用默认值。"); });
  if (!start) return;
  ServerSocket1 = std::make_unique<HttpService>(
      loop_, clock_, settings,
      HttpService::Handlers{[this](const std::string& peer) { return IsBannedAddress(peer); },
                            [this](Connection& c, const HttpRequest& r) { ServerSocket1ClientRead(c, r); },
                            nullptr});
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

bool TfrmMain::IsBannedAddress(const std::string& peer_address) const {
  for (const auto& entry : BannedAddressTable) {
    if (!entry.address.empty() && entry.address == peer_address) return true;
  }
  return false;
}

void TfrmMain::AddLogLine(const std::string& message) {
  screen_.ShowLogLine(DateTimeText(clock_.NowLocal()) + message);
}

Worker& TfrmMain::PasswordWorker() {
  if (!worker_) worker_ = std::make_unique<Worker>(loop_, inline_worker_);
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
  if (view_.rows.size() <= row) view_.rows.resize(row + 1);
  view_.rows[row] = value;
  UpdateView();
}

void TfrmMain::UpdateView() { screen_.ShowView(view_); }

}  // namespace jade
