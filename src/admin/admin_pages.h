// The administration service's pages: the call a handler gets (the game page call plus the
// operator session), the page-table row with the check the dispatcher makes first, the
// dispatcher, and what the handlers share. The handlers are by theme, each with its header:
// operator_pages, table_editors, sql_page, sect_pages, net_bar_pages, quiz_reload_pages.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "admin/audit.h"
#include "admin/auto_quiz.h"
#include "admin/operator_session.h"
#include "admin/operator_sql.h"
#include "game/page_dispatch.h"

namespace jade {

// What the service keeps for its pages: the operator session, the automatic quiz and the
// operators' own SQL connection.
struct AdminState {
  OperatorSession& session;
  AutoQuiz& quiz;
  OperatorSql& sql;
};

struct AdminCall : PageCall {
  AdminCall(Game& game, const AdminState& state, const HttpRequest& request, PageReply reply)
      : PageCall(game, request, std::move(reply)), session(state.session), quiz(state.quiz), sql(state.sql) {}
  OperatorSession& session;
  AutoQuiz& quiz;
  OperatorSql& sql;
};

using AdminHandler = PageAnswer (*)(AdminCall& call);

enum class OperatorCheck {
  kNone,      // the login
  kSession,   // the operator's session
  kFormToken  // the session, and the session's form token in the form: the page changes something
};

struct AdminPageRow {
  const char* page;
  OperatorCheck check;
  AdminHandler handler;  // nullptr: not offered yet (a GET falls through to the files)
  // The kind of the audit row written when the page opens (its detail the record's ID);
  // nullptr: none, the page only shows what the operator may see anyway.
  const char* audit_kind = nullptr;
};

extern const std::span<const AdminPageRow> kAdminPagesGet;
extern const std::span<const AdminPageRow> kAdminPagesPost;

// Runs the row of the request's page after its check; false when no row has that page.
bool RunAdminPage(Game& game, const AdminState& state, const HttpRequest& request, PageReply reply);

// Refusals of the operator check.
inline constexpr const char* kNotLoggedInText = "你未登录，不能操作。";
inline constexpr const char* kWrongSessionText = "密码不对，不能操作。";
inline constexpr const char* kStaleFormText = "表单已失效，请重新打开该页后再提交。";

// The red title line that opens every list and editor: the title with its letters spaced.
std::string TitleLine(std::string_view spaced_title);

// An operator's action on the sects, the net bars, the quiz or the settings: its result
// text, or the page's failure text when a statement throws (logged, statements already
// run stay done); one audit row either way. done false: nothing was done (refused).
struct ActionResult {
  std::string text;
  bool done = true;
};
AuditEntry AuditOf(const AdminCall& call, std::string_view kind, const std::string& detail);
std::string AuditedAction(Game& game, AuditEntry audit, const std::string& page, std::string_view failure_text,
                          const std::function<ActionResult()>& action);

// The frame of the sect and net-bar lists: the head with title_element, the heading, the
// sections in a table, and the page footer.
std::string ManagementListPage(Game& game, std::string_view title_element, std::string_view heading,
                               std::string_view sections);

}  // namespace jade
