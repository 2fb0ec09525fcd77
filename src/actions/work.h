// Professions and what they make or gather: changing profession (ChangeWork.xsl), a
// profession's workshop list (WorkShop.xsl), making goods for the shop (Make.xsl), gathering
// raw materials from the world's pools through the web page (Gather.xsl) or the room
// command 采集/CJ, with the shared Gather rule and RandomBelow from the game's generator.
#pragma once

#include <string>

#include "chat/commands.h"
#include "game/page_dispatch.h"

namespace jade {

class Game;
struct Visitor;

// A whole number 0 .. n - 1 drawn from the game's generator; 0 when n < 1.
int RandomBelow(Game& game, int n);

// Gathers count pieces of the named material (unknown names mean 木材) for a room visitor:
// spends his idle time, takes from the pools, credits the character. The sentence to show.
std::string Gather(Game& game, Visitor& gatherer, const std::string& material, int count);

PageAnswer ChangeWorkPage(PageCall& call);
PageAnswer WorkShopPage(PageCall& call);
PageAnswer MakePage(PageCall& call);
PageAnswer GatherPage(PageCall& call);

std::string GatherCommand(const CommandLine& line);

}  // namespace jade
