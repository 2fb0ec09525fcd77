// What the game says in its rooms, and to whom: one parent.ShowSay line or a finished
// script. Room commands return one, room timers make them; the room's sender (Room::Say)
// delivers them, and Game::BroadcastToRooms delivers those for every room. Names are given
// as they are: the line escapes them once, where they are inserted.
#pragma once

#include <string>

namespace jade {

class Clock;

enum class Audience {
  kSpeaker,   // the one slot it is said from
  kPair,      // that slot, the other one and the visitor watching private talk
  kRoom,      // everybody in the room
  kAllRooms,  // everybody in every room
};

struct Outcome {
  std::string text = {};  // "%1" and "%2" stand for speaker and target; "" = nothing to say
  Audience to = Audience::kSpeaker;
  std::string colour = "red";
  std::string kind = "提示";
  std::string speaker = {}, qualifier = {}, target = {}, extra = {};
  int other = -1;       // for kPair: the other slot
  bool script = false;  // text is a finished fragment (alert, parent.DB ...), sent as it is
  bool failed = false;  // an error stopped the operation: nothing was done
  std::string answer = {};  // the body of the post's own answer ("": the usual one)
};

// The bytes of an outcome: the say line at the clock's time, or the script as it is.
std::string Fragment(const Clock& clock, const Outcome& outcome);

// A script fragment for the audience, sent as it is.
Outcome Script(std::string fragment, Audience to = Audience::kSpeaker);
// What an operation gives back before its command dresses it: done (for the room) or
// refused (for the speaker alone).
Outcome Done(std::string text);
Outcome Refused(std::string text);

}  // namespace jade
