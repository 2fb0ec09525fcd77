#include "pages/law.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "pages/list_page.h"
#include "pages/page_util.h"
#include "platform/clock.h"
#include "platform/ini_file.h"

namespace jade {

namespace {

// The states of custody; the sweep and the officers' pages put characters in them.
constexpr const char* kCustodySql = "(C11='狱' or C11='刑' or C11='拘' or C11='禁')";

// The ID of the request's form as a number; none when it is no number, so that a request
// names one character or none.
std::optional<int> TargetId(const PageCall& call) { return ParseInt32(FormText(call, "ID")); }

std::string DateCell(const ResultSet& row) {
  return Cell(DateTimeText(CivilFromDayNumber(row.Double("D2"))));
}

// The reason of the last state change. A live session token is no reason and is never shown.
std::string ReasonCell(const ResultSet& row) {
  std::string reason = row.Text("C7");
  return Cell(IsValidSessionToken(reason) ? std::string() : HtmlText(reason));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The prisoners

PageAnswer PrisonersPage(PageCall& call) {
  Game& g = call.game;
  bool admin = ReadTextCookie(call.request.cookies, "MP") == g.settings.PowerAdmin;
  auto y = g.Db().Query("select ID,C3,C7,C8,C9,C11,D2 from Y where C11 in (?,?,?) order by D2 desc",
                        {state::kJail, state::kDetained, state::kCriminal});
  ListPage shown = PageOfList(y.RowCount(), FormInt(call, "Page"), g.settings.PageSize);
  std::string page = "<p>在 押 人 员 名 单</p>" +
                     ListOpening(g, std::string("<td>在押者<td>门派<td>身份<td>关押时间<td>位置<td>关押原因<td>操作") +
                                        (admin ? "<td>管理员" : ""));
  y.Skip(shown.skip);
  for (size_t n = 0; n < shown.limit && !y.Eof(); ++n, y.Next()) {
    std::string id = y.Text("ID");
    page += TablePiece(g, TableLine::kBodyRow) + Cell(HtmlText(y.Text("C3"))) + Cell(HtmlText(y.Text("C8"))) +
            Cell(HtmlText(y.Text("C9"))) + DateCell(y) + Cell(HtmlText(y.Text("C11"))) + ReasonCell(y) +
            "<td><a href=ShuChu.xsl?ID=" + id + ">赎出</a>";
    if (admin) page += "<td><a href=ZhanShou.xsl?ID=" + id + ">斩首</a>|<a href=ShiFang.xsl?ID=" + id + ">释放</a>";
  }
  return page + "</table>\r\n" + BuildPager("?", shown.page, shown.last, std::to_string(y.RowCount()) + "条记录");
}

PageAnswer RansomPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  int64_t price = std::max(0, g.settings.ShuChu);
  const char* broke = "你想到牢中赎人，无耐囊中空空如洗，只好望洋兴叹。";
  if (session.row.Int64(column::kSilver) < price) return Message(g, "L", "赎人", broke);
  // The ransom is paid before the prisoner is sought and stays paid if he is gone.
  if (!Characters(g.Db()).Debit(session.id, column::kSilver, price)) return Message(g, "L", "赎人", broke);
  auto target = TargetId(call);
  auto prisoner = target ? g.Db().Query("select C3 from Y where ID=? and C11=? LIMIT 1", {*target, state::kJail})
                         : ResultSet();
  if (prisoner.Eof()) return Message(g, "L", "赎出", "你来晚了一步，该犯人可能已经被……");
  Characters(g.Db()).Change(*target).Set(column::kState, state::kNormal).Where("C11=?", {state::kJail}).Run();
  return Message(g, "J", "赎出", "你成功地从牢中赎出了" + HtmlText(prisoner.Text("C3")));
}

namespace {

// Beheading and release are for the members of the administrators' sect; a character not
// in custody is left as he is, and the answer is the same.
PageAnswer JudgePrisoner(PageCall& call, const std::string& assignments) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  const std::string& admins = g.settings.PowerAdmin;
  if (session.row.Text(column::kSect) != admins) return Refuse(g, "你不是" + HtmlText(admins) + "无权操作。");
  auto target = TargetId(call);
  // An id that is no number is the statement's failure, not a success.
  if (!target) throw std::invalid_argument("the prisoner id is not a whole number");
  Characters(g.Db()).Change(*target).SetSql(assignments).Where(kCustodySql).Run();
  return Message(g, "J", "提示", "操作成功");
}

}  // namespace

// The death date starts the listing among the dead and the wait before the id is reused.
PageAnswer BeheadPage(PageCall& call) {
  return JudgePrisoner(call, "C1='斩首',C7='斩首',C11='死',D2=" + DateSql(call.game.settings));
}

PageAnswer ReleasePage(PageCall& call) {
  return JudgePrisoner(call, "C7='释放',C11='无',D2=" + DateSql(call.game.settings));
}

// ---------------------------------------------------------------------------------------
// Killing aura

PageAnswer RepentPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  int64_t points = FormInt(call, "Num");
  if (points < 0) points = 1;
  points = std::min<int64_t>(points, 100);
  int64_t price = static_cast<int64_t>(g.settings.ReKill) * points;
  const ResultSet& y = session.row;
  if (y.Int64(column::kSilver) < price) return Refuse(g, "减轻杀气失败，因为银两不够");
  DbTransaction tx(g.Db());  // the price goes to the charity fund with the aura it buys off
  if (Characters(g.Db()).Change(session.id).Take(column::kSilver, price).Add(column::kKillingAura, -points).Run() != 1) {
    return Refuse(g, kTooMuchText);
  }
  g.Db().Execute("update C set N3=N3+?", {price});
  tx.Commit();
  return Refuse(g, "你成功地减轻了杀气");
}

// ---------------------------------------------------------------------------------------
// The recently dead

PageAnswer RecentDeadPage(PageCall& call) {
  Game& g = call.game;
  auto y = g.Db().Query("select ID,C3,C7,C8,N4,D2 from Y where (C11=? or C11=?) and (" + DateSql(g.settings) +
                            ")-D2<? order by D2",
                        {state::kDead, state::kBeaten, g.settings.ShowDate});
  ListPage shown = PageOfList(y.RowCount(), FormInt(call, "Page"), g.settings.PageSize);
  std::string page = "<P>死 亡 人 员 名 单</P>" + ListOpening(g, "<td>死亡者<td>修行<td>门派<td>死亡时间<td>死亡原因<td>操作</tr>");
  y.Skip(shown.skip);
  for (size_t n = 0; n < shown.limit && !y.Eof(); ++n, y.Next()) {
    page += TablePiece(g, TableLine::kBodyRow) + Cell(HtmlText(y.Text("C3"))) + Cell(y.Text("N4")) +
            Cell(HtmlText(y.Text("C8"))) + DateCell(y) + ReasonCell(y) + "<td><a href=ReLife.xsl?ID=" +
            y.Text("ID") + ">复活</a>";
  }
  return page + "</table>" + BuildPager("?", shown.page, shown.last, std::to_string(y.RowCount()) + "条记录");
}

}  // namespace jade
