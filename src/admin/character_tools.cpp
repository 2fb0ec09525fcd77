// Finding a character by name lists those whose name is the one typed or begins with it, as
// the character list shows them. A new password is typed twice and stored as every password
// of the game is (the Argon2id hash of its scrambled form, made on the password threads),
// through the character store; the operator's action is audited.
#include "admin/character_tools.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "admin/table_editors.h"
#include "db/characters.h"
#include "db/game_data.h"
#include "pages/credentials.h"
#include "pages/page_util.h"

namespace jade {

namespace {

constexpr const char* kResetFailure = "重设密码时出错。";

// The name as a LIKE pattern of its prefix: the pattern's own characters taken literally.
std::string PrefixPattern(const std::string& name) {
  std::string pattern;
  for (char c : name) {
    if (c == '!' || c == '%' || c == '_') pattern += '!';
    pattern += c;
  }
  return pattern + "%";
}

std::string FindForm(const std::string& name) {
  return TitleLine("查 找 用 户") +
         "<hr><form method=get action='/FindUser.xsl'>姓名：<input type=text name=Name size=20 value='" +
         HtmlText(name) + "'> <input type=submit value='查找'></form>";
}

}  // namespace

PageAnswer FindCharacterPage(AdminCall& call) {
  Game& game = call.game;
  std::string name = FormText(call, "Name");
  if (name.empty()) return game.definitions.PageHeader + FindForm(name) + game.definitions.PageFooter;
  int page = std::max(FormInt(call, "page", 1), 1);
  PageSite site{call.request.path, call.session.operator_id};
  return Guarded(game, site, "提示", "调用用户查询程序时出错。", [&]() -> PageAnswer {
    std::string rows = CharacterRows(game, page, "(C3=? or C3 like ? escape '!') order by ID",
                                     {name, PrefixPattern(name)}, "?Name=" + UrlComponent(name) + "&");
    return game.definitions.PageHeader + FindForm(name) + rows + game.definitions.PageFooter;
  });
}

std::string ResetPasswordForm(const OperatorSession& session, int id) {
  return "<form method=Post action='/ResetPwd.xsl'>" + FormTokenInput(session) +
         "<input type=hidden name=ID value='" + std::to_string(id) +
         "'>新密码：<input type=password name=NewPwd size=12> 再输一次：<input type=password name=NewPwd2 size=12> "
         "<input type=submit value='重设密码'></form>";
}

PageAnswer ResetCharacterPasswordPage(AdminCall& call) {
  Game& game = call.game;
  int id = FormInt(call, "ID");
  std::string typed = FormText(call, "NewPwd");
  AuditEntry audit = AuditOf(call, "userpwd", "Y:" + std::to_string(id));
  std::string page = call.request.path;
  auto answer = [&game, page](const AuditEntry& entry, const std::function<ActionResult()>& action) {
    return PageAnswer(Message(game, "J", "提示", AuditedAction(game, entry, page, kResetFailure, action)));
  };
  auto refuse = [&](const char* text) { return answer(audit, [text] { return ActionResult{text, false}; }); };
  if (typed.empty()) return refuse("新密码不能为空。");
  if (typed != FormText(call, "NewPwd2")) return refuse("两次输入的新密码不一样。");
  std::string stored;
  try {
    ResultSet row = Characters(game.Db()).Read(id, {column::kPassword, column::kName});
    if (row.Eof()) return refuse("没有查到合法的用户记录");
    stored = row.Text(column::kPassword);
    audit.detail += " " + row.Text(column::kName);
  } catch (const std::exception&) {
    std::exception_ptr error = std::current_exception();
    return answer(audit, [error]() -> ActionResult { std::rethrow_exception(error); });
  }
  // A dead, executed or inherited account stays closed.
  if (IsAccountEndMarker(stored)) return refuse("该用户已不能登录，不能重设密码。");
  PageReply reply = call.Later();
  HashCredentialsLater(game, {audit.address, reply}, {typed}, [&game, reply, answer, audit, id, stored](auto hashes) {
    reply(answer(audit, [&]() -> ActionResult {
      // Changed meanwhile (a login's rehash, the account's end): the new hash does not overwrite it.
      long long changed = Characters(game.Db()).Change(id).Set(column::kPassword, hashes.at(0))
                              .Where(std::string(column::kPassword) + "=?", {stored}).Run();
      if (changed == 0) return {"该用户的密码刚刚改变，请重新操作。", false};
      return {"密码已重设。"};
    }));
  });
  return {};
}

}  // namespace jade
