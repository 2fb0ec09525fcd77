// What the social commands share: finding the visitor a command names and saying an
// operation's outcome to the pair or the room.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "chat/commands.h"
#include "chat/room.h"

namespace jade::social {

inline constexpr const char* kFight = "战斗";

// The slot of the visitor the line names (d) who can take part: in the room, with a
// character of his own (no guest) and not the NPC robber; the speaker himself only when
// self_too.
std::optional<int> FindPartner(const CommandLine& line, bool self_too = false);
// A rule's check: d names nobody who can take part (FindPartner).
bool NoPartner(const CommandLine& line);

// What a visitor is engaged in with another (a slot's state): a proposal (求婚, 入派,
// 拜师), a challenge (挑战, 应战), a fight (战斗), or a seat on the arena (比武, with the seat
// for the partner). A new engagement replaces the one before.
struct Engagement {
  std::string action;   // "" = none
  int32_t partner = 0;  // the other one's ID
  // Engaged under that word with b, who has a character of his own.
  bool With(const char* word, const Visitor& b) const { return action == word && partner == b.ID && b.ID > 0; }
};
Engagement& EngagementOf(Room& room, int slot);

// A red, named refusal to the speaker, the target field being d.
Outcome RefuseLine(const CommandLine& line, const std::string& text);

// The operation's outcome said by the speaker about the other slot (about nobody when
// other is -1): to the pair (with the watcher) or the room; a refusal or an error to the
// speaker alone.
Outcome Announce(const CommandLine& line, int other, Audience to, const char* colour, const char* kind, Outcome out,
                 std::string_view extra = {});

}  // namespace jade::social
