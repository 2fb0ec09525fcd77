// Traps and mines: a mark on a slot number that catches whoever enters that slot next.
#pragma once

#include "chat/room_part.h"

namespace jade {

class Traps : public RoomPart {
 public:
  // The slot numbers (1-based) that are marked; -1 = none.
  int trap_slot = -1;
  int mine_slot = -1;
  void OnEnter(Room& room, int slot, int character_id) override;
};

}  // namespace jade
