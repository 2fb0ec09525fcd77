// SQL execution (SQLCMD.xsl): the operator's statement runs as typed — running operators'
// SQL is this page's job. A query shows its rows; a statement that fails shows the
// statement and the database's message, and the service goes on. Every statement is
// audited, as a saved edit when it comes from an editor's form.
#include <algorithm>
#include <cctype>

#include "admin/sql_page.h"
#include "admin/audit.h"
#include "pages/list_page.h"
#include "pages/page_util.h"
#include "platform/encoding.h"

namespace jade {

namespace {

// Rows a query shows at most; the page says when there were more.
constexpr size_t kMaxShownRows = 500;

bool ReturnsRows(std::string_view sql) {
  size_t start = sql.find_first_not_of(" \t\r\n(");
  if (start == std::string_view::npos) return false;
  std::string word;
  for (size_t i = start; i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])); ++i) {
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(sql[i])));
  }
  return word == "select" || word == "with" || word == "values" || word == "pragma";
}

std::string ResultTable(ResultSet& rows) {
  std::string out = "<table border=1><tr align=middle bgcolor=#DDDDFF>";
  for (size_t c = 0; c < rows.ColumnCount(); ++c) out += Cell(HtmlText(rows.ColumnName(c)));
  out += "</tr>";
  size_t shown = 0;
  for (; !rows.Eof() && shown < kMaxShownRows; rows.Next(), ++shown) {
    out += "<tr align=middle>";
    for (size_t c = 0; c < rows.ColumnCount(); ++c) out += Cell(HtmlText(rows.Text(c)));
    out += "</tr>";
  }
  out += "</table>";
  out += "共" + std::to_string(rows.RowCount()) + "条记录";
  if (rows.RowCount() > shown) out += "，只显示前" + std::to_string(shown) + "条";
  return out;
}

PageAnswer RunStatement(Game& game, const std::string& sql) {
  if (!ReturnsRows(sql)) {
    game.Db().Execute(sql);
    return Message(game, "J", "提示", "操作成功");
  }
  ResultSet rows = game.Db().Query(sql);
  return game.definitions.PageHeader + TitleLine("操 作 成 功") + "<hr>" + ResultTable(rows) +
         game.definitions.PageFooter;
}

}  // namespace

PageAnswer SqlFormPage(AdminCall& call) {
  Game& game = call.game;
  return game.definitions.PageHeader + TitleLine("执 行 S Q L 命 令") +
         "<hr><form method=Post action='/SQLCMD.xsl'>" + FormTokenInput(call.session) +
         "SQL命令<br><textarea name=SQL rows=8 cols=80></textarea><br><input type=submit value='执行'></form>" +
         game.definitions.PageFooter;
}

PageAnswer RunSqlPage(AdminCall& call) {
  Game& game = call.game;
  // Decoded only: quotes and "<" stay what the operator typed.
  std::string sql = DecodeFormValue(GetFormValue(call.request.Form(), "SQL"));
  std::string edited = DecodeFormText(GetFormValue(call.request.Form(), "Edit"));  // "W:5" from an editor
  AuditEntry audit{call.session.operator_id, call.request.peer_address, edited.empty() ? "sql" : "edit",
                   edited.empty() ? sql : edited + " " + sql, kAuditOk};
  PageAnswer answer;
  try {
    answer = RunStatement(game, sql);
  } catch (const std::exception& e) {
    std::string message = Utf8ToWire(e.what());
    audit.outcome = message;
    answer = Message(game, "J", "提示",
                     "执行SQL语句时出错，请检查SQL语句是否正确。语句如下：<br>" + HtmlText(sql) +
                         "<br>数据库的回答：" + HtmlText(message));
  }
  AuditAdminAction(game, audit);
  return answer;
}

}  // namespace jade
