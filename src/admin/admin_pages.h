// The administration service's pages: the call a handler gets (the game page call plus the
// operator session), the page-table row with the check the dispatcher makes first, the
// dispatcher, and the handlers by theme (operator_pages.cpp: login, logout, password;
// table_editors.cpp: the lists and editors; sql_page.cpp: SQL execution).
#pragma once

#include <span>
#include <string>

#include "admin/operator_session.h"
#include "game/page_dispatch.h"

namespace jade {

struct AdminCall : PageCall {
  AdminCall(Game& game, OperatorSession& session, const HttpRequest& request, PageReply reply)
      : PageCall(game, request, std::move(reply)), session(session) {}
  OperatorSession& session;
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
};

extern const std::span<const AdminPageRow> kAdminPagesGet;
extern const std::span<const AdminPageRow> kAdminPagesPost;

// Runs the row of the request's page after its check; false when no row has that page.
bool RunAdminPage(Game& game, OperatorSession& session, const HttpRequest& request, PageReply reply);

// Refusals of the operator check.
inline constexpr const char* kNotLoggedInText = "你未登录，不能操作。";
inline constexpr const char* kWrongSessionText = "密码不对，不能操作。";
inline constexpr const char* kStaleFormText = "表单已失效，请重新打开该页后再提交。";

// The red title line that opens every list and editor: the title with its letters spaced.
std::string TitleLine(std::string_view spaced_title);

// operator_pages.cpp
PageAnswer AdminLoginPage(AdminCall& call);
PageAnswer AdminLogoutPage(AdminCall& call);
PageAnswer ChangeAdminPasswordForm(AdminCall& call);
PageAnswer ChangeAdminPasswordPage(AdminCall& call);

// table_editors.cpp
PageAnswer CharacterListPage(AdminCall& call);
PageAnswer GoodsListPage(AdminCall& call);
PageAnswer ArtListPage(AdminCall& call);
PageAnswer DuelMoveListPage(AdminCall& call);
PageAnswer AnimalListPage(AdminCall& call);
PageAnswer CharacterEditorPage(AdminCall& call);
PageAnswer GoodsEditorPage(AdminCall& call);
PageAnswer ArtEditorPage(AdminCall& call);
PageAnswer DuelMoveEditorPage(AdminCall& call);
PageAnswer AnimalEditorPage(AdminCall& call);

// sql_page.cpp
PageAnswer SqlFormPage(AdminCall& call);
PageAnswer RunSqlPage(AdminCall& call);

}  // namespace jade
