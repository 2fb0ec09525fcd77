#include "actions/auction.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "chat/room.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "game/session.h"
#include "game/singletons.h"

namespace jade {

namespace {

const char* const kTooMuch = "数目太大，无法办理。";
// A step that finds the auction changed by another process meanwhile judges it again.
constexpr int kAttempts = 3;

// The row as a step read it: a change finds it so, or changes nothing.
const char* const kAsRead = " where ID=1 and Seller=? and Goods=? and Bidder=? and Price=? and LastEvent=?";
std::vector<DbParam> AsRead(const AuctionState& a, std::vector<DbParam> values = {}) {
  for (DbParam v : {DbParam(a.seller), DbParam(a.goods), DbParam(a.bidder), DbParam(a.price), DbParam(a.last_event)}) {
    values.push_back(v);
  }
  return values;
}

void Announce(Game& g, const char* kind, const std::string& who, const std::string& goods_name, const std::string& text) {
  g.BroadcastToRooms(Outcome{.text = text, .kind = kind, .speaker = who, .target = goods_name});
}

std::string NameOf(Game& g, int id) {
  auto y = g.Db().Query("select C3 from Y where ID=? LIMIT 1", {id});
  return y.Eof() ? std::to_string(id) : y.Text("C3");
}

enum class Closing { kClosed, kTooMuch, kChanged };

// Ends the auction as read: the goods to the highest bidder and the price to the seller,
// or without a bid the goods back to the seller. by_owner: the lapse, fenced by the lease.
Closing Close(Game& g, const AuctionState& a, bool by_owner) {
  Database& db = g.Db();
  auto seller = db.Query("select N6 from Y where ID=? LIMIT 1", {a.seller});
  bool pays = a.bidder != 0 && !seller.Eof();
  if (pays && !FitsColumn(seller.Int64("N6") + a.price)) return Closing::kTooMuch;
  DbTransaction tx(db);
  if (by_owner && !StillOwnsSingleton(g, kAuctionLease)) return Closing::kChanged;
  if (db.Execute(std::string("delete from jade_auction") + kAsRead, AsRead(a)) != 1) return Closing::kChanged;
  Characters chars(db);
  chars.Change(a.bidder != 0 ? a.bidder : a.seller).Append(column::kGoods, std::to_string(a.goods)).Run();
  if (pays && !chars.Credit(a.seller, column::kSilver, a.price)) return Closing::kTooMuch;
  tx.Commit();
  return Closing::kClosed;
}

void AnnounceSale(Game& g, const AuctionState& a, const std::string& bidder_name) {
  Announce(g, "成交", bidder_name, a.goods_name, "<b>%1以" + std::to_string(a.price) + "两的价格成功地买下了%2</b>");
}

// The highest bidder bids again: the sale closes after a quiet minute. Nothing when the
// auction changed meanwhile.
std::optional<Outcome> CloseSale(Game& g, const AuctionState& a, const std::string& bidder_name) {
  if (g.GetClock().NowSeconds() - a.bid_time < kClosingWaitSeconds) return Refused("第二次叫价要间隔60秒。");
  switch (Close(g, a, false)) {
    case Closing::kTooMuch: return Refused(kTooMuch);
    case Closing::kChanged: return std::nullopt;
    case Closing::kClosed: break;
  }
  AnnounceSale(g, a, bidder_name);
  return Outcome{};
}

// A new bid: paid at once, the bid it beats goes back. Nothing when the auction changed
// meanwhile.
std::optional<Outcome> NewBid(Game& g, const AuctionState& a, const ResultSet& y, int bidder,
                              const std::string& bidder_name, int64_t price) {
  int64_t bid = std::max<int64_t>(std::llabs(price), static_cast<int64_t>(a.price) + kSmallestRaise);
  if (!FitsColumn(bid)) return Refused(kTooMuch);
  if (y.Int64(column::kSilver) < bid) return Refused("你的银两不够参加。");
  int64_t now = g.GetClock().NowSeconds();
  DbTransaction tx(g.Db());
  if (g.Db().Execute(std::string("update jade_auction set Bidder=?,Price=?,BidTime=?,LastEvent=?") + kAsRead,
                     AsRead(a, {bidder, static_cast<long long>(bid), now, now})) != 1) {
    return std::nullopt;
  }
  Characters chars(g.Db());
  if (!chars.Debit(bidder, column::kSilver, bid)) return Refused("你的银两不够参加。");
  if (a.bidder != 0 && !chars.Credit(a.bidder, column::kSilver, a.price)) return Refused(kTooMuch);
  tx.Commit();
  Announce(g, "竞买", bidder_name, a.goods_name, "<b>%1叫价" + std::to_string(bid) + "两竞买%2</b>");
  return Outcome{};
}

}  // namespace

AuctionState CurrentAuction(Game& g) {
  auto row = g.Db().Query("select Seller,Goods,GoodsName,Bidder,Price,BidTime,LastEvent from jade_auction where ID=1");
  if (row.Eof()) return {};
  return AuctionState{row.Int("Seller"), row.Int("Goods"),    row.Text("GoodsName"),   row.Int("Bidder"),
                      row.Int("Price"),  row.Int64("BidTime"), row.Int64("LastEvent")};
}

bool OpenAuction(Game& g, const AuctionState& a) {
  return g.Db().Execute("insert into jade_auction(ID,Seller,Goods,GoodsName,Bidder,Price,BidTime,LastEvent) "
                        "values(1,?,?,?,?,?,?,?) on conflict (ID) do nothing",
                        {a.seller, a.goods, a.goods_name, a.bidder, a.price, a.bid_time, a.last_event}) == 1;
}

void EndLapsedAuction(Game& g) {
  int lapse = g.settings.AuctionLapse;
  if (lapse < 1 || !OwnsSingleton(g, kAuctionLease)) return;
  AuctionState a;
  Outcome refusal = Guarded(g, "拍卖结束", 0, "", [&]() -> Outcome {
    a = CurrentAuction(g);
    if (!a.Running() || g.GetClock().NowSeconds() - a.last_event < int64_t{lapse} * 60) return {};
    std::string seller_name = NameOf(g, a.seller), bidder_name = a.bidder != 0 ? NameOf(g, a.bidder) : "";
    Closing closed = Close(g, a, true);
    if (closed == Closing::kTooMuch) return Refused(kTooMuch);
    if (closed == Closing::kChanged) return {};  // a bid came meanwhile, or the auction passed to another owner
    if (a.bidder != 0) {
      AnnounceSale(g, a, bidder_name);
    } else {
      Announce(g, "流拍", seller_name, a.goods_name,
               "<b>%2拍卖了" + std::to_string(lapse) + "分钟无人出价，已退还给%1</b>");
    }
    return {};
  });
  // A sale whose price the seller's silver cannot take stays open; the next minute tries again.
  if (!refusal.text.empty()) g.LogFailure("拍卖结束", std::to_string(a.seller), refusal.text);
}

Outcome StartAuction(const CommandLine& l, int goods, int64_t price) {
  Game& g = l.game;
  int seller = l.Speaker().ID;
  return Guarded(g, "拍卖", seller, "调用拍卖物品程序时出错。", [&]() -> Outcome {
    if (CurrentAuction(g).Running()) return Refused("现在已经有人在进行拍卖。");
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
    AuctionState a{seller, goods, w.Text("C2"), 0, static_cast<int32_t>(reserve), 0, g.GetClock().NowSeconds()};
    DbTransaction tx(g.Db());  // the seller gives the goods up as the auction opens
    // Taken only while the list is still the one read: the auction holds the goods now.
    if (Characters(g.Db()).Change(seller).Set(column::kGoods, list).Where("C20=?", {held}).Run() != 1) {
      return Refused("你没有想要拍卖的物品！");
    }
    if (!OpenAuction(g, a)) return Refused("现在已经有人在进行拍卖。");  // another process's came first
    tx.Commit();
    Announce(g, "拍卖", l.Speaker().Name, a.goods_name,
             "<B>%1拍卖%2(ID" + std::to_string(goods) + ")了，底价是" + std::to_string(a.price) + "两</b>");
    return {};
  });
}

Outcome BidAtAuction(const CommandLine& l, int64_t price) {
  Game& g = l.game;
  int bidder = l.Speaker().ID;
  const std::string& bidder_name = l.Speaker().Name;
  return Guarded(g, "竞买", bidder, "调用竟买物品程序时出错。", [&]() -> Outcome {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      AuctionState a = CurrentAuction(g);
      if (!a.Running()) return Refused("现在没有人进行拍卖。");
      const SessionCheck& session = l.Session();
      if (!session.Valid()) return Refused("你未登录，不能参加拍卖。");
      const ResultSet& y = session.row;
      if (static_cast<int64_t>(y.Text(column::kGoods).size()) >= static_cast<int64_t>(g.settings.WP_Max_Length) - 3) {
        return Refused("你已经拥有太多的物品了！");
      }
      std::optional<Outcome> out =
          a.bidder == bidder ? CloseSale(g, a, bidder_name) : NewBid(g, a, y, bidder, bidder_name, price);
      if (out) return *out;
    }
    throw std::runtime_error("the auction kept changing under the bid");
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
