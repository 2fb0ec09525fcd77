// The server's one auction (拍卖 to offer goods, 竞买 or 叫价 to bid), kept among the game's
// module states and announced in every room. The goods leave the seller when the auction opens; each new
// bid is paid at once and refunds the bid it beats; the sale closes when the highest bidder
// bids again after a quiet minute. An auction that hears no bid for AuctionLapse minutes
// ends, so that nobody who walks away keeps the auction house shut: without a bid the goods
// go back to the seller, else the highest bidder has them. There is no cancellation.
//
// Prices are whole positive numbers reckoned in 64 bits; a sum a 32-bit column cannot hold
// is refused. The statements of a step run in one transaction with the change of the auction
// before anything is announced.
#pragma once

#include <cstdint>
#include <string>

#include "chat/commands.h"

namespace jade {

// The one auction of the whole server: one piece of goods at a time, bid for from any room
// of any process. It lives in its table (jade_auction), read afresh by each step; a step
// changes it only as it read it, in the transaction of its money and goods.
struct AuctionState {
  int seller = 0;          // the seller's ID; 0 = no auction
  int goods = 0;           // the goods ID offered
  std::string goods_name;  // W.C2
  int bidder = 0;          // ID of the highest bidder; 0 = no bid yet
  int32_t price = 0;       // the reserve, then the highest bid
  int64_t bid_time = 0;    // seconds since 1970 of the highest bid
  int64_t last_event = 0;  // seconds since 1970 of the opening or the last bid (AuctionLapse)
  bool Running() const { return seller != 0; }
};
// The auction as it stands now (a DbError when it cannot be read).
AuctionState CurrentAuction(Game& game);
// Opens an auction as given (the goods already taken from the seller); false when one runs.
bool OpenAuction(Game& game, const AuctionState& auction);

inline constexpr int64_t kSmallestRaise = 100;
inline constexpr int64_t kClosingWaitSeconds = 61;  // the highest bidder's second bid closes after this

// By the line's speaker, whose session the row re-checks (with C20, and C20,N6 for a bid).
// Each gives nothing when done (the rooms heard it) or the text for the actor alone.
Outcome StartAuction(const CommandLine& line, int goods, int64_t price);
Outcome BidAtAuction(const CommandLine& line, int64_t price);

// Every minute (the host's timer), in the process that owns the auction: ends it when it
// has lapsed.
void EndLapsedAuction(Game& game);

Outcome AuctionCommand(const CommandLine& line);  // 拍卖
Outcome BidCommand(const CommandLine& line);      // 竞买, 叫价

}  // namespace jade
