// A feature of a room with its own state (and later its own timers): the room tells every
// part it owns when a character has entered a slot or is about to leave one.
#pragma once

namespace jade {

class Room;

class RoomPart {
 public:
  virtual ~RoomPart() = default;
  // A character has just taken the slot (his row is written, the room has heard of him).
  virtual void OnEnter(Room&, int /*slot*/, int /*character_id*/) {}
  // The slot is about to be freed.
  virtual void OnLeave(Room&, int /*slot*/) {}
  // The room's settings have been (re)read: the part starts or restarts its timers.
  virtual void OnSettingsLoaded(Room&) {}
};

}  // namespace jade
