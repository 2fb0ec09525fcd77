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
  g.BroadcastToRooms(FormatSay(g.GetClock(), "red", kind, ScriptText(who), "", ScriptText(goods_name), text));
}

// Runs a step; a failure is logged and answered with the step's own text.
template <typename Step>
std::string Attempt(Game& g, const char* what, const std::string& actor, const char* failure, Step&& step) {
  try {
    return step();
  } catch (const std::exception& e) {
    g.LogFailure(what, actor, e.what());
    return failure;
  }
}

// The goods go to the buyer, the price to the seller; the auction ends.
std::string Sell(Game& g, AuctionState& a, const std::string& bidder_name, int bidder) {
  auto seller = g.Db().Query("select N6 from Y where ID=? LIMIT 1", {FormNumber(a.seller)});
  if (!seller.Eof() && !FitsColumn(seller.Int64("N6") + a.price)) return kTooMuch;
  DbTransaction tx(g.Db());  // the goods go to the buyer, the price to the seller
  Characters chars(g.Db());
  chars.Change(bidder).Append(column::kGoods, a.goods).Run();
  if (!seller.Eof() && !chars.Credit(FormNumber(a.seller), column::kSilver, a.price)) return kTooMuch;
  tx.Commit();
  std::string text = "<b>%1以" + std::to_string(a.price) + "两的价格成功地买下了%2</b>";
  std::string goods_name = a.goods_name;
  a = AuctionState{};
  Announce(g, "成交", bidder_name, goods_name, text);
  return "";
}

std::string CloseSale(Game& g, AuctionState& a, const std::string& bidder_name, int bidder) {
  if (g.GetClock().NowSeconds() - a.bid_time < kClosingWaitSeconds) return "第二次叫价要间隔60秒。";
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
  std::string refusal = Attempt(g, "拍卖结束", seller, "", [&]() -> std::string {
    if (a.bidder.empty()) {
      ReturnGoods(g, a, lapse);
      return "";
    }
    return Sell(g, a, NameOf(g, a.bidder), FormNumber(a.bidder));
  });
  // A sale whose price the seller's silver cannot take stays open; the next minute tries again.
  if (!refusal.empty()) g.LogFailure("拍卖结束", seller, refusal);
}

AuctionState& AuctionOf(Game& game) { return game.ModuleState<AuctionState>(); }

std::string StartAuction(Game& g, const std::string& seller_id, const std::string& seller_name, int goods,
                         int64_t price, const std::string& token) {
  AuctionState& a = AuctionOf(g);
  if (a.Running()) return "现在已经有人在进行拍卖。";
  return Attempt(g, "拍卖", seller_id, "调用拍卖物品程序时出错。", [&]() -> std::string {
    int seller = FormNumber(seller_id);
    SessionCheck session = CheckVisitorSession(g, seller, token, "C20");
    if (!session.Valid()) return "你未登录，不能举行拍卖。";
    const ResultSet& y = session.row;
    std::string list = y.Text("C20");
    if (goods <= 0 || !RemoveListItem(list, std::to_string(goods))) return "你没有想要拍卖的物品！";
    // Goods that do not exist are not taken: the seller keeps the entry.
    auto w = g.Db().Query("select C2 from W where ID=? LIMIT 1", {goods});
    if (w.Eof()) return "你要拍卖的物品江湖中不存在。";
    int64_t reserve = std::llabs(price);
    if (reserve <= 0) return "命令格式错，正确格式是：/拍卖 物品ID 拍卖价";
    if (!FitsColumn(reserve + kSmallestRaise)) return kTooMuch;
    // Taken only while the list is still the one read: the seller holds the goods now.
    if (Characters(g.Db()).Change(seller).Set(column::kGoods, list).Where("C20=?", {y.Text("C20")}).Run() != 1) {
      return "你没有想要拍卖的物品！";
    }
    a = AuctionState{seller_id, std::to_string(goods), w.Text("C2"), "", static_cast<int32_t>(reserve), 0,
                     g.GetClock().NowSeconds()};
    Announce(g, "拍卖", seller_name, a.goods_name,
             "<B>%1拍卖%2(ID" + a.goods + ")了，底价是" + std::to_string(a.price) + "两</b>");
    return "";
  });
}

std::string BidAtAuction(Game& g, const std::string& bidder_id, const std::string& bidder_name, int64_t price,
                         const std::string& token) {
  AuctionState& a = AuctionOf(g);
  if (!a.Running()) return "现在没有人进行拍卖。";
  return Attempt(g, "竞买", bidder_id, "调用竟买物品程序时出错。", [&]() -> std::string {
    int bidder = FormNumber(bidder_id);
    SessionCheck session = CheckVisitorSession(g, bidder, token, "C20,N6");
    if (!session.Valid()) return "你未登录，不能参加拍卖。";
    const ResultSet& y = session.row;
    if (static_cast<int64_t>(y.Text("C20").size()) >= static_cast<int64_t>(g.settings.WP_Max_Length) - 3) {
      return "你已经拥有太多的物品了！";
    }
    if (a.bidder == bidder_id) return CloseSale(g, a, bidder_name, bidder);
    int64_t bid = std::max<int64_t>(std::llabs(price), static_cast<int64_t>(a.price) + kSmallestRaise);
    if (!FitsColumn(bid)) return kTooMuch;
    if (y.Int64("N6") < bid) return "你的银两不够参加。";
    DbTransaction tx(g.Db());  // the new bid is paid, the bid it beats goes back
    Characters chars(g.Db());
    if (!chars.Debit(bidder, column::kSilver, bid)) return "你的银两不够参加。";
    if (!a.bidder.empty() && !chars.Credit(FormNumber(a.bidder), column::kSilver, a.price)) return kTooMuch;
    tx.Commit();
    a.bidder = bidder_id;
    a.price = static_cast<int32_t>(bid);
    a.bid_time = a.last_event = g.GetClock().NowSeconds();
    Announce(g, "竞买", bidder_name, a.goods_name, "<b>%1叫价" + std::to_string(bid) + "两竞买%2</b>");
    return "";
  });
}

namespace {

void Tell(const CommandLine& l, const std::string& text) {
  if (!text.empty()) Refuse(l, "red", true, text);
}

}  // namespace

std::string AuctionCommand(const CommandLine& l) {
  Visitor& v = l.Speaker();
  Tell(l, StartAuction(l.game, std::to_string(v.ID), v.Name, FormNumber(l.b), FormNumber(l.c), v.Token));
  return "";
}

std::string BidCommand(const CommandLine& l) {
  Visitor& v = l.Speaker();
  Tell(l, BidAtAuction(l.game, std::to_string(v.ID), v.Name, FormNumber(l.b), v.Token));
  return "";
}

}  // namespace jade
