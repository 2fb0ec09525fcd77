/*
 * Builds the character sheet, the server's parameter page and the ranking page, and carries out
 * the remedies. Table markup comes from the lines of WorkList: 0 and 1 open a table, 2 starts a
 * row. The sweep changes rows of Y by its rules, then stores finished HTML tables in the
 * single-row table C, and CountPage serves those stored texts rather than querying the characters.
 * The time in stats.last_sweep_time links the two: the sweep sets it as its last step, and
 * CountPage sweeps again once it is half a day old. The remedies check the session first and then
 * change the character's row, two of them together with the fund in C.N3.
 */
#include "pages/status.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "db/characters.h"
#include "db/game_data.h"
#include "pages/page_util.h"
#include "platform/files.h"

namespace jade {

namespace {

// Line n of table.txt; a short file gives "" rather than a crash.
const std::string& TableLine(const Game& c, size_t n) {
  // Static, because a reference is returned: a local or temporary empty string would be gone
  // before the caller read it.
  static const std::string kEmpty;
  return n < c.definitions.WorkList.size() ? c.definitions.WorkList[n] : kEmpty;
}


}  // namespace

// ---------------------------------------------------------------------------------------
// Status sheet

namespace {

// The status sheet, cell by cell: a label and the column shown after it. A cell without a
// label is one of the sheet's computed cells, or the start of the next row.
struct SheetCell {
  const char* label;
  // For a cell without a label this is a keyword for AppendComputedCell ("row", "loan", "wage",
  // "member"), not a column of Y.
  const char* column;
};

// The order here is the order on the page. AppendStatusRows counts the "row" markers, so adding or
// moving one changes what a caller gets who asks for the first few rows.
const SheetCell kSheet[] = {
    {nullptr, "row"}, {"<td width=130>昵称:", "C3"}, {"<td width=130>性别:", "C4"}, {"<td width=130>伴侣:", "C5"},
    {"<td width=130>师傅:", "C6"},
    {nullptr, "row"}, {"<td>门派:", "C8"}, {"<td>身份:", "C9"}, {"<td>职业:", "C17"}, {"<td>技能:", "N9"},
    {nullptr, "row"}, {"<td>继承人:", "C14"}, {"<td>银两:", "N6"}, {"<td>存款:", "N8"}, {nullptr, "loan"},
    {nullptr, "row"}, {"<td>修行:", "N4"}, {"<td>内力:", "N1"}, {"<td>生命:", "N2"}, {"<td>经验:", "N5"},
    {nullptr, "row"}, {"<td>神智:", "N12"}, {"<td>杀气:", "N15"}, {"<td>声望:", "N16"}, {"<td>神豆:", "N3"},
    {nullptr, "row"}, {"<td>玄冰:", "N19"}, {"<td>矿石:", "N20"}, {"<td>药材:", "N21"}, {"<td>木材:", "N22"},
    {nullptr, "row"}, {"<td>肉干:", "N10"}, {"<td>杀人数:", "N17"}, {"<td>杀NPC:", "N18"}, {nullptr, "wage"},
    {nullptr, "row"}, {nullptr, "member"}, {"<td>介绍人:", "C16"}, {"<td>ＩＰ:", "C12"},
};

// Cuts toward zero instead of rounding: 2.9 gives "2天" and -0.5 gives "0天".
std::string Days(double days) { return std::to_string(static_cast<long long>(std::trunc(days))) + "天"; }

// Expects a full row of Y and now as a day number, since the day columns are subtracted from it
// directly. A keyword without a branch here adds nothing.
void AppendComputedCell(std::string& sheet, const std::string& which, const ResultSet& y, Game& c, double now) {
  if (which == "row") {
    sheet += TableLine(c, 2);
  } else if (which == "loan") {
    // A negative N8 is a debt, and N7 is the day it is counted from: with N7 = 46000 and now =
    // 46003.6 the cell shows "3天".
    sheet += y.Int("N8") < 0 ? "<td>贷款:" + Days(now - y.Int("N7")) : std::string("<td>贷款:未贷");
  } else if (which == "wage") {
    // N13 is a whole day number: 45658 is shown as "2025-01-01".
    sheet += "<td>领薪:" + ShortDateText(CivilFromDayNumber(y.Int("N13")));
  } else if (which == "member") {
    // T holds "0" for a non-member. Otherwise D3 is the day the membership ends, and the remaining
    // days go below zero once it is past by a day or more, until a sweep puts T back to '0'.
    sheet += y.Text("T") == "0" ? std::string("<td>会员:否<td>-") : "<td>会员:是<td>到期剩:" + Days(y.Double("D3") - now);
  }
}

}  // namespace

// The clock is read once, so the loan and membership cells of one sheet are reckoned from the same
// moment.
void AppendStatusRows(Game& c, const ResultSet& y, size_t rows, std::string& sheet) {
  double now = c.GetClock().NowDayNumber();
  sheet += TableLine(c, 0);
  size_t started = 0;
  for (const SheetCell& cell : kSheet) {
    // The marker after the last wanted row ends the sheet. With rows = 2 the first two markers see
    // started at 0 and 1, and the third sees 2 and stops before anything of its row is added.
    if (!cell.label && std::string_view(cell.column) == "row" && started++ == rows) break;
    if (!cell.label) {
      AppendComputedCell(sheet, cell.column, y, c, now);
      continue;
    }
    sheet += cell.label;
    y.AppendText(sheet, cell.column);
  }
}

namespace {

// The row the sheet shows, named once for showing it and for reading it ahead.
DbRead SheetRow(const std::string& id) { return {"select * from Y where ID=? LIMIT 1", {FormNumber(id)}}; }

}  // namespace

std::string RenderCharacterStatus(Game& c, const std::string& id, const std::string& token,
                                  const std::string& address) {
  try {
    DbRead row = SheetRow(id);
    auto y = c.Db().Query(row.sql, row.params);
    // A missing row and a wrong token get the same answer, so the reply does not tell which IDs
    // exist. Eof is tested first because C7 can be read only from a row.
    if (y.Eof() || !SessionTokenMatches(c, y.Text("C7"), token, address)) return "你是否未登录？";
    std::string sheet;
    sheet.reserve(2048);
    sheet += "<p align=center>[我 的 状 态]</p>";
    // std::size counts cells, which are more than the row markers among them, so the limit is not
    // reached and the whole sheet is shown.
    AppendStatusRows(c, y, std::size(kSheet), sheet);
    sheet += "</table>";
    return sheet;
  } catch (const std::exception& e) {
    // The failure is caught here and turned into text, so a caller outside the page dispatch gets
    // a string to show instead of an exception.
    LogPageError(c, {"State.xsl", FormNumber(id)}, e);  // also the sheet of a room's command
    return "调用显示状态程序时出错。";
  }
}

void StateReads(const HttpRequest& request, std::vector<DbRead>& reads) {
  std::string id = GetCookieValue(request.cookies, "ID");
  // An ID that reads as 0 names no character, so no read is queued for it.
  if (FormNumber(id) != 0) reads.push_back(SheetRow(id));
}

PageAnswer StatePage(PageCall& call) {
  if (CookieId(call) == 0) return kNotLoggedInScript;
  return RenderCharacterStatus(call.game, Cookie(call, "ID"), Cookie(call, "Rnd"), call.request.peer_address);
}

// ---------------------------------------------------------------------------------------
// Server information

namespace {

std::string MemberText(const Settings& s) { return std::string(s.Member ? "" : "未") + "启动"; }

std::string Row(const std::string& label, const std::string& value) { return "<td>" + label + "<td>" + value; }

// The parameter table; for info.htm (the daily sweep's copy) with its own rows.
std::string ParameterPage(Game& c, bool for_file) {
  // for_file picks the wording and the rows of info.htm. The remaining rows are shared, so a new
  // setting added outside the branches appears in both versions.
  const Settings& s = c.settings;
  const std::string& row = TableLine(c, 2);
  std::string page = c.definitions.PageHeader + "<p>[系统参数设置信息]<br>" + TableLine(c, 0) + TableLine(c, 1) +
                     "<td>项目<td>值";
  // Starts a table row and adds its two cells; the rows appear in the order of the calls below.
  auto add = [&](const std::string& label, const std::string& value) { page += row + Row(label, value); };
  add("程序版本", std::string(kProgramVersion) + " (Power By Jade Service 1.2) build " + kProgramBuild);
  add("启动时间", c.stats.start_time);
  if (for_file) {
    auto fund = c.Db().Query("select N3 from C LIMIT 1");
    // Without a row in C the fund line is left out and the rest of the page is still built.
    if (!fund.Eof()) add("行善基金", fund.Text("N3") + "两");
    add("攻击模式", std::to_string(s.GongJi_TYPE) + ".x 计算公式");
    add("工资标准", std::to_string(s.SetGongZi) + "/10，手续费" + std::to_string(s.GetGongZi) + "两");
  } else {
    add("登录人次", std::to_string(c.stats.login_counter) + " 人次");
    add("掌门工资", std::to_string(s.SetGongZi) + "/10，手续费" + std::to_string(s.GetGongZi) + "两");
  }
  add("恢复声望", std::to_string(s.Repute) + "两");
  add("减轻杀气", "每点" + std::to_string(s.ReKill) + "两");
  if (for_file) add("作假费用", std::to_string(s.Fake) + "两");
  add("自创武功", std::to_string(s.CreateWG) + "个神豆");
  add("赎出牢犯", std::to_string(s.ShuChu) + "两");
  add("申请复活", std::to_string(s.ReLife) + "两");
  add("改名费用", std::to_string(s.ReName) + "两");
  if (for_file) {
    add("疗补限制", std::to_string(s.MaxNL) + "点内力" + std::to_string(s.MaxSM) + "点生命");
  } else {
    add("疗补限制", std::to_string(s.MaxNL) + "点内力");
    add("疗补限制", std::to_string(s.MaxSM) + "点生命");
  }
  add("改变性别", std::to_string(s.Sex) + "两");
  add("改变容貌", std::to_string(s.Face) + "两");
  add("钱庄费用", std::to_string(s.Bank) + "/100两");
  if (for_file) add("工资周期", "间隔" + std::to_string(s.GongZiDate) + "天");
  add("高管门派", s.PowerAdmin);
  add("会员机制", MemberText(s));
  return page + "</table>" + c.definitions.PageFooter;
}

}  // namespace

PageAnswer InfoPage(PageCall& call) {
  Game& c = call.game;
  // Cases 0 and 2 answer with JavaScript that writes into the page loading it, so their quoting
  // has to stay valid script: 0 is quoted with " and 2 with '. Case 3 is plain text, and other
  // numbers give the full parameter table.
  switch (FormInt(call, "A")) {
    case 0:
      return "document.write(\"系统启动于：" + c.stats.start_time + "，共 <b>" + std::to_string(c.stats.login_counter) +
             "</b> 人次登录，<B>" + std::to_string(c.stats.online_total) + "</B> 人在线，会员机制" + MemberText(c.settings) +
             "\");";
    case 2:
      return "document.write('" + std::to_string(c.stats.online_total) + "');";
    case 3:
      return "Socket 数量：" + std::to_string(c.GameServiceConnections());
    default:
      return ParameterPage(c, false);
  }
}

// ---------------------------------------------------------------------------------------
// Rankings and the daily sweep

namespace {

struct Ranking {
  // The column of C that stores this table. Its text after the M is also what the page parameter L
  // is compared with.
  const char* column;
  const char* title;
  // The selected columns must match the cells of heading in number and order, because RankingTable
  // prints them by position. It has no LIMIT of its own; RankingTable appends one.
  const char* sql;
  const char* heading;
};

// BuildRankings binds these by position to M1..M8, so the order is fixed, and a further entry also
// needs a column in C and a place in that update. M3 sorts ascending because debts are negative:
// -500 comes before -20.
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
  std::string html = TableLine(c, 0) + TableLine(c, 1) + r.heading;
  auto rows = c.Db().Query(std::string(r.sql) + " LIMIT 10");
  for (; !rows.Eof(); rows.Next()) {
    html += TableLine(c, 2);
    // Goes by the column count of the result, so M7 and M8 get three cells and the others two.
    for (size_t i = 0; i < rows.ColumnCount(); ++i) html += "<td>" + rows.Text(i);
  }
  return html + "</table>";
}

std::string WorldStatistics(Game& c) {
  const std::string& row = TableLine(c, 2);
  std::string html = TableLine(c, 0) + TableLine(c, 1) + "<td>项目<td>统计值";
  // A count returns one row even when nobody matches, so the value is read without testing Eof.
  html += row + Row("江湖人口", c.Db().Query("select count(ID) from Y where C11<>'死'").Text(size_t{0}));
  // The sums are read by position and printed in another order: 0 silver, 1 deposits, 3
  // experience, then 2, the average of N4, cut to a whole number.
  auto sums = c.Db().Query("select sum(N6),sum(N8),avg(N4),sum(N5) from Y where C11<>'死'");
  html += row + Row("江湖银两", std::to_string(sums.Int64(size_t{0})));
  html += row + Row("江湖存款", std::to_string(sums.Int64(size_t{1})));
  html += row + Row("经验总数", std::to_string(sums.Int64(size_t{3})));
  html += row + Row("平均修行", std::to_string(static_cast<long long>(sums.Double(size_t{2}))));
  return html + "</table>";
}

// The sweep's rules in their order: a condition, and its update when any row meets it.
struct SweepRule {
  // A bare SQL condition. ApplySweepRules puts it after "where" in its test query and hands the
  // same text to the update.
  std::string condition;
  std::string update;
};

// The order matters. A debtor with N8 = -5, N7 and D2 both four days old and C11 '无' is jailed by
// the second rule, and the third then finds him in '狱' with D2 more than 3 days old and sets '死'
// in the same sweep.
std::vector<SweepRule> SweepRules(const Settings& s) {
  // Spliced into the SQL as text and used there in subtractions and comparisons with N7, D2 and
  // D3, so it has to read as a day number.
  const std::string now = s.Date;
  const std::string kill = std::to_string(s.Kill);
  // In the third rule "and" binds tighter than "or", which makes three separate cases: over 30
  // days; over 3 days while held; over 7 days with N4 below 1. With C11 '无' and D2 eight days old,
  // N4 = 0 is marked dead and N4 = 5 is not. The rules that write D2 restart that count at the
  // sweep's date.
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

// All nine texts are built before the one update, so a query that fails leaves the stored tables
// of the last run as they were.
void BuildRankings(Game& c) {
  std::vector<std::string> texts;
  for (const auto& r : kRankings) texts.push_back(RankingTable(c, r));
  texts.push_back(WorldStatistics(c));
  // texts[0] to texts[7] follow the order of kRankings, and texts[8] is the world statistics in
  // column M.
  c.Db().Execute("update C set M1=?,M2=?,M3=?,M4=?,M5=?,M6=?,M7=?,M8=?,M=?",
                 {texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6], texts[7], texts[8]});
}

void WriteParameterPage(Game& c) {
  // Throws on a failed write so that the time below is not set and the sweep counts as not done.
  if (!WriteSmallFile(c.settings.WWWDir + "info.htm", ParameterPage(c, true))) {
    throw std::runtime_error("cannot write info.htm");
  }
  // Set last in the sweep, after rules, rankings and file have succeeded; CountPage measures the
  // sweep's age from here.
  c.stats.last_sweep_time = c.GetClock().NowDayNumber();
}

namespace {

// The rules build on one another (a debtor jailed by one is judged by the next): all or none.
void ApplySweepRules(Game& c) {
  DbTransaction tx(c.Db());
  for (const auto& rule : SweepRules(c.settings)) {
    // Skips the update when no row meets the condition. The test runs inside the transaction and
    // after the earlier rules, so it sees what they changed.
    if (c.Db().Query("select ID from Y where " + rule.condition + " LIMIT 1").Eof()) continue;
    Characters(c.Db()).ChangeWhere(rule.condition).SetSql(rule.update).Run();
  }
  tx.Commit();
}

}  // namespace

// The rules run first because the rankings leave out characters marked '死' and should reflect this
// sweep. They commit on their own: if a later step fails, the punishments stay, and the next view
// of the rankings tries again because the sweep time is unchanged.
void RunDailySweep(Game& c, const PageSite& site) {
  try {
    ApplySweepRules(c);
    BuildRankings(c);
    WriteParameterPage(c);
  } catch (const std::exception& e) {
    LogPageError(c, site, e);
    c.AddLogLine(" 调用排行统计程序时出错。");
  }
}

PageAnswer CountPage(PageCall& call) {
  Game& c = call.game;
  return Guarded(call, "出错", "调用显示统计结果程序时出错。", [&]() -> PageAnswer {
    // Day numbers, so 0.5 is twelve hours. The visitor's request runs the sweep itself and waits
    // for it; a failed sweep is logged inside, and the page goes on with the stored tables.
    if (c.GetClock().NowDayNumber() - c.stats.last_sweep_time > 0.5) RunDailySweep(c, SiteOf(call));
    std::string l = GetFormValue(call.request.params, "L");
    const Ranking* ranking = nullptr;
    for (const auto& r : kRankings) {
      // Skips the letter M, so L = "3" picks "M3". An empty L matches none and leads to the world
      // statistics.
      if (l == r.column + 1) ranking = &r;
    }
    // Only the stored columns M and M1..M8 exist; any other L is the failure page.
    if (!ranking && !l.empty()) throw std::runtime_error("no such ranking");
    std::string page = c.definitions.PageHeader + "<P>" + (ranking ? ranking->title : "【 统 计 数 字 】") + "</p>\r\n";
    // A column name cannot be bound as a parameter. It is taken from kRankings or is the constant
    // "M", so the text of L does not enter the SQL.
    auto stored = c.Db().Query(std::string("select ") + (ranking ? ranking->column : "M") + " from C LIMIT 1");
    page += stored.Eof() ? "不存在的记录。" : stored.Text(size_t{0});
    page += "<div class=p9>最新统计日期：" + DateTimeText(CivilFromDayNumber(c.stats.last_sweep_time)) + "</div>";
    return page + c.definitions.PageFooter;
  });
}

// ---------------------------------------------------------------------------------------
// Remedies

PageAnswer ReputePage(PageCall& call) {
  Game& c = call.game;
  return Guarded(call, "错误", "调用恢复声望程序时出错。", [&]() -> PageAnswer {
    auto session = CheckSession(c, call.request, "N6");
    if (!session.Valid()) return session.Refusal(c.settings);
    int fee = c.settings.Repute;
    DbTransaction tx(c.Db());  // the character pays, the fund receives
    Characters chars(c.Db());
    // Returning here leaves the transaction without a commit, so neither the character nor the
    // fund changes.
    if (!chars.Debit(session.id, column::kSilver, fee)) return Refuse(c, "你的银两不够。");
    // Sets the value rather than adding to it: -40 becomes 0.
    chars.Set(session.id, column::kRepute, 0);
    c.Db().Execute("update C set N3=N3+?", {fee});
    tx.Commit();
    return Message(c, "J", "成功", "你恢复声望成功。");
  });
}

PageAnswer ReliefPage(PageCall& call) {
  Game& c = call.game;
  return Guarded(call, "错误", "调用恢复生命程序时出错。", [&]() -> PageAnswer {
    auto session = CheckSession(c, call.request, "N2");
    if (!session.Valid()) return session.Refusal(c.settings);
    long long life = session.row.Int(column::kLife);
    if (life >= 0) {
      Characters(c.Db()).Change(session.id).Add(column::kKillingAura, 1).Run();  // asking costs a point of 杀气
      return Refuse(c, "你的生命不为负的，不能使用救济。");
    }
    long long base = FormNumber(c.settings.BaseSM);
    // The fund pays the whole way from the present life up to the base: with a base of 100 and
    // life at -250 the cost is 350.
    long long cost = base + std::llabs(life);
    auto fund = c.Db().Query("select N3 from C LIMIT 1");
    // Refused before anything is written, also when C has no row; this refusal does not add to 杀气.
    if (fund.Eof() || fund.Int64("N3") < cost) return Refuse(c, "行善机构的银两不够。");
    DbTransaction tx(c.Db());  // the character's life is set, the fund pays
    Characters(c.Db()).Change(session.id).Set(column::kLife, base).Add(column::kKillingAura, 1).Run();
    c.Db().Execute("update C set N3=N3-?", {cost});
    tx.Commit();
    return Message(c, "J", "成功", "你恢复生命成功。");
  });
}

PageAnswer DivorcePage(PageCall& call) {
  Game& c = call.game;
  return Guarded(call, "错误", "调用离婚程序时出错。", [&]() -> PageAnswer {
    auto session = CheckSession(c, call.request, "C5");
    if (!session.Valid()) return session.Refusal(c.settings);
    // Copied out because the name is still needed after the column is overwritten, for finding the
    // other side and for the message.
    std::string spouse = session.row.Text(column::kSpouse);
    if (!IsMarriedTo(spouse)) return Refuse(c, "你还没有结婚，谈何离婚？");
    DbTransaction tx(c.Db());  // both sides or neither
    Characters chars(c.Db());
    // The one who asks bears the penalty, 50 more 杀气 and 50 less reputation; the spouse's row
    // changes in the one column below.
    chars.Change(session.id).Set(column::kSpouse, kDivorced).Add(column::kKillingAura, 50).Add(column::kRepute, -50).Run();
    int other = chars.FindByName(spouse);
    // The spouse is stored by name, and 0 means no character bears it. The divorce then still goes
    // through for the asking side.
    if (other != 0) chars.Set(other, column::kSpouse, kDivorced);
    tx.Commit();
    return Message(c, "J", "离婚", "你与" + spouse + "离婚成功。");
  });
}

PageAnswer BootMePage(PageCall& call) {
  Game& c = call.game;
  return Guarded(call, "错误", "调用踢出自己程序时出错。", [&]() -> PageAnswer {
    auto session = CheckSession(c, call.request, "C3,N11");
    if (!session.Valid()) return session.Refusal(c.settings);
    if (session.row.Int("N11") == 0) return Refuse(c, "你未进入任何聊天室。");
    // N11 holds the port of the room, and the difference to the game port is what SelfKick takes:
    // with game port 5000 and N11 = 5002 it gets 2.
    c.SelfKick(session.row.Int("N11") - c.GamePort(), session.row.Text("C3"));
    // 0 stands for no room, so asking again is refused above.
    Characters(c.Db()).Set(session.id, column::kRoomPort, 0);
    return Message(c, "J", "提示", "成功从聊天室踢出自己。");
  });
}

}  // namespace jade
