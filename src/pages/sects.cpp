#include "pages/sects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "db/characters.h"
#include "db/game_data.h"
#include "game/definitions.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "pages/credentials.h"
#include "pages/costs.h"
#include "pages/list_page.h"
#include "pages/page_util.h"
#include "platform/encoding.h"
#include "platform/ini_file.h"

namespace jade {

namespace {

constexpr const char* kFoundingCard = "创派卡";
constexpr const char* kSeizingCard = "夺位卡";
constexpr const char* kMember = "弟子";
constexpr const char* kLeader = "掌门";
constexpr const char* kLeft = "(离派)";
constexpr const char* kExpelled = "(开除)";

// Protected sects (ProtectMP) cannot be founded by players nor seized. Nor can "无", the
// mark of no sect (a sect of that name would count every sectless character as its
// member), or an empty name.
bool IsProtectedSect(const Settings& s, const std::string& name) {
  return s.ProtectMP.find(";" + name + ";") != std::string::npos;
}
bool IsReservedSectName(const Settings& s, const std::string& name) {
  return name.empty() || name == kNone || IsProtectedSect(s, name);
}

// A name typed for a new sect without the blanks around it (also the full-width blank), so
// that " 管理员" is tested as 管理员.
std::string TrimmedName(const std::string& name) {
  auto blank = [&](size_t i, size_t n) {
    return n == 1 ? name[i] == ' ' || name[i] == '\t' : name.compare(i, n, "\xA1\xA1") == 0;
  };
  size_t begin = 0, end = 0;  // what is kept: from the first character that is no blank to the last
  for (size_t i = 0; i < name.size();) {
    size_t n = WireCharLength(name, i);
    if (!blank(i, n)) {
      if (end == 0) begin = i;
      end = i + n;
    }
    i += n;
  }
  return name.substr(begin, end - begin);
}

// A new sect's name is Chinese characters only (no look-alike of a protected sect with a
// stray sign in it) and short enough; "" when it is.
std::string SectNameRefusal(const std::string& name) {
  if (name.empty() || HasSingleByteChar(name)) return "门派名称只能由汉字组成。";
  return TooLongText({{"门派名称", name, kNameTextBytes}});
}

// The id of a carried piece of goods with that name, if the character carries one.
std::optional<std::string> CarriedCard(Game& g, const std::string& list, std::string_view card) {
  for (ResultSet w = RowsOfIdList(g, "select ID,C2 from W", list); !w.Eof(); w.Next()) {
    if (w.Text("C2") == card) return w.Text("ID");
  }
  return std::nullopt;
}

// The list without one copy of the card.
std::string WithoutCard(std::string list, const std::string& card) {
  RemoveListItem(list, card);
  return list;
}

// Out of the sect with a mark, more killing aura and less reputation; false (nothing changed)
// when the aura or the reputation would not fit.
bool LeaveWithPenalty(CharacterChange change, const char* mark) {
  return change.Set(column::kSect, kNone)
             .Set(column::kIdentity, mark)
             .Add(column::kKillingAura, kBreakingTiesPenalty)
             .Add(column::kRepute, -kBreakingTiesPenalty)
             .Run() == 1;
}

// The answer of a page that changed the character's sect carries the new MP cookie, so
// that the fellow members' list shows the sect at once.
PageAnswer WithSectCookie(std::string page, const std::string& sect) {
  return PageAnswer(std::move(page), SetTextCookie("MP", sect));
}

}  // namespace

void AnnounceToRooms(Game& g, std::string_view kind, std::string_view second_name, std::string_view text) {
  g.BroadcastToRooms(Outcome{
      .text = std::string(text), .kind = std::string(kind), .target = std::string(second_name), .extra = "msg.gif"});
}

std::optional<WageRound> WageSince(const Settings& s, int64_t base, int64_t total) {
  WageRound round;
  if (base < total) {
    int64_t growth = total - base;
    int64_t rate = s.SetGongZi;
    if (rate > 0 && growth > std::numeric_limits<int64_t>::max() / rate) return std::nullopt;
    round.wage = growth * rate / 10;
    round.base = total;
    round.grown = true;
  } else {
    round.base = std::max<int64_t>(0, base - 10 * static_cast<int64_t>(s.GetGongZi));
  }
  if (!FitsColumn(round.wage) || !FitsColumn(round.base)) return std::nullopt;
  return round;
}

int64_t WageToday(Game& g) { return static_cast<int64_t>(std::floor(g.GetClock().NowDayNumber())); }

bool WageTooEarly(Game& g, int64_t last_day) { return WageToday(g) - last_day <= g.settings.GongZiDate; }

std::string WageWaitText(const Settings& s) { return std::to_string(s.GongZiDate) + "天的时间还没有过去，你急什么？"; }

// ---------------------------------------------------------------------------------------
// The list of sects and the fellow members

PageAnswer SectListPage(PageCall& call) {
  Game& g = call.game;
  auto p = g.Db().Query("select ID,C1,C2,C3,C4,C5,N1 from P order by N1 desc,ID");
  std::string count = std::to_string(p.RowCount());
  ListPage shown = PageOfList(p.RowCount(), FormInt(call, "Page"), g.settings.PageSize);
  std::string page = "<p>江 湖 门 派 列 表</P>" + ListOpening(g, "<td>门派名<td>正邪<td>掌门人<td>弟子数<td>说明<td>操作设置");
  p.Skip(shown.skip);
  for (size_t n = 0; n < shown.limit && !p.Eof(); ++n, p.Next()) {
    // The settings form gets the current description in its query.
    page += TablePiece(g, TableLine::kBodyRow) + Cell(HtmlText(p.Text("C1"))) + Cell(HtmlText(p.Text("C5"))) +
            Cell(HtmlText(p.Text("C2"))) + Cell(p.Text("N1")) + Cell(HtmlText(p.Text("C4"))) +
            "<td><a href=SetMP.htm?" + UrlComponent(p.Text("C4")) + ">掌门设置</a>";
    if (p.Text("C3") == "1") page += " | <a href=JoinMP.xsl?ID=" + p.Text("ID") + ">加入本派</a>";
  }
  return page + "</table>\r\n" + BuildPager("?", shown.page, shown.last, "共" + count + "个门派");
}

PageAnswer FellowMembersPage(PageCall& call) {
  Game& g = call.game;
  // A player's sect is his row's: the cookie is stale after he joined in a room.
  const SessionCheck& session = call.session;
  std::string sect = session.Valid() ? session.row.Text(column::kSect) : ReadTextCookie(call.request.cookies, "MP");
  auto y = g.Db().Query("select C3,C4,C9,C5 from Y where C8=? and C11<>? order by ID", {sect, state::kDead});
  ListPage shown = PageOfList(y.RowCount(), FormInt(call, "Page"), g.settings.PageSize);
  std::string page = "<P>" + HtmlText(sect) + "同门名单</P>" + ListOpening(g, "<td>姓名<td>性别<td>身份<td>伴侣<td>掌门操作");
  y.Skip(shown.skip);
  for (size_t n = 0; n < shown.limit && !y.Eof(); ++n, y.Next()) {
    std::string name = y.Text("C3");
    page += TablePiece(g, TableLine::kBodyRow) + Cell(HtmlText(name)) + Cell(HtmlText(y.Text("C4"))) +
            Cell(HtmlText(y.Text("C9"))) + Cell(HtmlText(y.Text("C5"))) + "<td><a href=LiPai.xsl?Name=" +
            UrlComponent(name) + ">逐出本派</a>";
  }
  page += "</table>\r\n" + BuildPager("?", shown.page, shown.last, std::to_string(y.RowCount()) + "条记录");
  g.Db().Execute("update P set N1=? where C1=?", {static_cast<long long>(y.RowCount()), sect});
  return page;
}

// ---------------------------------------------------------------------------------------
// Joining, founding, the leader's settings

PageAnswer JoinSectPage(PageCall& call) {
  Game& g = call.game;
  auto refuse = [&](std::string_view text) { return Message(g, "L", "错误", text); };
  const SessionCheck& session = call.session;
  if (session.outcome == SessionCheck::Outcome::kNotLoggedIn) return refuse("你未登录江湖，请退出重新登录。");
  if (!session.Valid()) return refuse("你未登录江湖。");
  int id = session.id;
  const ResultSet& y = session.row;
  if (y.Text(column::kSect) != kNone) return refuse("你已经有门派了，请先离派。");
  auto sect_id = ParseInt32(FormText(call, "ID"));
  auto p = sect_id ? g.Db().Query("select C1,C3 from P where ID=? LIMIT 1", {*sect_id}) : ResultSet();
  if (p.Eof()) return refuse("江湖中并无此门派。");
  if (p.Text("C3") != "1") return refuse("本派不允许随便加入。");
  std::string sect = p.Text("C1");
  Characters(g.Db()).Change(id).Set(column::kSect, sect).Set(column::kIdentity, kMember).Run();
  AnnounceToRooms(g, "入派", y.Text(column::kName), "%2加入" + ScriptText(sect) + "这个门派");
  return WithSectCookie(Message(g, "J", "提示", "你成功地加入" + HtmlText(sect)), sect);
}

PageAnswer CreateSectPage(PageCall& call) {
  Game& g = call.game;
  if (call.session.outcome == SessionCheck::Outcome::kNotLoggedIn) return kNotLoggedInScript;
  if (auto refusal = FounderRefusal(call, "只有会员才可以自创门派！")) return *refusal;
  int id = call.session.id;
  const ResultSet& y = call.session.row;
  std::string list = y.Text(column::kGoods);
  auto card = CarriedCard(g, list, kFoundingCard);
  if (!card) return Refuse(g, "自创门派需要使用道具创派卡一张");
  std::string name = TrimmedName(FormText(call, "Name"));
  std::string description = FormText(call, "URL");
  std::string refusal = SectNameRefusal(name);
  if (refusal.empty()) refusal = TooLongText({{"门派说明", description, kDescriptionTextBytes}});
  if (!refusal.empty()) return Refuse(g, refusal);
  if (IsReservedSectName(g.settings, name) || !g.Db().Query("select ID from P where C1=? LIMIT 1", {name}).Eof()) {
    return Refuse(g, "该门派已经存在或已经设置为保留！");
  }
  if (description.empty()) description = kNone;
  std::string founder = y.Text(column::kName);
  DbTransaction tx(g.Db());  // the sect, its leader and the spent card together
  g.Db().Execute("insert into P(C1,C2,C3,C4,C5) values(?,?,'0',?,'中')", {name, founder, description});
  Characters(g.Db())
      .Change(id)
      .Set(column::kSect, name)
      .Set(column::kIdentity, kLeader)
      .Set(column::kGoods, WithoutCard(list, *card))
      .Run();
  tx.Commit();
  AnnounceToRooms(g, "夺位", founder, "%2创建了江湖门派“" + ScriptText(name) + "”。");
  return WithSectCookie(Message(g, "J", "恭喜", "你成功地创造了一个门派！"), name);
}

PageAnswer SectSettingsPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  std::string sect = session.row.Text(column::kSect);
  if (sect == kNone || !IsLeaderIdentity(g.definitions, session.row.Text(column::kIdentity))) {
    return Refuse(g, "你不是该门派的掌门人或你没有加入门派。");
  }
  std::string rule = FormText(call, "XZ"), description = FormText(call, "BBS"), side = FormText(call, "ZX");
  std::string too_long = TooLongText({{"入派规定", rule, kTitleTextBytes},
                                      {"门派说明", description, kDescriptionTextBytes},
                                      {"正邪", side, kTitleTextBytes}});
  if (!too_long.empty()) return Refuse(g, too_long);
  g.Db().Execute("update P set C3=?,C4=?,C5=? where C1=?", {rule, description, side, sect});
  return Message(g, "J", "提示", "修改设置成功！");
}

