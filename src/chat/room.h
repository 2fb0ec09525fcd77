// A chat room (Room): a small HTTP service on its own port that keeps one response
// open per visitor (the push stream) and pushes every event of the room into it as a
// script element. It holds the visitor slots (Visitor), sends to the room, to one slot
// or to a pair, lets visitors in and out, and sweeps dropped streams.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "chat/flood_control.h"
#include "chat/floor.h"
#include "chat/push_ring.h"
#include "chat/rank.h"
#include "chat/room_part.h"
#include "chat/room_settings.h"
#include "chat/slot_state.h"
#include "chat/traps.h"
#include "game/game_room.h"
#include "game/outcome.h"
#include "game/page_dispatch.h"
#include "http/http_service.h"
#include "platform/timer.h"

namespace jade {

class Game;
struct RoomCatalog;

// One visitor slot.
inline constexpr int32_t kFreeSlot = -1;

struct Visitor {
  // Who he is.
  int32_t ID = kFreeSlot;  // kFreeSlot: no visitor; 0: a guest; above 0: his row of Y
  std::string Token;
  std::string Name;
  std::string Address;    // where the entry came from
  bool IsRobber = false;  // the NPC robber's slot: no stream, no requests
  // The columns of his row the room keeps at hand.
  std::string Sex;
  std::string Sect;
  std::string Identity;
  std::string Master;
  std::string Spouse;
  std::string MartialArt;
  std::string Face;
  std::string Profession;
  int32_t Level = 0;
  int32_t Experience = 0;
  int32_t AgeDays = 0;
  int32_t Repute = 0;
  int32_t Skill = 0;
  bool IsMember = false;
  // How the room shows him.
  std::string Status = "0";
  bool Hidden = false;
  bool Protected = false;  // chat protection: no attacks, points pressed or silver stolen
  // His stream and his time in the room.
  ConnectionPtr Socket;    // the push stream; null = not connected
  int64_t EnterTime = 0;   // seconds since 1970: start of the unpaid idle time
  int64_t LastActive = 0;  // last accepted post; the disconnect time once the stream is gone
  int64_t FrozenUntil = 0;  // a freeze (a pressed point, a spell) keeps LastActive at least here
  int64_t StreamDeadline = 0;  // an entry whose first stream has not come is let go after this; 0 = it came
  uint64_t SentAtBeat = 0;     // his stream's bytes at the last heartbeat
  uint32_t StreamNo = 0;       // streams he has opened in this slot; the page's beacon names its own
  int64_t LeaveAt = 0;  // his page was closed or reloaded: he leaves at this time unless a stream opens first
  int32_t ChatBonus = 0;       // silver earned by talking, paid with the idle reward
  // Flood control.
  PostBucket Pacing;    // when his next post is due
  LineRepeats Repeats;  // his last talk lines

  bool Free() const { return ID == kFreeSlot; }
  bool IsGuest() const { return ID == 0; }
};

// Room k (1-based) of the game; nullptr outside 1..RoomCount.
Room* FindRoom(Game& game, int room_number);

// A visitor's parent.AddUser call in one of its two forms: an arrival ('...', the time he
// came and the room he came from) or a line of a first stream's list ("...", his status).
struct AddUserForm {
  char quote;
  bool space_before_face;
  std::string mark;       // the time of arrival or the status text
  std::string from_room;  // "" but for a room change
};
std::string AddUserCall(const Visitor& u, const AddUserForm& form);
// The parent.DelUser call that a line's text carries for a visitor it removes.
std::string DelUserInText(const std::string& name);

class Room final : public GameRoom {
 public:
  Room(Game& game, int room_number, const RoomCatalog& catalog);
  ~Room();
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

  // Reads the room's settings and starts its timers; open also starts listening.
  void LoadRoomSettings(bool open);

  int RoomNumber() const { return room_number_; }
  int RoomPort() const { return room_port_; }
  const RoomSettings& Config() const { return config_; }
  int SlotCount() const { return static_cast<int>(slots_.size()); }
  Visitor& Slot(int i) { return slots_.at(static_cast<size_t>(i)); }
  int InUseBound() const { return in_use_bound_; }
  int VisitorCount() const override { return visitor_count_; }
  HttpService& Service() { return *http_; }

