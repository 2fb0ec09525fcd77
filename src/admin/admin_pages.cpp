// Every page of the administration port and its dispatcher.
#include "admin/admin_pages.h"

#include "admin/audit.h"
#include "admin/audit_pages.h"
#include "admin/character_tools.h"
#include "admin/dashboard.h"
#include "admin/net_bar_pages.h"
#include "admin/online_pages.h"
#include "admin/operator_pages.h"
#include "admin/quiz_reload_pages.h"
#include "admin/sect_pages.h"
#include "admin/sql_page.h"
#include "admin/table_editors.h"

#include "game/game.h"
#include "game/page_frame.h"
#include "pages/page_util.h"
#include "platform/encoding.h"

namespace jade {

namespace {
// The checks' short names for the tables alone (a unity build shares one scope with other files).
namespace rows {

using enum OperatorCheck;

const AdminPageRow kGet[] = {
    {"SkUser.xsl", kSession, CharacterListPage},
    {"ShowUser.xsl", kSession, CharacterEditorPage, "view"},
    {"WuPin.xsl", kSession, GoodsListPage},
    {"ShowWuPin.xsl", kSession, GoodsEditorPage},
    {"WuGong.xsl", kSession, ArtListPage},
    {"ShowWuGong.xsl", kSession, ArtEditorPage},
    {"ZhaoShi.xsl", kSession, DuelMoveListPage},
    {"ShowZhaoShi.xsl", kSession, DuelMoveEditorPage},
    {"Beast.xsl", kSession, AnimalListPage},
    {"ShowBeast.xsl", kSession, AnimalEditorPage},
    {"Dashboard.xsl", kSession, DashboardPage},
    {"Logout.xsl", kSession, AdminLogoutForm},
    {"LoadINI.xsl", kFormToken, ReloadPage},  // the token comes in the query
    // The forms that carry the session's form token.
    {"MenPai.xsl", kSession, SectListPage},
    {"NetBar.xsl", kSession, NetBarListPage},
    {"AutoChuTi.xsl", kSession, QuizAndReloadForm},
    {"SQLCMD.xsl", kSession, SqlFormPage},
    {"ChangePwd.xsl", kSession, ChangeAdminPasswordForm},
    {"Audit.xsl", kSession, AuditListPage},
    {"FindUser.xsl", kSession, FindCharacterPage},
    {"Online.xsl", kSession, OnlinePage},
};

const AdminPageRow kPost[] = {
    {"ManageMenPai.xsl", kFormToken, ManageSectPage},
    {"SQLCMD.xsl", kFormToken, RunSqlPage},
    {"SkUser.xsl", kFormToken, CharacterQueryPage},
    {"Logout.xsl", kFormToken, AdminLogoutPage},
    {"SetNetBar.xsl", kFormToken, ManageNetBarPage},
    {"AutoChuTi.xsl", kFormToken, AutoQuizPage},
    {"ChangePwd.xsl", kFormToken, ChangeAdminPasswordPage},
    {"ResetPwd.xsl", kFormToken, ResetCharacterPasswordPage},
    {"OnlineAct.xsl", kFormToken, OnlineActionPage},
    {"Login.xsl", kNone, AdminLoginPage},
    {"", kNone, AdminLoginPage},
};

}  // namespace rows
}  // namespace

const std::span<const AdminPageRow> kAdminPagesGet(rows::kGet);
const std::span<const AdminPageRow> kAdminPagesPost(rows::kPost);

namespace {

// The session's check of a request: it lapses (and ends) once too long unused or too old;
// a request it admits counts as use. Every refusal is audited with the page, under the
// operator only when the request was his (his session lapsed), else under nobody (0).
bool SessionAdmits(Game& game, OperatorSession& session, const HttpRequest& request) {
  int64_t now = game.GetClock().NowSeconds();
  AuditEntry refusal{0, request.peer_address, "session", request.path, kAuditRefused};
  if (session.Active() && session.Lapsed(now)) {
    if (session.Admits(request)) refusal = {session.operator_id, refusal.address, "session",
                                            request.path + " (lapsed)", kAuditRefused};
    session = OperatorSession{};
  }
  if (!session.Admits(request)) {
    AuditAdminAction(game, refusal);
    return false;
  }
  session.last_request_at = now;
  return true;
}

}  // namespace

bool RunAdminPage(Game& game, const AdminState& state, const HttpRequest& request, PageReply reply) {
  OperatorSession& session = state.session;
  bool get = request.method == HttpMethod::kGet;
  for (const AdminPageRow& row : get ? kAdminPagesGet : kAdminPagesPost) {
    if (!row.handler || request.path != row.page) continue;
    if (row.check != OperatorCheck::kNone && !SessionAdmits(game, session, request)) {
      reply(PageAnswer(get ? kNotLoggedInText : kWrongSessionText));
    } else if (row.check == OperatorCheck::kFormToken && !session.FormTokenMatches(request)) {
      // A post that another page made the operator's browser send, or a stale form.
      AuditAdminAction(game, {session.operator_id, request.peer_address, "form", request.path, kAuditRefused});
      reply(PageAnswer(BuildMessagePage(game.settings, "L", "错误", kStaleFormText)));
    } else {
      if (row.audit_kind) {
        std::string id = std::to_string(FormNumber(GetFormValue(request.Form(), "ID")));
        AuditAdminAction(game, {session.operator_id, request.peer_address, row.audit_kind, "ID " + id, kAuditOk});
      }
      AdminCall call(game, state, request, reply);
      PageAnswer answer = row.handler(call);
      if (!call.Deferred()) reply(std::move(answer));
    }
    return true;
  }
  return false;
}

std::string TitleLine(std::string_view spaced_title) {
  return "<font style='font-size:16;color:red'>" + std::string(spaced_title) + "</font>";
}

AuditEntry AuditOf(const AdminCall& call, std::string_view kind, const std::string& detail) {
  return {call.session.operator_id, call.request.peer_address, std::string(kind), detail, kAuditOk};
}

std::string AuditedAction(Game& game, AuditEntry audit, const std::string& page, std::string_view failure_text,
                          const std::function<ActionResult()>& action) {
  std::string text;
  try {
    ActionResult result = action();
    text = std::move(result.text);
    if (!result.done) audit.outcome = kAuditRefused;
  } catch (const std::exception& e) {
    LogGuardedFailure(game, GuardSiteOf({page, audit.operator_id}), e);
    audit.outcome = Utf8ToWire(e.what());
    text = failure_text;
  }
  AuditAdminAction(game, audit);
  return text;
}

std::string ManagementListPage(Game& game, std::string_view title_element, std::string_view heading,
                               std::string_view sections) {
  std::string page = "<html><head><meta http-equiv='content-type' content='text/html; charset=gb2312'>";
  page += title_element;
  page += "<style type='text/css'>.p12{font-size:12pt;color:ffffff}.p9{font-size:9pt;color:black}td{font-size:9pt}"
          "input,select {border-left: 1px solid Black;border-right: 1px solid Black;border-top: 1px solid Black;"
          "border-bottom: 1px solid Black;font-size: 9pt;color:Black;background:lavender;}</style></head>"
          "<body bgcolor=#f7f7f7><center>";
  page += heading;
  page += "<table width=90% border=1 cellpadding=10 cellspacing=0 bordercolorlight=#5E9BF7 bordercolordark=#FFFFFF>";
  page += sections;
  page += "</table>";
  return page + game.definitions.PageFooter;
}

}  // namespace jade
