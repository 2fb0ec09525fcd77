#include "pages/status.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "db/characters.h"
#include "db/game_data.h"
#include "game/site_figures.h"
#include "pages/costs.h"
#include "pages/list_page.h"
#include "pages/page_util.h"

namespace jade {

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

void AppendComputedCell(std::string& sheet, const std::string& which, const ResultSet& y, Game& c, double now) {
  if (which == "row") {
    sheet += TablePieceOrEmpty(c, TableLine::kBodyRow);
  } else if (which == "loan") {
    sheet += y.Int("N8") < 0 ? "<td>贷款:" + Days(now - y.Int("N7")) : std::string("<td>贷款:未贷");
  } else if (which == "wage") {
    // Day 0 is the column's default: no wage drawn yet.
    long long day = y.Int("N13");
    sheet += "<td>领薪:" + (day == 0 ? std::string("未领") : ShortDateText(CivilFromDayNumber(day)));
  } else if (which == "member") {
    sheet += y.Text("T") == "0" ? std::string("<td>会员:否<td>-") : "<td>会员:是<td>到期剩:" + Days(y.Double("D3") - now);
  }
}

}  // namespace

void AppendStatusRows(Game& c, const ResultSet& y, size_t rows, std::string& sheet) {
  double now = c.GetClock().NowDayNumber();
  sheet += TablePieceOrEmpty(c, TableLine::kTable);
  size_t started = 0;
  for (const SheetCell& cell : kSheet) {
    if (!cell.label && std::string_view(cell.column) == "row" && started++ == rows) break;
    if (!cell.label) {
      AppendComputedCell(sheet, cell.column, y, c, now);
      continue;
    }
    sheet += cell.label;
    y.AppendText(sheet, cell.column);
  }
}

std::string RenderCharacterStatus(Game& c, const SessionCheck& session) {
  if (!session.Valid()) return "你是否未登录？";
  // Logged as the page's, also for the sheet of a room's command.
  return RunGuarded(
      c, [&] { return GuardSiteOf({"State.xsl", session.id}); }, [] { return std::string("调用显示状态程序时出错。"); },
      [&] {
        std::string sheet;
        sheet.reserve(2048);
        sheet += "<p align=center>[我 的 状 态]</p>";
        AppendStatusRows(c, session.row, std::size(kSheet), sheet);
        sheet += "</table>";
        return sheet;
      });
}

void StateReads(const HttpRequest& request, std::vector<DbRead>& reads) {
  int id = FormNumber(GetCookieValue(request.cookies, "ID"));
  if (id != 0) reads.push_back(SessionRead(id, kStatusColumns));
}

PageAnswer StatePage(PageCall& call) {
  if (call.session.outcome == SessionCheck::Outcome::kNotLoggedIn) return kNotLoggedInScript;
  return RenderCharacterStatus(call.game, call.session);
}

// ---------------------------------------------------------------------------------------
// Server information

namespace {

std::string MemberText(const Settings& s) { return std::string(s.Member ? "" : "未") + "启动"; }

}  // namespace

