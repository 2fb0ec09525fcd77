#include "actions/feast.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

#include "chat/room.h"
#include "db/characters.h"
#include "game/game.h"
#include "game/guard.h"
#include "game/page_frame.h"
#include "game/session.h"
#include "pages/list_page.h"
#include "pages/page_util.h"

namespace jade {

namespace {

// The doubled backslash puts a backslash and an n into the text as two characters, not a line
// break.
const char* const kNotLoggedIn = "你未登录，系统拒绝访问该页\\n请关闭本窗口重新登录。";
const char* const kFeastRunning = "酒楼正在宴客中，请稍候一会儿。";
const char* const kNoFeast = "酒楼现在没有人宴客。";

void AnnounceFeast(Game& g, const std::string& host_name, const std::string& text) {
  g.BroadcastToRooms(Outcome{.text = text, .colour = "blue", .kind = "酒席", .target = host_name});
}

}  // namespace

FeastState CurrentFeast(Game& g) {
  auto row = g.Db().Query(
      "select Host,HostName,Dish,Guests,Places,Fee,StartTime,Seats,ForcePerGuest,LifePerGuest from jade_feast where ID=1");
  if (row.Eof()) return {};
  return FeastState{row.Int("Host"),  row.Text("HostName"), row.Text("Dish"),  row.Text("Guests"),
                    row.Int("Places"), row.Int("Fee"),       row.Int64("StartTime"), row.Int("Seats"),
                    row.Int("ForcePerGuest"), row.Int("LifePerGuest")};
}

bool OpenFeast(Game& g, const FeastState& f) {
  return g.Db().Execute("insert into jade_feast(ID,Host,HostName,Dish,Guests,Places,Fee,StartTime,Seats,ForcePerGuest,"
                        "LifePerGuest) values(1,?,?,?,?,?,?,?,?,?,?) on conflict (ID) do update set Host=excluded.Host,"
                        "HostName=excluded.HostName,Dish=excluded.Dish,Guests=excluded.Guests,Places=excluded.Places,"
                        "Fee=excluded.Fee,StartTime=excluded.StartTime,Seats=excluded.Seats,"
                        "ForcePerGuest=excluded.ForcePerGuest,LifePerGuest=excluded.LifePerGuest "
                        "where jade_feast.Places<=0 or jade_feast.StartTime<=?",
                        {f.host, f.host_name, f.dish, f.guests, f.places, f.fee, f.start_time, f.seats,
                         f.force_per_guest, f.life_per_guest, f.start_time - kFeastSeconds}) == 1;
}

// A fresh state has no places and so counts as not running. The end is exclusive: a feast started
// at second 1000 is open at 1599 and closed at 1600.
bool FeastRunning(const FeastState& f, int64_t now) { return f.places > 0 && now - f.start_time < kFeastSeconds; }

namespace {

// Asked before the operation; when the database fails, as leads to the operation, which
// answers with its error text.
bool FeastRunningNow(Game& g, bool on_failure) {
  return RunGuarded(
      g, [] { return GuardSite{"酒席", 0}; }, [on_failure] { return on_failure; },
      [&] { return FeastRunning(CurrentFeast(g), g.GetClock().NowSeconds()); });
}

}  // namespace

Outcome HoldFeast(Game& g, const SessionCheck& session, int64_t fee, int dish, NameEscape escape) {
  if (!session.Valid()) return Refused("你是否未登录？");
  return Guarded(g, "宴请", session.id, "调用宴请程序时出错。", [&]() -> Outcome {
    int host = session.id;
    const ResultSet& y = session.row;
    auto w = g.Db().Query("select C2,C5,N1,N2,N3,N4,N12 from W where ID=? and C1=? LIMIT 1", {dish, "酒席"});
    if (w.Eof()) return Refused("酒楼无此酒席。");
    if (w.Int64("N1") <= 0) return Refused("酒楼暂时无法提供该酒席。");
    int64_t price = std::max<int64_t>(w.Int64("N2"), 0);
    if (y.Int64("N6") < price) return Refused("你的银两不够办该酒席。");
    int64_t places = std::max<int64_t>(w.Int64("N12"), 1);
    if (fee <= 0 || !FitsColumn(fee) || !FitsColumn(places)) return Refused(kTooMuchText);
    FeastState f;
    f.host = host;
    f.host_name = y.Text("C3");
    f.dish = w.Text("C2");
    f.places = f.seats = static_cast<int32_t>(places);
    f.fee = static_cast<int32_t>(fee);
    f.force_per_guest = static_cast<int32_t>(w.Int64("N3") / places);
    f.life_per_guest = static_cast<int32_t>(w.Int64("N4") / places);
    f.start_time = g.GetClock().NowSeconds();
    DbTransaction tx(g.Db());  // the tavern serves one dish, the host pays and waits to attend
    if (!OpenFeast(g, f)) return Refused(kFeastRunning);  // another process's came first
    g.Db().Execute("update W set N1=N1-1 where ID=?", {dish});
    bool paid = Characters(g.Db())
                    .Change(host)
                    .Take(column::kSilver, price)
                    .Set(column::kLastLogin, g.GetClock().NowDayNumber() + kFeastLockDays)
                    .Run() == 1;
    if (!paid) return Refused("你的银两不够办该酒席。");
    tx.Commit();
    AnnounceFeast(g, f.host_name, "<b>" + ScriptText(w.Text("C5")) + "，赴宴只需礼金" + std::to_string(fee) + "两。</b>");
    return Done("办酒席 <B>" + escape(f.dish) + "</B> 成功。");
  });
}

namespace {

// The guest takes a place at the feast as read: false (nothing written) when it changed
// meanwhile (another guest, in another process, took one) or is over.
std::optional<Outcome> TakePlace(Game& g, const FeastState& f, const SessionCheck& session, NameEscape escape) {
  int guest = session.id;
  const ResultSet& y = session.row;
  double today = g.GetClock().NowDayNumber();
  if (!FeastRunning(f, g.GetClock().NowSeconds())) return Refused(kNoFeast);
  if (today < y.Double("D2")) return Refused("你刚刚参加过宴会。");
  if (y.Int64("N6") < f.fee) return Refused("你的银两不够赴宴礼金。");
  if (!FitsColumn(y.Int64("N1") + f.force_per_guest) || !FitsColumn(y.Int64("N2") + f.life_per_guest)) {
    return Refused(kTooMuchText);
  }
  bool last = f.places <= 1;
  std::string guests = f.guests + y.Text("C3") + "、";
  DbTransaction tx(g.Db());  // the guest eats and pays, the fee goes to the charity fund
  if (g.Db().Execute("update jade_feast set Places=Places-1,Guests=? where ID=1 and Host=? and StartTime=? and Places=?",
                     {guests, f.host, f.start_time, f.places}) != 1) {
    return std::nullopt;
  }
  Characters chars(g.Db());
  bool paid = chars.Change(guest)
                  .Add(column::kInnerForce, f.force_per_guest)
                  .Add(column::kLife, f.life_per_guest)
                  .Take(column::kSilver, f.fee)
                  .Set(column::kLastLogin, today + kFeastLockDays)
                  .Run() == 1;
  if (!paid) return Refused("你的银两不够赴宴礼金。");
  g.Db().Execute("update C set N3=N3+?", {static_cast<int64_t>(f.fee)});
  if (last) chars.Change(f.host).Add(column::kRepute, f.seats).Run();
  tx.Commit();
  if (last) {
    AnnounceFeast(g, f.host_name, "<b>%2的酒席已经被客人" + ScriptText(guests) + "等吃光，%2增加了" +
                                      std::to_string(f.seats) + "点声望。</b>");
  }
  return Done("你参加了" + escape(f.host_name) + "举办的宴会。花礼金" + std::to_string(f.fee) + "两，增加生命" +
              std::to_string(f.life_per_guest) + "点,内力" + std::to_string(f.force_per_guest) + "点");
}

// A step that finds the feast changed by another process meanwhile judges it again.
constexpr int kAttempts = 3;

}  // namespace

Outcome AttendFeast(Game& g, const SessionCheck& session, NameEscape escape) {
  if (!session.Valid()) return Refused("你是否未登录？");
  return Guarded(g, "赴宴", session.id, "调用赴宴程序时出错。", [&]() -> Outcome {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      if (std::optional<Outcome> out = TakePlace(g, CurrentFeast(g), session, escape)) return *out;
    }
    throw std::runtime_error("the feast kept changing under the guest");
  });
}

