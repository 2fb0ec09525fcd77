// The parts of the rules every room is made of, besides the chat layer's own (the traps):
// world events, games of chance, the arena and the challenge's ties, in the order in which they
// hear of entries, leavings and settings.
#include "catalog/room_parts.h"

#include "actions/challenge.h"
#include "actions/chance.h"
#include "actions/duel.h"
#include "actions/work.h"
#include "actions/world_events.h"
#include "catalog/command_table.h"

namespace jade {

namespace {

std::vector<std::unique_ptr<RoomPart>> MakeRoomParts(Room& room, Game& game) {
  std::vector<std::unique_ptr<RoomPart>> parts;
  parts.push_back(std::make_unique<WorldEvents>(room, game));  // actions/world_events.cpp
  parts.push_back(std::make_unique<DuelArena>(room, game));    // actions/duel.cpp
  parts.push_back(MakeChallengeTies());                        // actions/challenge.cpp
  parts.push_back(std::make_unique<ChanceGames>());            // actions/chance.h
  return parts;
}

std::string AnswerRoomQuestion(Room& room, RoomQuestion question, const std::string& argument) {
  switch (question) {
    case RoomQuestion::kGather: return AnswerGather(room, argument);  // actions/work.cpp
  }
  return {};
}

}  // namespace

const RoomCatalog kRoomCatalog{kCommandTable, MakeRoomParts, AnswerRoomQuestion};

}  // namespace jade
