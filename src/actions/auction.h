// The server's one auction (拍卖 to offer goods, 竞买 or 叫价 to bid), kept among the game's
// module states and announced in every room. The goods leave the seller when the auction opens; each new
// bid is paid at once and refunds the bid it beats; the sale closes when the highest bidder
// bids again after a quiet minute. An auction that hears no bid for AuctionLapse minutes
// ends, so that nobody who walks away keeps the auction house shut: without a bid the goods
// go back to the seller, else the highest bidder has them. There is no cancellation.
//
// Prices are whole positive numbers reckoned in 64 bits; a sum a 32-bit column cannot hold
// is refused. The statements of a step run in one transaction before the auction changes
// and before anything is announced.
#pragma once

#include <cstdint>
#include <string>

#include "chat/commands.h"

namespace jade {

// The one auction of the whole server: one piece of goods at a time, bid for from any room.
struct AuctionState {
  std::string seller;      // the seller's ID; "" = no auction
  std::string goods;       // the goods ID offered
  std::string goods_name;  // W.C2
  std::string bidder;      // ID of the highest bidder; "" = no bid yet
  int32_t price = 0;       // the reserve, then the highest bid
  int64_t bid_time = 0;    // seconds since 1970 of the highest bid
  int64_t last_event = 0;  // seconds since 1970 of the opening or the last bid (AuctionLapse)
  bool Running() const { return !seller.empty(); }
};
AuctionState& AuctionOf(Game& game);

inline constexpr int64_t kSmallestRaise = 100;
inline constexpr int64_t kClosingWaitSeconds = 61;  // the highest bidder's second bid closes after this

// By the line's speaker, whose session the row re-checks (with C20, and C20,N6 for a bid).
// Each gives nothing when done (the rooms heard it) or the text for the actor alone.
Outcome StartAuction(const CommandLine& line, int goods, int64_t price);
Outcome BidAtAuction(const CommandLine& line, int64_t price);

// Every minute (the host's timer): ends the auction when it has lapsed.
void EndLapsedAuction(Game& game);

Outcome AuctionCommand(const CommandLine& line);  // 拍卖
Outcome BidCommand(const CommandLine& line);      // 竞买, 叫价

}  // namespace jade