// ---------------------------------------------------------------------------------------
// Commands and pages

namespace {

// The host's or the guest's line: the feast's outcome, its session read in the operation's
// guard (the row re-checks it with the operation's columns).
Outcome Tell(const CommandLine& l, const char* what, const char* failure, const char* colour,
             const std::function<Outcome(const SessionCheck&)>& op) {
  Outcome out = Guarded(l.game, what, l.Speaker().ID, failure, [&] { return op(l.Session()); });
  if (out.to == Audience::kSpeaker) return Refuse(l, "red", true, out.text);
  return {.text = out.text, .colour = colour, .kind = "酒席", .speaker = l.Speaker().Name};
}

// These two give the escapes the exact signature of NameEscape. The caller chooses, because the
// outcome text ends either in a chat script or in a page; the announcements to the rooms use
// ScriptText in both cases.
std::string NameForScript(std::string_view v) { return ScriptText(v); }
std::string NameForPage(std::string_view v) { return HtmlText(v); }

PageAnswer Answer(PageCall& call, const std::string& text) { return Message(call.game, "J", "提示", text); }

}  // namespace

namespace {

const char* const kFeastFormat = "命令格式错，正确格式是：/宴请 酒席ID 礼金数量。";
int64_t FeeOf(const CommandLine& l) { return l.c.empty() ? kDefaultFeastFee : FormNumber(l.c); }
bool Feasting(const CommandLine& l) { return FeastRunningNow(l.game, false); }
bool NotFeasting(const CommandLine& l) { return !FeastRunningNow(l.game, true); }

const RefusalRule kHoldFeastList[] = {
    {[](const CommandLine& l) { return l.b.empty() && l.c.empty(); }, kFeastFormat},
    {Feasting, kFeastRunning},
    {[](const CommandLine& l) { return FeeOf(l) <= 0; }, kFeastFormat},
};
const RefusalRule kAttendFeastList[] = {{NotFeasting, kNoFeast}};

}  // namespace

