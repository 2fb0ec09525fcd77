#include "chat/room.h"

#include <algorithm>
#include <unordered_set>

#include "chat/commands.h"
#include "chat/room_requests.h"
#include "db/characters.h"
#include "game/game.h"
#include "game/guard.h"
#include "game/page_frame.h"
#include "platform/files.h"

namespace jade {

Room::Room(Game& game, int room_number, const RoomCatalog& catalog)
    : held_posts(game.Loop(), game.GetClock(), [this](HeldPosts::Post& post) { RunHeldPost(*this, game_, post); }),
      game_(game),
      room_number_(room_number),
      room_port_(game.GamePort() + room_number),
      slots_(static_cast<size_t>(game.settings.RoomSlots)),
      slot_states_(static_cast<size_t>(game.settings.RoomSlots)),
      catalog_(catalog),
      disconnect_timer_(game.Loop(), 0, [this] { DisconnectSweep(); }),
      connection_sweep_timer_(game.Loop(), 0, [this] { ConnectionSweep(); }),
      heartbeat_timer_(game.Loop(), 0, [this] { BeatIdleStreams(); }),
      page_gone_timer_(game.Loop(), 1000, [this] {
        if (!LetGoPagesGone()) {
          bool waiting = false;
          for (int i = 0; i < in_use_bound_; ++i) waiting = waiting || slots_[static_cast<size_t>(i)].LeaveAt != 0;
          if (!waiting) page_gone_timer_.Stop();
        }
      }) {
  // Another run of the room has another epoch: a line number from before a restart is void.
  epoch_ = std::to_string(game.GetClock().NowMicros()) + "." + std::to_string(room_number);
  owned_parts_ = catalog.make_parts(*this, game);
  parts_.push_back(&traps);
  for (const auto& part : owned_parts_) parts_.push_back(part.get());
  http_ = std::make_unique<HttpService>(
      game.Loop(), game.GetClock(), game.settings, game.Connections(),
      ServiceHandlers(
          game, [this](Connection& c, const HttpRequest& r) { HandleRoomRequest(*this, game_, c, r); },
          [this](Connection& c) { OnStreamClosed(c); }));
}

Room::~Room() = default;

// The cast is unchecked and relies on every GameRoom that the game holds being a Room.
Room* FindRoom(Game& game, int room_number) { return static_cast<Room*>(game.RoomAt(room_number)); }

void Room::LoadRoomSettings(bool open) {
  std::string port = std::to_string(room_port_);
  // A server on moved ports (--base-port) still reads the room files of the usual ports.
  std::string file = port + ".ini";
  if (!FileExists(file)) file = std::to_string(kDefaultGamePort + room_number_) + ".ini";
  jade::LoadRoomSettings(file, game_.settings, config_,
                         [&] { game_.AddLogLine(" 未找到文件 " + port + ".INI，将使用默认值。"); });
  auto& names = game_.room_names;
  if (names.size() < static_cast<size_t>(room_number_)) names.resize(static_cast<size_t>(room_number_));
  names[static_cast<size_t>(room_number_ - 1)] = config_.RoomName;

  // The rooms' ticks are spread apart so that they do not all fall in one turn.
  disconnect_timer_.SetInterval(static_cast<int64_t>(config_.ReFresh) * 1000 + room_number_ * 2000);
  connection_sweep_timer_.SetInterval(static_cast<int64_t>(room_number_) * 3000 + 1000000);
  disconnect_timer_.Start();
  connection_sweep_timer_.Start();
  ring_.SetLimits(static_cast<size_t>(std::max(game_.settings.ResumeLines, 0)),
                  static_cast<int64_t>(std::max(game_.settings.ResumeSeconds, 0)) * 1'000'000);
  if (game_.settings.Heartbeat > 0) {
    heartbeat_timer_.SetInterval(static_cast<int64_t>(game_.settings.Heartbeat) * 1000);
    heartbeat_timer_.Start();
  } else {
    heartbeat_timer_.Stop();
  }
  for (RoomPart* part : parts_) part->OnSettingsLoaded(*this);

  if (open) {
    http_->Listen(static_cast<uint16_t>(room_port_), game_.settings.ListenAddress);
    AnnounceListening();
  }
}

void Room::NotifyEnter(int slot, int character_id) {
  for (RoomPart* part : parts_) part->OnEnter(*this, slot, character_id);
}

void Room::AnnounceListening() {
  // The row is copied, changed and put back, so that its other columns keep what they show.
  StatusRow row = game_.View().rows.at(static_cast<size_t>(room_number_));
  row.caption = std::to_string(room_port_);
  row.state = "启动";
  game_.SetStatusRow(static_cast<size_t>(room_number_), row);
  game_.AddLogLine(std::string(" 聊天室") + kChineseNumerals[static_cast<size_t>(room_number_)] + "(" +
                      config_.RoomName + ")端口" + std::to_string(room_port_) + "侦听。");
}

void Room::OnStreamClosed(Connection& connection) {
  for (int i = 0; i < in_use_bound_; ++i) {
    Visitor& u = slots_[static_cast<size_t>(i)];
    if (u.Socket.get() == &connection) {
      // From here the grace of DisconnectSweep counts, and for a frozen visitor only from the end
      // of the freeze. With a stream closed at 1000, FrozenUntil 1300 and ResumeGrace 60, the slot
      // can be released from 1361 on.
      u.LastActive = std::max(Now(), u.FrozenUntil);
      u.Socket.reset();
    }
  }
}

int64_t Room::Now() const { return game_.GetClock().NowSeconds(); }

// ---------------------------------------------------------------------------------------
// Sends

void Room::Say(const Outcome& o, int from) {
  if (o.text.empty()) return;
  if (o.to == Audience::kAllRooms) return game_.BroadcastToRooms(o);
  std::string fragment = Fragment(game_.GetClock(), o);
  switch (o.to) {
    case Audience::kSpeaker: return SendToSlot(fragment, from);
    case Audience::kPair: return SendToPair(fragment, from, o.other);
    default: return SendToRoom(fragment);
  }
}

void Room::SendToRoom(const std::string& fragment) {
  if (fragment.empty()) return;
  SharedBytes line = ring_.Add(game_.GetClock().NowMicros(), {}, fragment);  // formatted once, shared by all
  for (int i = 0; i < in_use_bound_; ++i) {
    const auto& socket = slots_[static_cast<size_t>(i)].Socket;
    if (socket) {
      socket->Send(line);
      ++lines_pushed_;
    }
  }
}

void Room::SendToSlots(const std::string& fragment, std::initializer_list<int> slots) {
  if (fragment.empty()) return;
  std::vector<std::string> to;
  for (int slot : slots) {
    if (slot >= 0 && slot < SlotCount() && !slots_[static_cast<size_t>(slot)].Token.empty()) {
      // The ring gets tokens rather than slot numbers, so whoever takes the slot next cannot fetch
      // private lines meant for the visitor before him.
      to.push_back(slots_[static_cast<size_t>(slot)].Token);
    }
  }
  // This must stay ahead of the ring, where an empty list of addressees would make a private line
  // public.
  if (to.empty()) return;  // free slots, and the robber, who has no stream
  SharedBytes line = ring_.Add(game_.GetClock().NowMicros(), std::move(to), fragment);
  for (int slot : slots) {
    if (slot < 0 || slot >= SlotCount()) continue;
    const auto& socket = slots_[static_cast<size_t>(slot)].Socket;
    if (!socket) continue;
    socket->Send(line);
    ++lines_pushed_;
  }
}

void Room::SendToSlot(const std::string& fragment, int slot) { SendToSlots(fragment, {slot}); }

void Room::SendToPair(const std::string& fragment, int a, int b) {
  // The watching slot gets a copy of the pair's line unless it is one of the two. With a, b and
  // WatchSlot all 3 the list becomes 3, -1, -1, so the line is sent once.
  int watcher = WatchSlot >= 0 && WatchSlot != a && WatchSlot != b ? WatchSlot : -1;
  SendToSlots(fragment, {a, b != a ? b : -1, watcher});
}

void Room::BeatIdleStreams() {
  // Goes straight to the sockets and not through the ring: it has no number and takes no place
  // among the lines kept.
  static const SharedBytes kKeepAlive = std::make_shared<const std::string>("<script></script>\r\n");
  for (int i = 0; i < in_use_bound_; ++i) {
    Visitor& u = slots_[static_cast<size_t>(i)];
    if (!u.Socket) continue;
    // A total unchanged since the last beat means that the stream carried nothing in between; a
    // busy stream needs no keep-alive.
    if (u.Socket->BytesSentTotal() == u.SentAtBeat) u.Socket->Send(kKeepAlive);
    u.SentAtBeat = u.Socket->BytesSentTotal();
  }
}

// ---------------------------------------------------------------------------------------
// Slots

Rank Room::RankOf(const Visitor& v) const { return jade::RankOf(v.Sect, config_, game_.settings); }

std::optional<int> Room::FindSlotByName(const std::string& name) const {
  for (int i = 0; i < in_use_bound_; ++i) {
    if (slots_[static_cast<size_t>(i)].Name == name) return i;
  }
  return std::nullopt;
}

std::optional<int> Room::FreeSlot(int last) const {
  for (int i = 1; i <= last && i < SlotCount(); ++i) {
    if (slots_[static_cast<size_t>(i)].Free()) return i;
  }
  return std::nullopt;
}

// The tenth is rounded up: of 25 slots 3 are held back, so guests may take slots up to 21, and 22
// to 24 stay out of their reach.
int Room::LastGuestSlot() const {
  int tenth = (SlotCount() + 9) / 10;
  return std::min(SlotCount() - 2, SlotCount() - 1 - tenth);
}

bool Room::AddressAtEntryCap(const std::string& address) const {
  const Settings& s = game_.settings;
  int cap = game_.access.IsNetBar(address) ? s.NetBarEntriesPerAddress : s.MaxEntriesPerAddress;
  // Visitors whose stream is broken still count until their slot is released. With a cap of 3,
  // three entries already give true and a fourth is turned away.
  int entries = 0;
  for (int i = 0; i < in_use_bound_; ++i) {
    const Visitor& u = slots_[static_cast<size_t>(i)];
    entries += !u.Free() && u.Address == address;
  }
  return entries >= cap;
}

void Room::AdmitToSlot(int slot) {
  ++visitor_count_;
  if (slot >= in_use_bound_) in_use_bound_ = slot + 1;
  Visitor& u = slots_[static_cast<size_t>(slot)];
  u.StreamDeadline = Now() + std::max(game_.settings.EntryGrace, 1);
  if (!u.IsRobber) WritePresence(slot, &u);
}

void Room::WritePresence(int slot, const Visitor* u) {
  // Only a site split over processes has readers elsewhere; a lost row is a line in an
  // operators' list, never a reason to refuse an entry.
  if (!game_.SharesDatabase()) return;
  try {
    Database& db = game_.Db();
    db.Execute("delete from jade_presence where Room=? and Slot=?", {room_number_, slot});
    if (!u) return;
    db.Execute("insert into jade_presence(Room,Slot,ID,Name,Address,Level,Sect,Holder) values(?,?,?,?,?,?,?,?)",
               {room_number_, slot, u->ID, u->Name, u->Address, u->Level, u->Sect, game_.served.holder});
  } catch (const std::exception& e) {
    game_.LogFailure("room presence", std::to_string(u ? u->ID : 0), e.what());
  }
}

void Room::ReleaseSlot(int slot) {
  if (slot < 0 || slot >= SlotCount() || slots_[static_cast<size_t>(slot)].Free()) return;
  Visitor& u = slots_[static_cast<size_t>(slot)];
  for (RoomPart* part : parts_) part->OnLeave(*this, slot);  // e.g. a duellist leaves the arena
  if (slot >= in_use_bound_ - 1) --in_use_bound_;
  if (slot == WatchSlot) WatchSlot = -1;
  --visitor_count_;
  if (!u.IsRobber) WritePresence(slot, nullptr);
  u = Visitor{};
  slot_states_.Release(slot);
}

// The arguments go by position. Texts are escaped and quoted, and so is the age in days, while the
// member flag is passed as a bare true or false.
std::string AddUserCall(const Visitor& u, const AddUserForm& form) {
  auto quoted = [q = std::string(1, form.quote)](const std::string& text) { return q + ScriptText(text) + q; };
  return "parent.AddUser(" + quoted(u.Name) + "," + quoted(u.Sex) + ", " + quoted(u.Sect) + ", " +
         quoted(u.Identity) + ", " + quoted(u.Spouse) + ", " + quoted(u.Master) + ", " +
         quoted(std::to_string(u.AgeDays)) + (form.space_before_face ? ", " : ",") + quoted(u.Face) + "," +
         quoted(form.mark) + "," + (u.IsMember ? "true" : "false") + "," + quoted(form.from_room) + ");";
}

std::string DelUserInText(const std::string& name) {
  // The name sits in a string inside the line's own string: escaped for both.
  return "<script>parent.DelUser(\\'" + ScriptText(ScriptText(name)) + "\\')<\\/script>";
}

std::string Room::ArrivalFragment(const Visitor& u, const std::string& from_room) const {
  std::string now = LongTimeText(game_.GetClock().NowLocal());
  return "<script>" + AddUserCall(u, {'\'', false, now, from_room}) + "</script>";
}

// ---------------------------------------------------------------------------------------
// Sweeps

void Room::DisconnectSweep() {
  int64_t now = Now();
  for (int slot = 0; slot < in_use_bound_; ++slot) {
    Visitor& u = slots_[static_cast<size_t>(slot)];
    // An open stream protects a visitor however long he is silent; without one, exactly
    // ResumeGrace seconds are still allowed.
    if (u.Free() || u.Socket || now - u.LastActive <= game_.settings.ResumeGrace) continue;
    // The unpaid idle silver falls to the floor.
    // Never below nothing: a negative rate must not leave the floor owing.
    GroundSilver = std::max<int64_t>(
        static_cast<int64_t>(static_cast<float>(now - u.EnterTime) * static_cast<float>(config_.PaoYin)) +
            GroundSilver + u.ChatBonus,
        0);
    // Must follow the sum above, since it wipes EnterTime and ChatBonus. For 120 unpaid seconds at
    // PaoYin 2, a ChatBonus of 10 and 100 already on the floor, the floor now holds 350.
    ReleaseDisconnected(slot);
  }
  ReleaseUnopenedEntries();
}

bool Room::ReleaseUnopenedEntries() {
  int64_t now = Now();
  bool any = false;
  for (int slot = 0; slot < in_use_bound_; ++slot) {
    const Visitor& u = slots_[static_cast<size_t>(slot)];
    // A deadline of 0 marks an entry whose stream did come, and a later break of it is left to
    // DisconnectSweep.
    if (u.Free() || u.Socket || u.StreamDeadline == 0 || now <= u.StreamDeadline) continue;
    ReleaseDisconnected(slot);  // nobody idled here: nothing falls to the floor
    any = true;
  }
  return any;
}

void Room::ReleaseDisconnected(int slot) {
  const Visitor& u = slots_[static_cast<size_t>(slot)];
  if (!u.Hidden) {
    Say(Script("<script>parent.UserDisconnect('" + ScriptText(u.Name) + "', '" +
                   LongTimeText(game_.GetClock().NowLocal()) + "');</script>",
               Audience::kRoom));
  }
  RunGuarded(  // the slot is released all the same
      game_, [&] { return GuardSite{"断线清理", u.ID}; }, [] {},
      // Only while this room is still his: he may have entered another meanwhile.
      [&] { Characters(game_.Db()).Change(u.ID).Set(column::kRoomPort, 0).Where("N11=?", {room_port_}).Run(); });
  ReleaseSlot(slot);
}

void Room::ConnectionSweep() {
  auto& tcp = http_->Tcp();
  size_t n = tcp.ConnectionCount();
  StatusRow row = game_.View().rows.at(static_cast<size_t>(room_number_));
  row.sockets = std::to_string(n);
  game_.SetStatusRow(static_cast<size_t>(room_number_), row);
  // Built from all the slots, so that each connection below takes one lookup instead of a walk
  // through the room.
  std::unordered_set<const Connection*> streams;
  for (const auto& slot : slots_) {
    if (slot.Socket) streams.insert(slot.Socket.get());
  }
  std::vector<ConnectionPtr> to_close;
  size_t inspected = 0;
  for (const auto& connection : tcp.Connections()) {
    // One sweep looks at half of the connections, rounded down: 4 of 9, and none when there is
    // just one.
    if (inspected++ >= n / 2) break;
    if (!connection->IsOpen() || !streams.count(connection.get())) to_close.push_back(connection);
  }
  // Closed only after the walk, so that closing cannot disturb the list while it is being read.
  for (auto& c : to_close) c->Close();
}

void Room::SelfKick(const std::string& name) {
  std::optional<int> slot = FindSlotByName(name);
  if (!slot) return;
  const std::string& shown = slots_[static_cast<size_t>(*slot)].Name;
  Say({.text = "%2把自己踢出了聊天室。" + DelUserInText(shown),
       .to = Audience::kRoom,
       .colour = "Red",
       .kind = "踢出",
       .target = shown});
  ReleaseSlot(*slot);
}

}  // namespace jade