  // The room's one sender: an outcome said from slot (-1: by the room itself) to its
  // audience; nothing for an empty text. A line is kept in the ring, numbered, for the
  // visitors it is for, whether their streams are open just now or not.
  void Say(const Outcome& outcome, int from = -1);
  PushRing& Ring() { return ring_; }
  // Tells this run of the room from the one before a restart: a number from another run
  // means nothing here.
  const std::string& Epoch() const { return epoch_; }
  // Fragments handed to streams so far, one for each stream a fragment went to.
  uint64_t LinesPushed() const override { return lines_pushed_; }

  // The visitor's rank in this room (rank.h).
  Rank RankOf(const Visitor& v) const;
  // Of the room's Admin sect or the PowerAdmin sect: those who neither attack nor are attacked.
  bool IsOfficer(const Visitor& v) const { return RankOf(v) >= Rank::kOfficer; }

  // The first slot below InUseBound with exactly this name.
  std::optional<int> FindSlotByName(const std::string& name) const;
  void ReleaseSlot(int slot);

  // Entering and leaving.
  int64_t Now() const;
  // word: the command that saves or leaves, for the log.
  Outcome SaveIdlePoints(int slot, bool final, std::string_view word);
  // Saves, tells the room and frees the slot; the outcome's answer closes the room's window.
  Outcome LeaveRoom(int slot, std::string_view word);
  void DisconnectSweep();
  // Lets go of every slot whose entry opened no stream within its grace; true if any.
  bool ReleaseUnopenedEntries();
  void ConnectionSweep();
  // A keep-alive to every stream that has had nothing since the last beat, so that proxies
  // keep it open and a reader that is gone is found out; every Heartbeat seconds.
  void BeatIdleStreams();
  void SelfKick(const std::string& name);
  void RunErrand(RoomErrand errand, const std::string& argument) override;
  std::string Answer(RoomQuestion question, const std::string& argument) override;
  // The room page of the slot was put away (closed, or reloaded) while its stream stream_no
  // was the latest: unless a stream opens again within kPageGoneGrace seconds, he leaves as
  // by 退出. False when a newer stream has opened already (a reload that came first).
  bool PageGone(int slot, uint32_t stream_no);
  // Lets every visitor whose page went away and did not come back leave; true if any.
  bool LetGoPagesGone();
  // Lets the character leave at once if his page has gone away (an entry of his own comes
  // before the grace is over): this room's part of the errand to every room.
  void LetGoPageGoneOf(int character_id);
  // The character leaves as by 退出 if he is here.
  void LetGo(int character_id);
  PageAnswer MoveToRoom(int slot, const std::string& target_name);
  // A visitor moving in from another room: the new slot, or why not.
  enum class TransferRefusal { kNone, kFull, kLevel, kError, kSameName, kMembersOnly, kAddressFull };
  struct Transfer {
    TransferRefusal refusal = TransferRefusal::kNone;
    int slot = -1;
  };
  Transfer AcceptTransfer(const std::string& from_room, const Visitor& record);
  // A room change to a room of another process (jade_move), as a process that serves the
  // target will take it at its entry: what it carries of the visit.
  struct MoveRecord {
    int from_room = 0;
    std::string name;
    int64_t enter_time = 0;
    int32_t chat_bonus = 0;
    std::string slot_states;  // what the modules keep for him, as text (SlotStates::Pack)
  };
  // The move written for this room under the visit's token and character; taken once.
  std::optional<MoveRecord> TakeMoveFromOtherProcess(const std::string& token, int id);
  // What the modules kept for a visitor who came from a room of another process.
  void CarryInSlotStates(int slot, std::string_view packed) { slot_states_.Unpack(slot, packed); }

