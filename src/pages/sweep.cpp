#include "pages/sweep.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "db/characters.h"
#include "db/leases.h"
#include "pages/list_page.h"
#include "pages/page_util.h"
#include "pages/status.h"
#include "platform/files.h"

namespace jade {

namespace {

struct Ranking {
  const char* column;
  const char* title;
  const char* sql;
  const char* heading;
};

const Ranking kRankings[] = {
    {"M1", "【 十 大 侠 士 】", "select C3,N4 from Y where C4='男' and C11<>'死' order by N4 DESC", "<td>姓名<td>武功"},
    {"M2", "【 泡 点 大 王 】", "select C3,N5 from Y where C11<>'死' order by N5 DESC", "<td>姓名<td>经验"},
    {"M3", "【 欠 债 大 户 】", "select C3,N8 from Y where C11<>'死' order by N8", "<td>姓名<td>欠款"},
    {"M4", "【 十 大 侠 女 】", "select C3,N4 from Y where C4<>'男' and C11<>'死' order by N4 DESC", "<td>姓名<td>武功"},
    {"M5", "【 十 大 富 翁 】", "select C3,N8 from Y where C4='男' and C11<>'死' order by N8 DESC", "<td>姓名<td>存款"},
    {"M6", "【 十 大 富 婆 】", "select C3,N8 from Y where C4<>'男' and C11<>'死' order by N8 DESC", "<td>姓名<td>存款"},
    {"M7", "【 十 大 名 家 】", "select C3,C8,N16 from Y where C11<>'死' order by N16 DESC", "<td>姓名<td>门派<td>声望"},
    {"M8", "【 十 大 杀 神 】", "select C3,N17,N18 from Y where C11<>'死' order by N17 DESC",
     "<td>姓名<td>杀人数<td>其中NPC"},
};

std::string RankingTable(Game& c, const Ranking& r) {
  std::string html = TablePieceOrEmpty(c, TableLine::kTable) + TablePieceOrEmpty(c, TableLine::kHeadingRow) + r.heading;
  auto rows = c.Db().Query(std::string(r.sql) + " LIMIT 10");
  for (; !rows.Eof(); rows.Next()) {
    html += TablePieceOrEmpty(c, TableLine::kBodyRow);
    for (size_t i = 0; i < rows.ColumnCount(); ++i) html += "<td>" + rows.Text(i);
  }
  return html + "</table>";
}

std::string WorldStatistics(Game& c) {
  const std::string& row = TablePieceOrEmpty(c, TableLine::kBodyRow);
  std::string html = TablePieceOrEmpty(c, TableLine::kTable) + TablePieceOrEmpty(c, TableLine::kHeadingRow) + "<td>项目<td>统计值";
  html += row + Cell("江湖人口") + Cell(c.Db().Query("select count(ID) from Y where C11<>'死'").Text(size_t{0}));
  auto sums = c.Db().Query("select sum(N6),sum(N8),avg(N4),sum(N5) from Y where C11<>'死'");
  html += row + Cell("江湖银两") + Cell(std::to_string(sums.Int64(size_t{0})));
  html += row + Cell("江湖存款") + Cell(std::to_string(sums.Int64(size_t{1})));
  html += row + Cell("经验总数") + Cell(std::to_string(sums.Int64(size_t{3})));
  html += row + Cell("平均修行") + Cell(std::to_string(static_cast<long long>(sums.Double(size_t{2}))));
  return html + "</table>";
}

// The sweep's rules in their order: a condition, and its update when any row meets it.
struct SweepRule {
  std::string condition;
  std::string update;
};

std::vector<SweepRule> SweepRules(const Settings& s) {
  const std::string now = s.Date;
  const std::string kill = std::to_string(s.Kill);
  return {
      {"N9>99", "N9=99"},
      {"N8<0 and " + now + "-N7>3 and C11='无'", "C7='贷款未还',C11='狱'"},
      {now + "-D2>30 or (C11='狱' or C11='刑' or C11='拘' or C11='禁') and " + now + "-D2>3 or " + now +
           "-D2>7 and N4<1",
       "C7='过期未登录',C11='死',D2=" + now},
      {"(N1<-100 or N2<-500) and " + now + "-D2>3", "C7='内力生命负太多',C11='死',D2=" + now},
      {"N6<0", "C7='银两为负',C11='死',D2=" + now},
      {"N15>" + kill + " and C11='无'", "C7='杀人点穴太多',C11='狱'"},
      {"D3<" + now + " and T<>'0'", "T='0'"},
  };
}

}  // namespace

void BuildRankings(Game& c) {
  std::vector<std::string> texts;
  for (const auto& r : kRankings) texts.push_back(RankingTable(c, r));
  texts.push_back(WorldStatistics(c));
  c.Db().Execute("update C set M1=?,M2=?,M3=?,M4=?,M5=?,M6=?,M7=?,M8=?,M=?",
                 {texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6], texts[7], texts[8]});
}

void WriteParameterPage(Game& c) {
  if (!WriteSmallFile(c.settings.WWWDir + "info.htm", ParameterPage(c, true))) {
    throw std::runtime_error("cannot write info.htm");
  }
  c.stats.last_sweep_time = c.GetClock().NowDayNumber();
}

namespace {

// Half a day, as the sweep's own check: a second sweep within it judges nobody again.
constexpr int kSweepPeriodSeconds = 43200;

// The rules build on one another (a debtor jailed by one is judged by the next): all or none.
// On PostgreSQL several processes may share the characters: the sweep's turn is claimed, on
// the database's clock, in the same transaction, so that the rules run once for all of them.
void ApplySweepRules(Game& c) {
  DbTransaction tx(c.Db());
  if (c.SharesDatabase() && !Leases(c.Db()).Take("daily sweep", c.served.holder, kSweepPeriodSeconds)) {
    return;
  }
  for (const auto& rule : SweepRules(c.settings)) {
    if (c.Db().Query("select ID from Y where " + rule.condition + " LIMIT 1").Eof()) continue;
    Characters(c.Db()).ChangeWhere(rule.condition).SetSql(rule.update).Run();
  }
  tx.Commit();
}

}  // namespace

void RunDailySweep(Game& c, const PageSite& site) {
  RunGuarded(
      c, [&] { return GuardSiteOf(site); }, [&] { c.AddLogLine(" 调用排行统计程序时出错。"); },
      [&] {
        ApplySweepRules(c);
        BuildRankings(c);
        WriteParameterPage(c);
      });
}

PageAnswer CountPage(PageCall& call) {
  Game& c = call.game;
  if (c.GetClock().NowDayNumber() - c.stats.last_sweep_time > 0.5) RunDailySweep(c, call.site);
  std::string l = GetFormValue(call.request.params, "L");
  const Ranking* ranking = nullptr;
  for (const auto& r : kRankings) {
    if (l == r.column + 1) ranking = &r;
  }
  // Only the stored columns M and M1..M8 exist; any other L is the failure page.
  if (!ranking && !l.empty()) throw std::runtime_error("no such ranking");
  std::string page = c.definitions.PageHeader + "<P>" + (ranking ? ranking->title : "【 统 计 数 字 】") + "</p>\r\n";
  auto stored = c.Db().Query(std::string("select ") + (ranking ? ranking->column : "M") + " from C LIMIT 1");
  page += stored.Eof() ? "不存在的记录。" : stored.Text(size_t{0});
  page += "<div class=p9>最新统计日期：" + DateTimeText(CivilFromDayNumber(c.stats.last_sweep_time)) + "</div>";
  return page + c.definitions.PageFooter;
}

}  // namespace jade