// ---------------------------------------------------------------------------------------
// Seizing the leadership

namespace {

// The leadership can be taken when nobody holds it: no leader named, no such character,
// or one who left the sect or lost his title; otherwise only by higher 修行 (N4).
bool LeadershipOpen(Game& g, const std::string& sect, const std::string& leader, int64_t seizer_level) {
  if (leader == kNone) return true;
  auto old = g.Db().Query("select C8,C9,N4 from Y where C3=? LIMIT 1", {leader});
  return old.Eof() || old.Text("C8") != sect || !IsLeaderIdentity(g.definitions, old.Text("C9")) ||
         old.Int64("N4") < seizer_level;
}

}  // namespace

PageAnswer SeizeSectPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  const ResultSet& y = session.row;
  std::string list = y.Text(column::kGoods);
  auto card = CarriedCard(g, list, kSeizingCard);
  if (!card) return Refuse(g, "你没有道具《夺位卡》！");
  std::string sect = y.Text(column::kSect);
  auto p = g.Db().Query("select C2 from P where C1=? LIMIT 1", {sect});
  if (p.Eof()) return Refuse(g, "你没有加入门派！");
  std::string leader = p.Text("C2"), name = y.Text(column::kName);
  bool seized = LeadershipOpen(g, sect, leader, y.Int64(column::kLevel)) && !IsProtectedSect(g.settings, sect);
  DbTransaction tx(g.Db());  // the card is spent with the change it makes, won or lost
  if (seized) {
    // The old leader steps down in this sect only; a title he holds elsewhere stays.
    Characters chars(g.Db());
    chars.ChangeWhere("C3=? and C8=? and ID<>?", {leader, sect, session.id}).Set(column::kIdentity, kMember).Run();
    g.Db().Execute("update P set C2=? where C1=?", {name, sect});
    chars.Change(session.id).Set(column::kIdentity, kLeader).Set(column::kGoods, WithoutCard(list, *card)).Run();
  } else {
    Characters(g.Db()).Set(session.id, column::kGoods, WithoutCard(list, *card));
  }
  tx.Commit();
  if (!seized) return Refuse(g, "夺掌门之位失败，继续努力吧！");
  AnnounceToRooms(g, "夺位", name, "%2夺取了" + ScriptText(sect) + "掌门人之位。");
  return Message(g, "J", "恭喜", "你成功地夺取了" + HtmlText(sect) + "掌门之位！");
}

