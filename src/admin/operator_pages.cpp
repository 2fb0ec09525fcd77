// The operators' own pages: login (Login.xsl), logout (Logout.xsl) and the password change
// (ChangePwd.xsl, its form and its post). Operators' passwords are kept as Argon2id hashes
// of the password as typed; a stored value that is no hash is a legacy value (the game's
// transform of the password, or the password itself without it), accepted once and
// replaced by a hash. Checking and hashing run on the password threads. Wrong IDs and
// passwords count against the address in the game's login throttle (LoginThrottle), so
// that an address shut out of the game's password forms is shut out here too.
#include <functional>
#include <memory>
#include <optional>

#include "admin/operator_pages.h"
#include "admin/audit.h"
#include "pages/credentials.h"
#include "pages/page_util.h"
#include "platform/worker.h"

namespace jade {

namespace {

struct PasswordOutcome {
  bool match = false;
  std::string new_stored;  // the value to store now ("" = keep the stored one)
};

bool LegacyMatches(const Settings& s, const std::string& stored, const std::string& typed) {
  return stored == ScramblePassword(s.tick, s.Pwd_Max_Length, typed);
}

// Checks typed against stored off the loop; on a match hashes replacement (a new password)
// or, for a legacy stored value, typed. then's answer goes to reply; the busy page when the
// password threads refuse the work.
void CheckPasswordLater(Game& game, const std::string& address, const std::string& stored, std::string typed,
                        std::optional<std::string> replacement, const PageReply& reply,
                        std::function<PageAnswer(const PasswordOutcome&)> then) {
  auto outcome = std::make_shared<PasswordOutcome>();
  bool legacy = !IsPasswordHash(stored);
  bool legacy_match = legacy && !stored.empty() && LegacyMatches(game.settings, stored, typed);
  PasswordHashCost cost = HashCostOf(game.settings);
  auto work = [stored, typed = std::move(typed), replacement = std::move(replacement), legacy, legacy_match, cost,
               outcome] {
    outcome->match = legacy ? legacy_match : VerifyPasswordHash(stored, typed);
    if (!outcome->match) return;
    if (replacement) {
      outcome->new_stored = HashPassword(*replacement, cost);
    } else if (legacy) {
      outcome->new_stored = HashPassword(typed, cost);
    }
  };
  if (!game.PasswordWorker().TryRun(address, std::move(work), [outcome, reply, then] { reply(then(*outcome)); })) {
    reply(Refuse(game, kBusyRefusal));
  }
}

std::string StoredPassword(Game& game, int id) {
  auto row = game.Db().Query("select C2 from A where ID=?", {id});
  return row.Eof() ? std::string() : row.Text("C2");
}

bool OperatorExists(Game& game, int id) { return !game.Db().Query("select ID from A where ID=?", {id}).Eof(); }

PageSite SiteOf(const AdminCall& call) { return {call.request.path, call.session.operator_id}; }

// The page frame of the service's own forms.
std::string FramedForm(Game& game, std::string_view title, std::string_view form) {
  return game.definitions.PageHeader + TitleLine(title) + "<hr>" + std::string(form) + game.definitions.PageFooter;
}

constexpr const char* kLoginFailure = "登录时服务器出现异常错误！";
constexpr const char* kChangeFailure = "在调用修改密码程序时出错。";

}  // namespace

PageAnswer AdminLoginPage(AdminCall& call) {
  Game& game = call.game;
  int id = FormInt(call, "ID");
  std::string address = call.request.peer_address;
  std::string detail = "ID " + std::to_string(id);
  // Every refusal is audited with its reason; a wrong ID or password counts against the
  // address in the game's throttle, as at the game's own login.
  auto refuse = [&game, id, address, detail](std::string_view reason, bool guess, PageAnswer answer) {
    AuditAdminAction(game, {id, address, "login", detail + " " + std::string(reason), kAuditRefused});
    if (guess) LoginThrottle(game.Db()).Failed(address, game.GetClock().NowSeconds());
    return answer;
  };
  if (id < 1) return refuse("no ID", false, Message(game, "L", "错误", "你未输入有效的ID号"));
  std::string typed = DecodeFormValue(GetFormValue(call.request.Form(), "Pwd"));
  if (typed.empty()) return refuse("no password", false, Message(game, "L", "错误", "你未输入密码。"));
  if (LoginThrottle(game.Db()).Refuses(address, game.GetClock().NowSeconds())) {
    return refuse("throttled", false, Held(Refuse(game, kTooManyFailures)));
  }
  PageSite site{call.request.path, id};
  return Guarded(game, site, "错误", kLoginFailure, [&]() -> PageAnswer {
    if (!OperatorExists(game, id)) return refuse("unknown", true, Message(game, "L", "提示", "你的ID号不存在！"));
    std::string stored = StoredPassword(game, id);
    OperatorSession& session = call.session;
    PageReply reply = call.Later();
    CheckPasswordLater(game, address, stored, typed, std::nullopt, reply, [&game, &session, site, address, detail,
                                                                           refuse, stored](const PasswordOutcome& outcome) {
      return Guarded(game, site, "错误", kLoginFailure, [&]() -> PageAnswer {
        // The row may have changed while the password was checked.
        if (!outcome.match || StoredPassword(game, site.character) != stored) {
          return refuse("wrong password", true, Message(game, "L", "提示", "你的密码不对！"));
        }
        std::string kept = outcome.new_stored.empty() ? stored : outcome.new_stored;
        int64_t now = game.GetClock().NowSeconds();
        game.Db().Execute("update A set C2=?,C3=?,D2=? where ID=?",
                          {kept, address, game.GetClock().NowDayNumber(), site.character});
        session = OperatorSession::Open(site.character, address, now);  // the operator before is logged out
        AuditAdminAction(game, {site.character, address, "login", detail, kAuditOk});
        return {"<script>this.location.href='/admin.htm'</script>", SessionCookie(session.token)};
      });
    });
    return {};
  });
}

PageAnswer AdminLogoutPage(AdminCall& call) {
  AuditAdminAction(call.game, {call.session.operator_id, call.request.peer_address, "logout", "", kAuditOk});
  call.session = OperatorSession{};
  return {"<script>parent.location.href='/'</script>", SessionCookie("")};
}

// The logout goes by post with the form token, so that no page elsewhere can end the session.
PageAnswer AdminLogoutForm(AdminCall& call) {
  std::string form = "<form method=Post action='/Logout.xsl'>" + FormTokenInput(call.session) +
                     "<input type=submit value='退出管理区'></form>";
  return FramedForm(call.game, "退 出 管 理 区", form);
}

PageAnswer ChangeAdminPasswordForm(AdminCall& call) {
  std::string form = "<form method=Post action='/ChangePwd.xsl'>" + FormTokenInput(call.session) +
                     "<table><tr><td>ID号：<td>" + std::to_string(call.session.operator_id) +
                     "<tr><td>原密码：<td><input type=password name=OldPwd size=20>"
                     "<tr><td>新密码：<td><input type=password name=NewPwd size=20>"
                     "<tr><td colspan=2><input type=submit value='修改'></table></form>";
  return FramedForm(call.game, "修 改 密 码", form);
}

PageAnswer ChangeAdminPasswordPage(AdminCall& call) {
  Game& game = call.game;
  int id = call.session.operator_id;
  std::string old_typed = DecodeFormValue(GetFormValue(call.request.Form(), "OldPwd"));
  std::string new_typed = DecodeFormValue(GetFormValue(call.request.Form(), "NewPwd"));
  if (new_typed.empty()) return Message(game, "L", "错误", "你未输入密码。");
  PageSite site = SiteOf(call);
  AuditEntry audit{id, call.request.peer_address, "password", "ID " + std::to_string(id), kAuditRefused};
  if (LoginThrottle(game.Db()).Refuses(audit.address, game.GetClock().NowSeconds())) {
    AuditAdminAction(game, audit);
    return Held(Refuse(game, kTooManyFailures));
  }
  return Guarded(game, site, "错误", kChangeFailure, [&]() -> PageAnswer {
    if (!OperatorExists(game, id)) return Message(game, "L", "错误", "你输入的ID号不存在。");
    std::string stored = StoredPassword(game, id);
    PageReply reply = call.Later();
    CheckPasswordLater(game, audit.address, stored, old_typed, new_typed, reply,
                       [&game, site, audit, stored](const PasswordOutcome& outcome) {
                         return Guarded(game, site, "错误", kChangeFailure, [&]() -> PageAnswer {
                           if (!outcome.match || StoredPassword(game, site.character) != stored) {
                             LoginThrottle(game.Db()).Failed(audit.address, game.GetClock().NowSeconds());
                             AuditAdminAction(game, audit);
                             return Message(game, "L", "错误", "输入的密码不对。");
                           }
                           game.Db().Execute("update A set C2=?,C3=? where ID=?",
                                             {outcome.new_stored, audit.address, site.character});
                           AuditEntry done = audit;
                           done.outcome = kAuditOk;
                           AuditAdminAction(game, done);
                           return Message(game, "J", "提示", "密码修改成功，请重新登录。");
                         });
                       });
    return {};
  });
}

}  // namespace jade
