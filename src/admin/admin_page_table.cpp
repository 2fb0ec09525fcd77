// Every page of the administration port and its dispatcher. Rows whose handler is still
// nullptr are the sect, net-bar, quiz and reload pages, not built yet: a GET for one falls
// through to the files and a POST gets an empty answer, as for any unknown page.
#include "admin/admin_pages.h"

#include "admin/audit.h"

#include "game/game.h"
#include "game/page_frame.h"

namespace jade {

namespace {

using enum OperatorCheck;

const AdminPageRow kGet[] = {
    {"MenPai.xsl", kSession, nullptr},
    {"SkUser.xsl", kSession, CharacterListPage},
    {"ShowUser.xsl", kSession, CharacterEditorPage},
    {"WuPin.xsl", kSession, GoodsListPage},
    {"ShowWuPin.xsl", kSession, GoodsEditorPage},
    {"WuGong.xsl", kSession, ArtListPage},
    {"ShowWuGong.xsl", kSession, ArtEditorPage},
    {"ZhaoShi.xsl", kSession, DuelMoveListPage},
    {"ShowZhaoShi.xsl", kSession, DuelMoveEditorPage},
    {"Beast.xsl", kSession, AnimalListPage},
    {"ShowBeast.xsl", kSession, AnimalEditorPage},
    {"Logout.xsl", kSession, AdminLogoutPage},
    {"NetBar.xsl", kSession, nullptr},
    {"LoadINI.xsl", kSession, nullptr},
    // The forms that carry the session's form token.
    {"SQLCMD.xsl", kSession, SqlFormPage},
    {"ChangePwd.xsl", kSession, ChangeAdminPasswordForm},
};

const AdminPageRow kPost[] = {
    {"ManageMenPai.xsl", kFormToken, nullptr},
    {"SQLCMD.xsl", kFormToken, RunSqlPage},
    {"SetNetBar.xsl", kFormToken, nullptr},
    {"AutoChuTi.xsl", kFormToken, nullptr},
    {"ChangePwd.xsl", kFormToken, ChangeAdminPasswordPage},
    {"Login.xsl", kNone, AdminLoginPage},
    {"", kNone, AdminLoginPage},
};

}  // namespace

// The header's extern gives these const spans external linkage while the arrays stay private here.
// Each length comes from its array, so a new row needs no other change.
const std::span<const AdminPageRow> kAdminPagesGet(kGet);
const std::span<const AdminPageRow> kAdminPagesPost(kPost);

bool RunAdminPage(Game& game, OperatorSession& session, const HttpRequest& request, PageReply reply) {
  bool get = request.method == HttpMethod::kGet;
  for (const AdminPageRow& row : get ? kAdminPagesGet : kAdminPagesPost) {
    if (!row.handler || request.path != row.page) continue;
    if (row.check != kNone && !session.Admits(request)) {
      reply(PageAnswer(get ? kNotLoggedInText : kWrongSessionText));
    } else if (row.check == kFormToken && !session.FormTokenMatches(request)) {
      // A post that another page made the operator's browser send, or a stale form.
      AuditAdminAction(game, {session.operator_id, request.peer_address, "form", request.path, kAuditRefused});
      reply(PageAnswer(BuildMessagePage(game.settings, "L", "错误", kStaleFormText)));
    } else {
      AdminCall call(game, session, request, reply);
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

}  // namespace jade