// ---------------------------------------------------------------------------------------
// Leaving and expelling

namespace {

PageAnswer LeaveSect(Game& g, const SessionCheck& session) {
  const ResultSet& y = session.row;
  std::string sect = y.Text(column::kSect), name = y.Text(column::kName);
  if (!LeaveWithPenalty(Characters(g.Db()).Change(session.id), kLeft)) return Refuse(g, kTooMuchText);
  AnnounceToRooms(g, "离派", name, "%2离开了" + ScriptText(sect) + "这个门派");
  return WithSectCookie(Message(g, "J", "离派", "你离开了" + HtmlText(sect) + "这个门派"), kNone);
}

PageAnswer ExpelMember(Game& g, const SessionCheck& session, const std::string& member) {
  const ResultSet& y = session.row;
  if (!IsLeaderIdentity(g.definitions, y.Text(column::kIdentity))) return Refuse(g, "你不是门派的负责人");
  std::string sect = y.Text(column::kSect);
  auto target = g.Db().Query("select ID,C8,N15,N16 from Y where C3=? LIMIT 1", {member});
  if (target.Eof()) return Refuse(g, "江湖中查无 " + HtmlText(member) + " 此人");
  // Without a sect of his own a leader has no members: a sectless stranger is none of his.
  if (sect == kNone || target.Text("C8") != sect) return Refuse(g, HtmlText(member) + "不是你门派的人");
  if (!LeaveWithPenalty(Characters(g.Db()).Change(target.Int("ID")), kExpelled)) return Refuse(g, kTooMuchText);
  AnnounceToRooms(g, "开除", member, "%2被掌门逐出了" + ScriptText(sect) + "这个门派");
  return Message(g, "J", "逐出", "你把" + HtmlText(member) + "逐出了" + HtmlText(sect));
}

}  // namespace