  // The first free slot from 1 to last.
  std::optional<int> FreeSlot(int last) const;
  // The last slot a guest may take: guests never fill the highest tenth of the room.
  int LastGuestSlot() const;
  // Whether one more visitor from the address would pass the entries one address may have
  // here (MaxEntriesPerAddress, NetBarEntriesPerAddress for an allied net bar), so that
  // one address cannot fill a room with throw-away accounts.
  bool AddressAtEntryCap(const std::string& address) const;
  // Counts a slot as taken (VisitorCount, InUseBound) before it is filled; the entry then
  // has EntryGrace seconds to open its stream.
  void AdmitToSlot(int slot);

  // The arrival fragment (parent.AddUser) of a slot; from_room for a room change.
  std::string ArrivalFragment(const Visitor& u, const std::string& from_room = "") const;

  // The parts hear of a character that has just entered a slot.
  void NotifyEnter(int slot, int character_id);
  Game& GetGame() { return game_; }

  // Room values that later actions share.
  int WatchSlot = -1;
  int64_t GroundSilver = 0;
  Floor floor;
  int NpcSlot = 0;
  bool FormalDuel = false;
  int RoomLoginCount = 0;
  Traps traps;
  HeldPosts held_posts;  // posts waiting for their turn (flood control)
  // The command words and the parts of the rules this room was made with.
  const RoomCatalog& Catalog() const { return catalog_; }
  // What a module keeps for the visitor of a slot (see slot_state.h).
  template <typename T>
  T& SlotState(int slot) {
    return slot_states_.Of<T>(slot);
  }
  // The part of that type (the room's world events, its games of chance, its arena ...).
  template <typename T>
  T& Part() {
    for (RoomPart* part : parts_) {
      if (auto* found = dynamic_cast<T*>(part)) return *found;
    }
    throw std::logic_error("the room was made without that part");
  }

 private:
  // The low-level sends, for Say alone (and the core's broadcast, through GameRoom).
  void SendToRoom(const std::string& fragment) override;
  void SendToSlot(const std::string& fragment, int slot);
  void SendToPair(const std::string& fragment, int a, int b);
  void SendToSlots(const std::string& fragment, std::initializer_list<int> slots);
  // The visitor of slot leaves for a room that another process serves: refused, or written
  // for that process to take (his room presence goes along).
  TransferRefusal SendToOtherProcess(int slot, const Room& target);
  void SayChangedRoom(int slot, const std::string& target_name);
  // Script that sets o to the address of the room on target_port, from this page's own.
  std::string RoomAddressScript(int target_port) const;
  // The visitor of slot in jade_presence (nullptr: the slot is free now), on PostgreSQL.
  void WritePresence(int slot, const Visitor* u);
  // Tells the room the visitor is gone, clears his room presence and frees the slot.
  void ReleaseDisconnected(int slot);
  void AnnounceListening();
  void OnStreamClosed(Connection& connection);

  Game& game_;
  int room_number_;
  int room_port_;
  RoomSettings config_;
  std::vector<Visitor> slots_;
  SlotStates slot_states_;
  int in_use_bound_ = 0;
  int visitor_count_ = 0;
  uint64_t lines_pushed_ = 0;
  PushRing ring_{0, 0};
  std::string epoch_;
  std::unique_ptr<HttpService> http_;
  const RoomCatalog& catalog_;
  std::vector<std::unique_ptr<RoomPart>> owned_parts_;  // the catalog's, made for this room
  std::vector<RoomPart*> parts_;                        // every part, the room's own first
  Timer disconnect_timer_;        // lets go of visitors whose stream is gone
  Timer connection_sweep_timer_;  // closes connections that are no visitor's stream
  Timer heartbeat_timer_;
  Timer page_gone_timer_;  // runs while a page that went away may still come back
};

// The line of a refused room change.
std::string TransferRefusalText(Room::TransferRefusal refusal, const std::string& target_name);

// How long a room page that went away (pagehide) may take to open its stream again (a
// reload) before its visitor leaves as by 退出 (the window was closed).
inline constexpr int64_t kPageGoneGrace = 5;

}  // namespace jade
