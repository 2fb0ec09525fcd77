#include "pages/masters.h"

#include <initializer_list>
#include <vector>

#include "db/characters.h"
#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "pages/costs.h"
#include "pages/list_page.h"
#include "pages/page_util.h"
#include "pages/sects.h"

namespace jade {

namespace {

constexpr const char* kExpelled = "(开除)";
constexpr const char* kBetrayed = "(叛师)";

// A list of the living characters bound to the player by a column (C6 master, C16
// introducer): title, heading, the cells of each row and, when given, a link per row to
// link_page with the character's name.
struct BondList {
  const char* title;
  const char* bond_column;
  const char* columns;
  const char* heading;
  std::vector<const char*> cells;
  const char* link_page;  // nullptr: no link
  const char* link_label;
  const char* counted;    // the count phrase: "共" + count + counted
};

const BondList kStudents = {"<p>我 的 弟 子 列 表</p>", "C6", "ID,C3,C4,C8,C9,C5",
                            "<td>姓名<td>性别<td>门派<td>身份<td>伴侣<td>操作", {"C3", "C4", "C8", "C9", "C5"},
                            "KaiChu.xsl", "逐出", "个弟子"};
const BondList kRecruits = {"<p>我 的 拉 人 名 单</p>", "C16", "C3,C4,C5,C8,C9,N5",
                            "<td>姓名<td>性别<td>伴侣<td>门派<td>身份<td>经验", {"C3", "C4", "C5", "C8", "C9", "N5"},
                            nullptr, nullptr, "人"};

// The list is the player's own: the name comes from the session's row, never a cookie.
PageAnswer BondListPage(PageCall& call, const BondList& list) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  auto y = g.Db().Query(std::string("select ") + list.columns + " from Y where " + list.bond_column +
                            "=? and C11<>? order by ID",
                        {session.row.Text(column::kName), state::kDead});
  ListPage shown = PageOfList(y.RowCount(), FormInt(call, "Page"), g.settings.PageSize);
  std::string page = list.title + ListOpening(g, list.heading);
  y.Skip(shown.skip);
  for (size_t n = 0; n < shown.limit && !y.Eof(); ++n, y.Next()) {
    page += TablePiece(g, TableLine::kBodyRow);
    for (const char* cell : list.cells) page += Cell(HtmlText(y.Text(cell)));
    if (list.link_page) {
      page += std::string("<td><a href=") + list.link_page + "?Name=" + UrlComponent(y.Text("C3")) + ">" +
              list.link_label + "</a>";
    }
  }
  return page + "</table>\r\n" +
         BuildPager("?", shown.page, shown.last, "共" + std::to_string(y.RowCount()) + list.counted);
}

}  // namespace

PageAnswer StudentsPage(PageCall& call) { return BondListPage(call, kStudents); }

PageAnswer RecruitsPage(PageCall& call) {
  if (Cookie(call, "Name").empty()) return kNotLoggedInScript;
  if (!call.session.Valid()) return call.session.Refusal(call.game.settings);
  return BondListPage(call, kRecruits);
}

PageAnswer ExpelStudentPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  std::string master = session.row.Text(column::kName), student = FormText(call, "Name");
  auto y = g.Db().Query("select ID,C6 from Y where C3=? LIMIT 1", {student});
  if (y.Eof()) return Refuse(g, "操作失败，此人可能不存在。");
  if (y.Text("C6") != master) return Refuse(g, HtmlText(student) + "并非你的徒弟。");
  Characters(g.Db()).Set(y.Int("ID"), column::kMaster, kExpelled);
  AnnounceToRooms(g, "开除", master, "%2将弟子" + ScriptText(student) + "逐出师门。");
  return Message(g, "J", "提示", "你成功地将此人逐出");
}

PageAnswer LeaveMasterPage(PageCall& call) {
  Game& g = call.game;
  const SessionCheck& session = call.session;
  const ResultSet& y = session.row;
  // Also without a master: breaking away costs the same.
  bool done = Characters(g.Db())
                  .Change(session.id)
                  .Set(column::kMaster, kBetrayed)
                  .Add(column::kKillingAura, kBreakingTiesPenalty)
                  .Add(column::kRepute, -kBreakingTiesPenalty)
                  .Run() == 1;
  if (!done) return Refuse(g, kTooMuchText);
  AnnounceToRooms(g, "叛师", y.Text(column::kName), "%2背叛师门，声望下降。");
  return Message(g, "J", "提示", "背叛师门成功，但声望下降、杀气上升。");
}

// Whose experience pays the personal wage (PerGongZi): 10 the students, 11 students and
// recruits (each counted once), any other value the recruits.
int64_t PersonalWageExperience(Game& g, const std::string& name) {
  const char* group = g.settings.PerGongZi == 10   ? "C6=?"
                      : g.settings.PerGongZi == 11 ? "(C6=? or C16=?)"
                                                   : "C16=?";
  std::vector<DbParam> values{name};
  if (g.settings.PerGongZi == 11) values.emplace_back(name);
  values.emplace_back(state::kNormal);
  return g.Db().Query(std::string("select sum(N5) from Y where ") + group + " and C11=?", values).Int64(size_t{0});
}

PageAnswer PersonalWagePage(PageCall& call) {
  Game& g = call.game;
  const Settings& s = g.settings;
  if (s.SetGongZi < 1) return Refuse(g, "本站设置为不允许领取拉人工资！");
  const SessionCheck& session = call.session;
  if (!session.Valid()) return session.Refusal(s);
  const ResultSet& y = session.row;
  if (WageTooEarly(g, y.Int64(column::kWageDay))) return Refuse(g, WageWaitText(s));  // asking costs nothing
  // The fee never drives the silver in hand below zero.
  int64_t fee = std::max(s.GetGongZi, 0);
  if (y.Int64(column::kSilver) < fee) return Refuse(g, "你的银两不够。");
  std::string name = y.Text(column::kName);
  int64_t base = y.Int64(column::kWageBase);
  auto round = WageSince(s, base, PersonalWageExperience(g, name));
  if (!round) return Refuse(g, kTooMuchText);
  bool paid = Characters(g.Db())
                  .Change(session.id)
                  .Take(column::kSilver, fee)
                  .Add(column::kDeposit, round->wage)
                  .Set(column::kWageDay, WageToday(g))
                  .Set(column::kWageBase, round->base)
                  .Run() == 1;
  if (!paid) return Refuse(g, kTooMuchText);
  std::string wage = std::to_string(round->wage);
  if (round->grown) AnnounceToRooms(g, "工资", name, "%2从钱庄领取了" + wage + "两的个人工资。");
  return Refuse(g, "你共有奖励点数" + std::to_string(round->base - base) + "，共领取工资" + wage +
                       "两，继续努力争取下次多领。");
}

}  // namespace jade
