// Goods, market and shops: the goods a character carries (WuPin.xsl), the market by kind
// (JiShi.xsl) and buying there (Mai.xsl, and the room command 购买, both through
// BuyGoods), the pawn shop (Dan.xsl), the tavern's dishes (Pub.xsl), the clinic
// (LSBT.xsl) and the raw-material shop (Stuff.xsl, Sell.xsl, Buy.xsl).
#pragma once

#include <string>

#include "chat/commands.h"
#include "game/page_dispatch.h"

namespace jade {

class Game;

// Buys one piece of goods for the character id whose session token is token; the sentence
// to show. address: where a browser's token came from ("" for a token the server holds).
std::string BuyGoods(Game& game, const std::string& id, const std::string& token, const std::string& goods_id,
                     const std::string& address = "");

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
