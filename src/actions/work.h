// Professions and what they make or gather: changing profession (ChangeWork.xsl), a
// profession's workshop list (WorkShop.xsl), making goods for the shop (Make.xsl), gathering
// raw materials from the world's pools through the web page (Gather.xsl) or the room
// command 采集/CJ, with the shared Gather rule.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "chat/commands.h"
#include "game/page_dispatch.h"

namespace jade {

// Resources waiting to be gathered: 神豆, 玄冰, 矿石, 药材, 木材, shared by the processes of a
// site in jade_gather_pool (a kind without its row has none).
using GatherPools = std::array<int32_t, 5>;
GatherPools ReadGatherPools(Game& game);  // a DbError when they cannot be read

// The host's timer: in the process that owns the pools, a discovery of resources into them,
// announced in every room; the milliseconds until the next one.
int64_t DiscoverResources(Game& game);

class Game;
struct Visitor;

// Gathers count pieces of the named material (unknown names mean 木材) for a room visitor:
// spends his idle time, takes from the pools, credits the character. The sentence to show.
std::string Gather(Game& game, Visitor& gatherer, const std::string& material, int count);

// The room's answer to Gather.xsl's question (RoomQuestion::kGather): Gather's sentence for the
// visitor of the page's slot, or "你未进入聊天室。" when the slot is not his on this visit.
class Room;
std::string AnswerGather(Room& room, const std::string& argument);

PageAnswer ChangeWorkPage(PageCall& call);
PageAnswer WorkShopPage(PageCall& call);
PageAnswer MakePage(PageCall& call);
PageAnswer GatherPage(PageCall& call);

Outcome GatherCommand(const CommandLine& line);

}  // namespace jade
