// The room's life between posts: at random intervals luck and misfortune for a visitor,
// medicine restocked or bought up, a wild beast that comes and bites, and the NPC robber
// that arrives and attacks; on its own timer, fish that bite at cast lines. Each event's
// statement runs before the event is announced; every draw comes from the game's generator.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "chat/room_part.h"
#include "game/outcome.h"
#include "db/database.h"
#include "platform/timer.h"

namespace jade {

class Game;

// The last animal drawn from table B; an empty name = no beast.
struct Beast {
  std::string name;         // B.C1
  std::string attack_text;  // B.C3
  int64_t life = 0, attack = 0, defence = 0, meat = 0, n5 = 0;  // B.N1 .. B.N5
  bool Present() const { return !name.empty(); }
};

class WorldEvents : public RoomPart {
 public:
  WorldEvents(Room& room, Game& game);
  void OnSettingsLoaded(Room& room) override;

  // One draw of the event table (or of the quiet branch); then the timer is re-armed.
  void OnWorldEventTick();
  // Bites at the cast lines of one group of ten slots.
  void OnFishBiteTick();

  void SpawnRobber(int slot);
  // The robber's blow: drawn by the events, or its answer to whoever attacked it.
  void RobberAttack(int target_slot);
  // Whether the robber is in the room (slot NpcSlot holds it).
  bool RobberPresent();

  Beast beast;
  Timer& WorldEventTimer() { return world_event_timer_; }
  Timer& FishBiteTimer() { return fish_bite_timer_; }

 private:
  void QuietBranch(int c, int s);
  void BusyBranch(int c, int s);
  void BeastBites();
  // Writes; the line goes to the room once written, the error line if the writing failed.
  bool RunThenAnnounce(const std::function<void(Database&)>& write, const Outcome& line);
  void DrawNewBeast();
  void RearmWorldEventTimer();

  Room& room_;
  Game& game_;
  Timer world_event_timer_;
  Timer fish_bite_timer_;
};

}  // namespace jade