PageAnswer LeaveSectPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  std::string member = FormText(call, "Name");
  return member.empty() ? LeaveSect(g, session) : ExpelMember(g, session, member);
}

// ---------------------------------------------------------------------------------------
// The leader's wage

PageAnswer LeaderWagePage(PageCall& call) {
  Game& g = call.game;
  const Settings& s = g.settings;
  if (s.SetGongZi < 1) return Refuse(g, "本站设置为不允许掌门领工资！");
  const SessionCheck& session = call.session;
  if (!session.Valid()) return session.Refusal(s);
  const ResultSet& y = session.row;
  if (!IsLeaderIdentity(g.definitions, y.Text(column::kIdentity))) return Refuse(g, "你不是一个门派的负责人");
  std::string sect = y.Text(column::kSect);
  auto p = g.Db().Query("select C2,N2,N3 from P where C1=? LIMIT 1", {sect});
  if (p.Eof()) return Refuse(g, "你的门派不存在！");
  if (p.Text("C2") != y.Text(column::kName)) return Refuse(g, "你不是" + HtmlText(sect) + "的负责人");
  // Asking costs the fee, also too early; it never drives the silver in hand below zero.
  int64_t fee = std::max(s.GetGongZi, 0);
  if (y.Int64(column::kSilver) < fee) return Refuse(g, "你的银两不够。");
  Characters chars(g.Db());
  if (WageTooEarly(g, p.Int64("N3"))) {
    if (!chars.Debit(session.id, column::kSilver, fee)) return Refuse(g, "你的银两不够。");
    return Refuse(g, WageWaitText(s));
  }
  auto total = g.Db().Query("select sum(N5) from Y where C8=? and C11=?", {sect, state::kNormal});
  auto round = WageSince(s, p.Int64("N2"), total.Int64(size_t{0}));
  if (!round) return Refuse(g, kTooMuchText);
  DbTransaction tx(g.Db());  // the sect's bookkeeping and the leader's purse together
  g.Db().Execute("update P set N2=?,N3=? where C1=?", {round->base, WageToday(g), sect});
  if (chars.Change(session.id).Take(column::kSilver, fee).Add(column::kDeposit, round->wage).Run() != 1) {
    return Refuse(g, kTooMuchText);
  }
  tx.Commit();
  std::string wage = std::to_string(round->wage);
  if (round->grown) AnnounceToRooms(g, "工资", sect, "%2掌门人从钱庄领取了" + wage + "两的门派工资。");
  return Refuse(g, "你共领取掌门工资" + wage + "两，继续努力争取下次多领。");
}

}  // namespace jade
