// The audit rows with their time as a date, the operator, his address, the kind of action,
// what was done and how it ended. The filters are a form of the page itself (GET: nothing
// changes); every value reaches SQL bound.
#include "admin/audit_pages.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "admin/table_editors.h"
#include "pages/list_page.h"
#include "pages/page_util.h"
#include "platform/clock.h"

namespace jade {

namespace {

struct AuditFilter {
  int operator_id = 0;  // 0: every operator
  std::string kind;     // "": every kind
  std::string day;      // "2026-12-14" as typed; "": every day
};

AuditFilter ReadFilter(const AdminCall& call) {
  return {FormInt(call, "Op"), FormText(call, "Kind"), FormText(call, "Day")};
}

// The condition of the filter with its values; nullopt when the day is no date.
std::optional<std::string> Condition(const AuditFilter& f, std::vector<DbParam>& values) {
  std::string where = "1=1";
  if (f.operator_id > 0) {
    where += " and OperatorID=?";
    values.emplace_back(f.operator_id);
  }
  if (!f.kind.empty()) {
    where += " and Kind=?";
    values.emplace_back(f.kind);
  }
  if (!f.day.empty()) {
    std::optional<double> day = DayNumberFromText(f.day);
    if (!day) return std::nullopt;
    where += " and DoneAt>=? and DoneAt<?";
    values.emplace_back(*day);
    values.emplace_back(*day + 1);
  }
  return where;
}

std::string FilterForm(Game& game, const AuditFilter& f) {
  std::string kinds = "<option value=''>全部</option>";
  for (auto rows = game.Db().Query("select distinct Kind from admin_audit order by Kind"); !rows.Eof(); rows.Next()) {
    std::string kind = HtmlText(rows.Text("Kind"));
    kinds += "<option value='" + kind + "'" + (rows.Text("Kind") == f.kind ? " selected" : "") + ">" + kind + "</option>";
  }
  return "<form method=get action='/Audit.xsl'>操作员ID：<input type=text name=Op size=4 value='" +
         (f.operator_id > 0 ? std::to_string(f.operator_id) : "") + "'> 类型：<select name=Kind>" + kinds +
         "</select> 日期：<input type=text name=Day size=10 value='" + HtmlText(f.day) +
         "' title='例如 2026-12-14'> <input type=submit value='筛选'></form>";
}

std::string AuditRow(const ResultSet& row) {
  return "<tr align=middle>" + Cell(DayNumberText(row.Double("DoneAt"))) + Cell(HtmlText(row.Text("OperatorID"))) +
         Cell(HtmlText(row.Text("Address"))) + Cell(HtmlText(row.Text("Kind"))) +
         "<td align=left>" + HtmlText(row.Text("Detail")) + Cell(HtmlText(row.Text("Outcome"))) + "</tr>";
}

std::string AuditList(Game& game, const AuditFilter& f, int page) {
  std::vector<DbParam> values;
  std::optional<std::string> where = Condition(f, values);
  if (!where) return "日期的格式是 2026-12-14。";
  std::string from = " from admin_audit where " + *where;
  auto count = static_cast<size_t>(game.Db().Query("select count(*)" + from, values).Int64(size_t{0}));
  int pages = static_cast<int>((count + kAdminRowsPerPage - 1) / kAdminRowsPerPage);
  values.insert(values.end(), {kAdminRowsPerPage, static_cast<long long>(page - 1) * kAdminRowsPerPage});
  std::string out = "<table border=1><tr align=middle bgcolor=#DDDDFF><td>时间<td>操作员<td>地址<td>类型<td>内容<td>结果</tr>";
  auto rows = game.Db().Query("select DoneAt,OperatorID,Address,Kind,Detail,Outcome" + from +
                              " order by ID desc LIMIT ? OFFSET ?", values);
  for (; !rows.Eof(); rows.Next()) out += AuditRow(rows);
  std::string query_start = "?Op=" + std::to_string(f.operator_id) + "&Kind=" + UrlComponent(f.kind) +
                            "&Day=" + UrlComponent(f.day) + "&";
  return out + "</table>\r\n" + AdminPager(QueryLink(query_start), page, pages, count);
}

}  // namespace

PageAnswer AuditListPage(AdminCall& call) {
  Game& game = call.game;
  AuditFilter filter = ReadFilter(call);
  int page = std::max(FormInt(call, "page", 1), 1);
  PageSite site{call.request.path, call.session.operator_id};
  return Guarded(game, site, "提示", "调用显示审计记录程序时出错。", [&]() -> PageAnswer {
    return game.definitions.PageHeader + TitleLine("操 作 审 计 记 录") + "<hr>" + FilterForm(game, filter) +
           AuditList(game, filter, page) + game.definitions.PageFooter;
  });
}

}  // namespace jade
