#include "chat/room.h"

#include <unordered_set>

#include "chat/room_requests.h"
#include "host/console.h"
#include "http/page_frame.h"
#include "platform/files.h"

namespace jade {

TfrmChat::TfrmChat(TfrmMain& console, int room_number)
    : console_(console),
      room_number_(room_number),
      room_port_(console.GamePort() + room_number),
      slots_(static_cast<size_t>(console.settings.RoomSlots)),
      // Ticks whose actions arrive with the room timers, fishing and duels are not started yet.
      Timer1(console.Loop(), 0, [] {}),
      Timer2(console.Loop(), 0, [this] { DisconnectSweep(); }),
      Timer3(console.Loop(), 0, [this] { ConnectionSweep(); }),
      Timer4(console.Loop(), 0, [] {}),
      Timer5(console.Loop(), 15000, [] {}) {
  ServerSocket1 = std::make_unique<HttpService>(
      console.Loop(), console.GetClock(), console.settings, console.Connections(),
      HttpService::Handlers{
          .is_banned = [&console](const std::string& peer) { return console.IsBannedAddress(peer); },
          .on_request = [this](Connection& c, const HttpRequest& r) { ServerSocket1ClientRead(c, r); },
          .on_close = [this](Connection& c) { ServerSocket1ClientDisconnect(c); },
          .is_net_bar = [&console](const std::string& peer) { return console.IsNetBarAddress(peer); },
          .log = [&console](const std::string& line) { console.AddLogLine(line); }});
}

TfrmChat::~TfrmChat() = default;

void TfrmChat::LoadRoomSettings(bool open) {
  std::string port = std::to_string(room_port_);
  // A server on moved ports (--base-port) still reads the room files of the usual ports.
  std::string file = port + ".ini";
  if (!FileExists(file)) file = std::to_string(kDefaultGamePort + room_number_) + ".ini";
  jade::LoadRoomSettings(file, console_.settings, config_,
                         [&] { console_.AddLogLine(" 未找到文件 " + port + ".INI，将使用默认值。"); });
  auto& names = console_.RoomNameList;
  if (names.size() < static_cast<size_t>(room_number_)) names.resize(static_cast<size_t>(room_number_));
  names[static_cast<size_t>(room_number_ - 1)] = config_.RoomName;

  if (config_.BiWu) Timer5.SetInterval(static_cast<int64_t>(config_.BW_Interval) * 1000);
  Timer1.SetInterval((static_cast<int64_t>(config_.Interval) + room_number_) * 1000);
  Timer2.SetInterval(static_cast<int64_t>(config_.ReFresh) * 1000 + room_number_ * 2000);
  Timer3.SetInterval(static_cast<int64_t>(room_number_) * 3000 + 1000000);
  Timer4.SetInterval(Timer1.Interval() + 5000);
  Timer2.Start();
  Timer3.Start();
  if (config_.Fishing < 1) Timer4.Stop();

  if (open) {
    ServerSocket1->Listen(static_cast<uint16_t>(room_port_));
    ServerSocket1Listen();
  }
}

void TfrmChat::ServerSocket1Listen() {
  StatusRow row = console_.View().rows.at(static_cast<size_t>(room_number_));
  row.caption = std::to_string(room_port_);
  row.state = "启动";
  console_.SetStatusRow(static_cast<size_t>(room_number_), row);
  console_.AddLogLine(std::string(" 聊天室") + kChineseNumerals[static_cast<size_t>(room_number_)] + "(" +
                      config_.RoomName + ")端口" + std::to_string(room_port_) + "侦听。");
}

void TfrmChat::ServerSocket1ClientRead(Connection& connection, const HttpRequest& request) {
  HandleRoomRequest(*this, console_, connection, request);
}

void TfrmChat::ServerSocket1ClientDisconnect(Connection& connection) {
  for (int i = 0; i < in_use_bound_; ++i) {
    USERDATA& u = slots_[static_cast<size_t>(i)];
    if (u.Socket.get() == &connection) {
      u.LastActive = Now();
      u.Socket.reset();
    }
  }
}

int64_t TfrmChat::Now() const { return console_.GetClock().NowSeconds(); }

// ---------------------------------------------------------------------------------------
// Sends

void TfrmChat::SendToRoom(const std::string& fragment) {
  if (fragment.empty()) return;
  auto bytes = std::make_shared<const std::string>(fragment);  // formatted once, shared by all
  for (int i = 0; i < in_use_bound_; ++i) {
    const auto& socket = slots_[static_cast<size_t>(i)].Socket;
    if (socket) socket->Send(bytes);
  }
}

void TfrmChat::SendToSlot(const std::string& fragment, int slot) {
  if (fragment.empty() || slot < 0 || slot >= SlotCount()) return;
  const auto& socket = slots_[static_cast<size_t>(slot)].Socket;
  if (socket) socket->Send(fragment);
}

void TfrmChat::SendToPair(const std::string& fragment, int a, int b) {
  SendToSlot(fragment, a);
  if (b != a) SendToSlot(fragment, b);
  if (WatchSlot >= 0 && WatchSlot != a && WatchSlot != b) SendToSlot(fragment, WatchSlot);
}

// ---------------------------------------------------------------------------------------
// Slots

int TfrmChat::FindSlotByName(const std::string& name) const {
  for (int i = 0; i < in_use_bound_; ++i) {
    if (slots_[static_cast<size_t>(i)].Name == name) return i;
  }
  return in_use_bound_;
}

int TfrmChat::FreeSlot(int last) const {
  for (int i = 1; i <= last && i < SlotCount(); ++i) {
    if (slots_[static_cast<size_t>(i)].Free()) return i;
  }
  return -1;
}

int TfrmChat::LastGuestSlot() const {
  int tenth = (SlotCount() + 9) / 10;
  return std::min(SlotCount() - 2, SlotCount() - 1 - tenth);
}

void TfrmChat::AdmitToSlot(int slot) {
  ++visitor_count_;
  if (slot >= in_use_bound_) in_use_bound_ = slot + 1;
  slots_[static_cast<size_t>(slot)].StreamDeadline = Now() + std::max(console_.settings.EntryGrace, 1);
}

void TfrmChat::ReleaseSlot(int slot) {
  if (slot < 0 || slot >= SlotCount() || slots_[static_cast<size_t>(slot)].Free()) return;
  USERDATA& u = slots_[static_cast<size_t>(slot)];
  if (slot >= in_use_bound_ - 1) --in_use_bound_;
  if (slot == WatchSlot) WatchSlot = -1;
  // The arena seat of a duellist is emptied with the duels' own release (arena rules).
  --visitor_count_;
  u = USERDATA{};
}

std::string TfrmChat::ArrivalFragment(const USERDATA& u, const std::string& from_room) const {
  return "<script>parent.AddUser('" + ScriptText(u.Name) + "','" + ScriptText(u.Sex) + "', '" + ScriptText(u.Sect) +
         "', '" + ScriptText(u.Identity) + "', '" + ScriptText(u.Spouse) + "', '" + ScriptText(u.Master) + "', '" +
         std::to_string(u.AgeDays) + "','" + ScriptText(u.Face) + "','" +
         LongTimeText(console_.GetClock().NowLocal()) + "'," + (u.IsMember ? "true" : "false") + ",'" +
         ScriptText(from_room) + "');</script>";
}

// ---------------------------------------------------------------------------------------
// Sweeps

void TfrmChat::DisconnectSweep() {
  int64_t now = Now();
  for (int slot = 0; slot < in_use_bound_; ++slot) {
    USERDATA& u = slots_[static_cast<size_t>(slot)];
    if (u.Free() || u.Socket || now - u.LastActive <= 30) continue;
    // The unpaid idle silver falls to the floor.
    GroundSilver = static_cast<int64_t>(static_cast<float>(now - u.EnterTime) * static_cast<float>(config_.PaoYin)) +
                   GroundSilver + u.ChatBonus;
    ReleaseDisconnected(slot);
  }
  ReleaseUnopenedEntries();
}

bool TfrmChat::ReleaseUnopenedEntries() {
  int64_t now = Now();
  bool any = false;
  for (int slot = 0; slot < in_use_bound_; ++slot) {
    const USERDATA& u = slots_[static_cast<size_t>(slot)];
    if (u.Free() || u.Socket || u.StreamDeadline == 0 || now <= u.StreamDeadline) continue;
    ReleaseDisconnected(slot);  // nobody idled here: nothing falls to the floor
    any = true;
  }
  return any;
}

void TfrmChat::ReleaseDisconnected(int slot) {
  const USERDATA& u = slots_[static_cast<size_t>(slot)];
  if (!u.Hidden) {
    SendToRoom("<script>parent.UserDisconnect('" + ScriptText(u.Name) + "', '" +
               LongTimeText(console_.GetClock().NowLocal()) + "');</script>");
  }
  try {
    console_.Db().Execute("update Y set N11=0 where ID=?", {FormNumber(u.ID)});
  } catch (const std::exception&) {
    // The slot is released all the same.
  }
  ReleaseSlot(slot);
}

void TfrmChat::ConnectionSweep() {
  auto& tcp = ServerSocket1->Tcp();
  size_t n = tcp.ConnectionCount();
  StatusRow row = console_.View().rows.at(static_cast<size_t>(room_number_));
  row.sockets = std::to_string(n);
  console_.SetStatusRow(static_cast<size_t>(room_number_), row);
  std::unordered_set<const Connection*> streams;
  for (const auto& slot : slots_) {
    if (slot.Socket) streams.insert(slot.Socket.get());
  }
  std::vector<ConnectionPtr> to_close;
  size_t inspected = 0;
  for (const auto& connection : tcp.Connections()) {
    if (inspected++ >= n / 2) break;
    if (!connection->IsOpen() || !streams.count(connection.get())) to_close.push_back(connection);
  }
  for (auto& c : to_close) c->Close();
}

void TfrmChat::SelfKick(const std::string& name) {
  int slot = FindSlotByName(name);
  if (slot >= in_use_bound_) return;
  std::string shown = ScriptText(slots_[static_cast<size_t>(slot)].Name);
  SendToRoom(FormatSay(console_.GetClock(), "Red", "踢出", "", "", shown,
                       "%2把自己踢出了聊天室。<script>parent.DelUser(\\'" + ScriptText(shown) + "\\')<\\/script>"));
  ReleaseSlot(slot);
}

}  // namespace jade
