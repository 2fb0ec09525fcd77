// Goods, market and shops: the goods a character carries (WuPin.xsl), the market by kind
// (JiShi.xsl) and buying there (Mai.xsl, and the room command 购买, both through
// BuyGoods), the pawn shop (Dan.xsl), the tavern's dishes (Pub.xsl), the clinic
// (LSBT.xsl) and the raw-material shop (Stuff.xsl, Sell.xsl, Buy.xsl).
#pragma once

#include <string>

#include "chat/commands.h"
#include "game/page_dispatch.h"
#include "game/session.h"

namespace jade {

class Game;

// The session columns of BuyGoods.
inline constexpr const char* kBuyGoodsColumns = "C20,N6";
// The session columns of the raw-material trades: every material carried, and the silver.
inline constexpr const char* kMaterialColumns = "N3,N6,N10,N19,N20,N21,N22";

// Buys one piece of goods for the character of a session checked with kBuyGoodsColumns (of
// the page's cookies or of a room visitor's slot); the sentence to show.
std::string BuyGoods(Game& game, const SessionCheck& session, int goods);

PageAnswer GoodsPage(PageCall& call);          // WuPin.xsl
PageAnswer MarketPage(PageCall& call);         // JiShi.xsl
PageAnswer BuyGoodsPage(PageCall& call);       // Mai.xsl
PageAnswer PawnPage(PageCall& call);           // Dan.xsl
PageAnswer TavernPage(PageCall& call);         // Pub.xsl
PageAnswer ClinicPage(PageCall& call);         // LSBT.xsl
PageAnswer MaterialStockPage(PageCall& call);  // Stuff.xsl
PageAnswer SellMaterialPage(PageCall& call);   // Sell.xsl
PageAnswer BuyMaterialPage(PageCall& call);    // Buy.xsl

// 购买 goods-id
Outcome BuyCommand(const CommandLine& line);

}  // namespace jade