std::string ParameterPage(Game& c, bool for_file) {
  const Settings& s = c.settings;
  const std::string& row = TablePieceOrEmpty(c, TableLine::kBodyRow);
  std::string page = c.definitions.PageHeader + "<p>[系统参数设置信息]<br>" + TablePieceOrEmpty(c, TableLine::kTable) +
                     TablePieceOrEmpty(c, TableLine::kHeadingRow) + "<td>项目<td>值";
  auto add = [&](const std::string& label, const std::string& value) { page += row + Cell(label) + Cell(value); };
  add("程序版本", std::string(kProgramVersion) + " (Power By Jade Service 1.2) build " + kProgramBuild);
  add("启动时间", c.stats.start_time);
  if (for_file) {
    auto fund = c.Db().Query("select N3 from C LIMIT 1");
    if (!fund.Eof()) add("行善基金", fund.Text("N3") + "两");
    add("攻击模式", std::to_string(s.GongJi_TYPE) + ".x 计算公式");
    add("工资标准", std::to_string(s.SetGongZi) + "/10，手续费" + std::to_string(s.GetGongZi) + "两");
  } else {
    add("登录人次", std::to_string(SiteLogins(c)) + " 人次");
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

PageAnswer InfoPage(PageCall& call) {
  Game& c = call.game;
  switch (FormInt(call, "A")) {
    case 0:
      return "document.write(\"系统启动于：" + c.stats.start_time + "，共 <b>" + std::to_string(SiteLogins(c)) +
             "</b> 人次登录，<B>" + std::to_string(c.PlayersOnline()) + "</B> 人在线，会员机制" + MemberText(c.settings) +
             "\");";
    case 2:
      return "document.write('" + std::to_string(c.PlayersOnline()) + "');";
    case 3:
      return "Socket 数量：" + std::to_string(c.GameServiceConnections());
    default:
      return ParameterPage(c, false);
  }
}

// ---------------------------------------------------------------------------------------
// Remedies

PageAnswer ReputePage(PageCall& call) {
  Game& c = call.game;
  const SessionCheck& session = call.session;
  int fee = c.settings.Repute;
  DbTransaction tx(c.Db());  // the character pays, the fund receives
  Characters chars(c.Db());
  if (!chars.Debit(session.id, column::kSilver, fee)) return Refuse(c, "你的银两不够。");
  chars.Set(session.id, column::kRepute, 0);
  c.Db().Execute("update C set N3=N3+?", {fee});
  tx.Commit();
  return Message(c, "J", "成功", "你恢复声望成功。");
}

PageAnswer ReliefPage(PageCall& call) {
  Game& c = call.game;
  const SessionCheck& session = call.session;
  long long life = session.row.Int(column::kLife);
  if (life >= 0) {
    Characters(c.Db()).Change(session.id).Add(column::kKillingAura, kReliefKillingAura).Run();  // asking costs 杀气
    return Refuse(c, "你的生命不为负的，不能使用救济。");
  }
  long long base = FormNumber(c.settings.BaseSM);
  long long cost = base + std::llabs(life);
  auto fund = c.Db().Query("select N3 from C LIMIT 1");
  if (fund.Eof() || fund.Int64("N3") < cost) return Refuse(c, "行善机构的银两不够。");
  DbTransaction tx(c.Db());  // the character's life is set, the fund pays
  Characters(c.Db()).Change(session.id).Set(column::kLife, base).Add(column::kKillingAura, kReliefKillingAura).Run();
  c.Db().Execute("update C set N3=N3-?", {cost});
  tx.Commit();
  return Message(c, "J", "成功", "你恢复生命成功。");
}

PageAnswer DivorcePage(PageCall& call) {
  Game& c = call.game;
  const SessionCheck& session = call.session;
  std::string spouse = session.row.Text(column::kSpouse);
  if (!IsMarriedTo(spouse)) return Refuse(c, "你还没有结婚，谈何离婚？");
  DbTransaction tx(c.Db());  // both sides or neither
  Characters chars(c.Db());
  chars.Change(session.id)
      .Set(column::kSpouse, kDivorced)
      .Add(column::kKillingAura, kBreakingTiesPenalty)
      .Add(column::kRepute, -kBreakingTiesPenalty)
      .Run();
  int other = chars.FindByName(spouse);
  if (other != 0) chars.Set(other, column::kSpouse, kDivorced);
  tx.Commit();
  return Message(c, "J", "离婚", "你与" + spouse + "离婚成功。");
}

PageAnswer BootMePage(PageCall& call) {
  Game& c = call.game;
  const SessionCheck& session = call.session;
  if (session.row.Int("N11") == 0) return Refuse(c, "你未进入任何聊天室。");
  c.SendErrand(session.row.Int("N11") - c.GamePort(), RoomErrand::kSelfKick, session.row.Text("C3"));
  Characters(c.Db()).Set(session.id, column::kRoomPort, 0);
  return Message(c, "J", "提示", "成功从聊天室踢出自己。");
}

}  // namespace jade
