// SQL execution (SQLCMD.xsl): the operator's statement runs as typed — running operators'
// SQL is this page's job — on the operators' own connection (operator_sql.h), off the loop.
// The answer stands below the SQL box, which keeps the statement: a query shows its rows, a
// change the number of rows it changed, a statement that fails the statement and the
// database's message, and the service goes on. Every statement is audited, as an edit when
// it has the shape an editor composes.
#include <algorithm>
#include <cctype>
#include <memory>
#include <regex>

#include "admin/sql_page.h"
#include "admin/audit.h"
#include "pages/list_page.h"
#include "pages/page_util.h"
#include "platform/encoding.h"

namespace jade {

namespace {

// Rows a query shows at most; the page says when there were more.
constexpr size_t kMaxShownRows = 500;

std::string FirstWord(std::string_view sql) {
  size_t start = sql.find_first_not_of(" \t\r\n(");
  std::string word;
  for (size_t i = start; i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])); ++i) {
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(sql[i])));
  }
  return word;
}

bool ReturnsRows(const std::string& word) {
  return word == "select" || word == "with" || word == "values" || word == "pragma";
}

// Statements whose count of changed rows the engine reports.
bool ChangesRows(const std::string& word) {
  return word == "update" || word == "insert" || word == "delete" || word == "replace";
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

// The page: the SQL box with the statement, then what answered it.
std::string SqlPage(Game& game, const OperatorSession& session, std::string_view sql, std::string_view answer) {
  return game.definitions.PageHeader + TitleLine("执 行 S Q L 命 令") +
         "<hr><form method=Post action='/SQLCMD.xsl'>" + FormTokenInput(session) +
         "SQL命令<br><textarea name=SQL rows=8 cols=80>" + HtmlText(sql) +
         "</textarea><br><input type=submit value='执行'></form><hr>" + std::string(answer) +
         game.definitions.PageFooter;
}

struct SqlResult {
  std::string word;  // the statement's first word
  ResultSet rows;
  long long changed = 0;
};

std::string Answer(SqlResult& result) {
  if (ReturnsRows(result.word)) return "操作成功<br>" + ResultTable(result.rows);
  if (!ChangesRows(result.word)) return "操作成功";
  if (result.changed == 0) return "没有符合条件的记录";
  return "操作成功，更改了 " + std::to_string(result.changed) + " 行";
}

std::string FailureAnswer(const OperatorSql::Outcome& outcome, const std::string& sql, int seconds) {
  if (outcome.timed_out) return TimeLimitText(seconds) + "语句如下：<br>" + HtmlText(sql);
  std::string text = "执行SQL语句时出错，请检查SQL语句是否正确。语句如下：<br>" + HtmlText(sql) +
                     "<br>数据库的回答：" + HtmlText(outcome.error);
  if (outcome.refused) text += "<br>管理区的SQL命令不能改动审计记录、触发器和视图，也不能读写其他文件。";
  return text;
}

std::string AuditOutcome(const OperatorSql::Outcome& outcome) {
  if (outcome.error.empty()) return kAuditOk;
  if (outcome.timed_out) return "timeout";
  if (outcome.refused) return std::string(kAuditRefused) + ": " + outcome.error;
  return outcome.error;
}

constexpr const char* kQueueFullText = "管理区已有几条SQL命令在等待执行，请稍后再试。";

}  // namespace

std::string EditedRecord(std::string_view sql) {
  // An editor's statement: update (or delete) of one record of an editor's table by its ID,
  // with no second condition hidden in the values.
  static const std::regex shape(
      R"(^\s*(?:update\s+([YWFZB])\s+set\s([\s\S]*)|delete\s+from\s+([YWFZB]))\s+where\s+ID\s*=\s*(\d+)\s*;?\s*$)",
      std::regex::icase);
  static const std::regex hidden(R"(\bwhere\b|--|/\*|;)", std::regex::icase);
  std::string text(sql);
  std::smatch m;
  if (!std::regex_match(text, m, shape)) return "";
  if (m[2].matched && std::regex_search(m[2].first, m[2].second, hidden)) return "";
  std::string table = m[1].matched ? m[1].str() : m[3].str();
  table[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(table[0])));
  return table + ":" + m[4].str();
}

PageAnswer SqlFormPage(AdminCall& call) { return SqlPage(call.game, call.session, "", ""); }

PageAnswer RunSqlPage(AdminCall& call) {
  Game& game = call.game;
  // Decoded only: quotes and "<" stay what the operator typed.
  std::string sql = DecodeFormValue(GetFormValue(call.request.Form(), "SQL"));
  std::string record = EditedRecord(sql);  // the label is the server's, not the form's
  AuditEntry audit = AuditOf(call, record.empty() ? "sql" : "edit", record.empty() ? sql : record + " " + sql);
  const OperatorSession& session = call.session;
  if (std::string refusal = call.sql.Refusal(); !refusal.empty()) {
    audit.outcome = kAuditRefused;
    AuditAdminAction(game, audit);
    return SqlPage(game, session, sql, refusal);
  }
  auto result = std::make_shared<SqlResult>();
  result->word = FirstWord(sql);
  PageReply reply = call.Later();
  int seconds = game.settings.AdminStatementSeconds;
  auto work = [sql, result](Database& db) {
    if (ReturnsRows(result->word)) {
      result->rows = db.Query(sql);
    } else {
      result->changed = db.Execute(sql);
    }
  };
  auto done = [&game, &session, reply, sql, audit, result, seconds](const OperatorSql::Outcome& outcome) mutable {
    audit.outcome = AuditOutcome(outcome);
    AuditAdminAction(game, audit);
    reply(SqlPage(game, session, sql, outcome.error.empty() ? Answer(*result) : FailureAnswer(outcome, sql, seconds)));
  };
  if (!call.sql.Run(std::move(work), std::move(done))) {
    audit.outcome = kAuditRefused;
    AuditAdminAction(game, audit);
    reply(SqlPage(game, session, sql, kQueueFullText));
  }
  return {};
}

}  // namespace jade
