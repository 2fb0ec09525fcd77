#include "actions/auction.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "chat/room.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "game/session.h"

namespace jade {

namespace {

const char* const kTooMuch = "数目太大，无法办理。";

void Announce(Game& g, const char* kind, const std::string& who, const std::string& goods_name, const std::string& text) {
  g.BroadcastToRooms(Outcome{.text = text, .kind = kind, .speaker = who, .target = goods_name});
}

// The goods go to the buyer, the price to the seller; the auction ends.
Outcome Sell(Game& g, AuctionState& a, const std::string& bidder_name, int bidder) {
  auto seller = g.Db().Query("select N6 from Y where ID=? LIMIT 1", {FormNumber(a.seller)});
  if (!seller.Eof() && !FitsColumn(seller.Int64("N6") + a.price)) return Refused(kTooMuch);
  DbTransaction tx(g.Db());  // the goods go to the buyer, the price to the seller
  Characters chars(g.Db());
  chars.Change(bidder).Append(column::kGoods, a.goods).Run();
  if (!seller.Eof() && !chars.Credit(FormNumber(a.seller), column::kSilver, a.price)) return Refused(kTooMuch);
  tx.Commit();
  std::string text = "<b>%1以" + std::to_string(a.price) + "两的价格成功地买下了%2</b>";
  std::string goods_name = a.goods_name;
  a = AuctionState{};
  Announce(g, "成交", bidder_name, goods_name, text);
  return {};
}

Outcome CloseSale(Game& g, AuctionState& a, const std::string& bidder_name, int bidder) {
  if (g.GetClock().NowSeconds() - a.bid_time < kClosingWaitSeconds) return Refused("第二次叫价要间隔60秒。");
  return Sell(g, a, bidder_name, bidder);
}

std::string NameOf(Game& g, const std::string& id) {
  auto y = g.Db().Query("select C3 from Y where ID=? LIMIT 1", {FormNumber(id)});
  return y.Eof() ? id : y.Text("C3");
}

// Nobody bid: the goods go back to the seller.
void ReturnGoods(Game& g, AuctionState& a, int lapse_minutes) {
  Characters(g.Db()).Change(FormNumber(a.seller)).Append(column::kGoods, a.goods).Run();
  std::string seller_name = NameOf(g, a.seller), goods_name = a.goods_name;
  a = AuctionState{};
  Announce(g, "流拍", seller_name, goods_name,
           "<b>%2拍卖了" + std::to_string(lapse_minutes) + "分钟无人出价，已退还给%1</b>");
}

}  // namespace

void EndLapsedAuction(Game& g) {
  AuctionState& a = AuctionOf(g);
  int lapse = g.settings.AuctionLapse;
  if (!a.Running() || lapse < 1 || g.GetClock().NowSeconds() - a.last_event < int64_t{lapse} * 60) return;
  std::string seller = a.seller;
  Outcome refusal = Guarded(g, "拍卖结束", FormNumber(seller), "", [&]() -> Outcome {
    if (a.bidder.empty()) {
      ReturnGoods(g, a, lapse);
      return {};
    }
    return Sell(g, a, NameOf(g, a.bidder), FormNumber(a.bidder));
  });
  // A sale whose price the seller's silver cannot take stays open; the next minute tries again.
  if (!refusal.text.empty()) g.LogFailure("拍卖结束", seller, refusal.text);
}

AuctionState& AuctionOf(Game& game) { return game.ModuleState<AuctionState>(); }

Outcome StartAuction(const CommandLine& l, int goods, int64_t price) {
  Game& g = l.game;
  AuctionState& a = AuctionOf(g);
  if (a.Running()) return Refused("现在已经有人在进行拍卖。");
  int seller = l.Speaker().ID;
  return Guarded(g, "拍卖", seller, "调用拍卖物品程序时出错。", [&]() -> Outcome {
    const SessionCheck& session = l.Session();
    if (!session.Valid()) return Refused("你未登录，不能举行拍卖。");
    const std::string& held = session.row.Text(column::kGoods);
    std::string list = held;
    if (goods <= 0 || !RemoveListItem(list, std::to_string(goods))) return Refused("你没有想要拍卖的物品！");
    // Goods that do not exist are not taken: the seller keeps the entry.
    auto w = g.Db().Query("select C2 from W where ID=? LIMIT 1", {goods});
    if (w.Eof()) return Refused("你要拍卖的物品江湖中不存在。");
    int64_t reserve = std::llabs(price);
    if (reserve <= 0) return Refused("命令格式错，正确格式是：/拍卖 物品ID 拍卖价");
    if (!FitsColumn(reserve + kSmallestRaise)) return Refused(kTooMuch);
    // Taken only while the list is still the one read: the seller holds the goods now.
    if (Characters(g.Db()).Change(seller).Set(column::kGoods, list).Where("C20=?", {held}).Run() != 1) {
      return Refused("你没有想要拍卖的物品！");
    }
    a = AuctionState{std::to_string(seller), std::to_string(goods), w.Text("C2"), "", static_cast<int32_t>(reserve), 0,
                     g.GetClock().NowSeconds()};
    Announce(g, "拍卖", l.Speaker().Name, a.goods_name,
             "<B>%1拍卖%2(ID" + a.goods + ")了，底价是" + std::to_string(a.price) + "两</b>");
    return {};
  });
}

Outcome BidAtAuction(const CommandLine& l, int64_t price) {
  Game& g = l.game;
  AuctionState& a = AuctionOf(g);
  if (!a.Running()) return Refused("现在没有人进行拍卖。");
  int bidder = l.Speaker().ID;
  const std::string& bidder_name = l.Speaker().Name;
  return Guarded(g, "竞买", bidder, "调用竟买物品程序时出错。", [&]() -> Outcome {
    const SessionCheck& session = l.Session();
    if (!session.Valid()) return Refused("你未登录，不能参加拍卖。");
    const ResultSet& y = session.row;
    if (static_cast<int64_t>(y.Text(column::kGoods).size()) >= static_cast<int64_t>(g.settings.WP_Max_Length) - 3) {
      return Refused("你已经拥有太多的物品了！");
    }
    if (a.bidder == std::to_string(bidder)) return CloseSale(g, a, bidder_name, bidder);
    int64_t bid = std::max<int64_t>(std::llabs(price), static_cast<int64_t>(a.price) + kSmallestRaise);
    if (!FitsColumn(bid)) return Refused(kTooMuch);
    if (y.Int64(column::kSilver) < bid) return Refused("你的银两不够参加。");
    DbTransaction tx(g.Db());  // the new bid is paid, the bid it beats goes back
    Characters chars(g.Db());
    if (!chars.Debit(bidder, column::kSilver, bid)) return Refused("你的银两不够参加。");
    if (!a.bidder.empty() && !chars.Credit(FormNumber(a.bidder), column::kSilver, a.price)) return Refused(kTooMuch);
    tx.Commit();
    a.bidder = std::to_string(bidder);
    a.price = static_cast<int32_t>(bid);
    a.bid_time = a.last_event = g.GetClock().NowSeconds();
    Announce(g, "竞买", bidder_name, a.goods_name, "<b>%1叫价" + std::to_string(bid) + "两竞买%2</b>");
    return {};
  });
}

namespace {

// A refusal or an error for the speaker, named.
Outcome Named(const CommandLine& l, Outcome out) {
  out.speaker = l.Speaker().Name;
  return out;
}

}  // namespace

Outcome AuctionCommand(const CommandLine& l) { return Named(l, StartAuction(l, FormNumber(l.b), FormNumber(l.c))); }

Outcome BidCommand(const CommandLine& l) { return Named(l, BidAtAuction(l, FormNumber(l.b))); }

}  // namespace jade