constinit const RefusalRules kHoldFeastRules = kHoldFeastList;
constinit const RefusalRules kAttendFeastRules = kAttendFeastList;

Outcome HoldFeastCommand(const CommandLine& l) {
  int64_t fee = FeeOf(l);
  return Tell(l, "宴请", "调用宴请程序时出错。", "green",
              [&](const SessionCheck& s) { return HoldFeast(l.game, s, fee, FormNumber(l.b), NameForScript); });
}

Outcome AttendFeastCommand(const CommandLine& l) {
  return Tell(l, "赴宴", "调用赴宴程序时出错。", "blue",
              [&](const SessionCheck& s) { return AttendFeast(l.game, s, NameForScript); });
}

PageAnswer TreatPage(PageCall& call) {
  Game& g = call.game;
  if (FeastRunningNow(g, false)) return Answer(call, kFeastRunning);
  if (call.session.outcome == SessionCheck::Outcome::kNotLoggedIn) return Answer(call, kNotLoggedIn);
  int dish = FormNumber(FormText(call, "ID"));
  return Answer(call, HoldFeast(g, call.session, kPageFeastFee, dish, NameForPage).text);
}

PageAnswer FeastPage(PageCall& call) {
  Game& g = call.game;
  if (!FeastRunningNow(g, true)) return Answer(call, kNoFeast);
  if (call.session.outcome == SessionCheck::Outcome::kNotLoggedIn) return Answer(call, kNotLoggedIn);
  return Answer(call, AttendFeast(g, call.session, NameForPage).text);
}

}  // namespace jade
