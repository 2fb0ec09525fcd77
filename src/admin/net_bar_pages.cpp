// The allied net bars (NetBar.xsl, actions SetNetBar.xsl): the list of every bar, each row
// a form to change or delete it, and the form of a new bar. The list shows a bar's stored
// password (a hash); a password field posted back unchanged keeps it, a newly typed one is
// stored as the game's net-bar login checks it: the Argon2id hash of its scrambled form,
// made on the password threads.
#include <exception>
#include <optional>

#include "admin/net_bar_pages.h"
#include "admin/audit.h"
#include "pages/credentials.h"
#include "pages/list_page.h"
#include "pages/page_util.h"
#include "platform/clock.h"

namespace jade {

namespace {

constexpr const char* kNetBarFailure = "调用管理网吧程序时出错。";

struct NetBarForm {
  std::string button;
  int id;
  std::string password, name, opened;  // opened: D1 as the list shows it ("2026-12-14 22:10")
  int term;                            // N1, days
};

NetBarForm ReadNetBarForm(const AdminCall& call) {
  return {FormText(call, "but"), FormInt(call, "ID"), FormText(call, "C1"), FormText(call, "C2"),
          FormText(call, "D1"),  FormInt(call, "N1")};
}

// The stored password to write back when the form's is the one the list showed, or empty;
// nullopt for a newly typed password.
std::optional<std::string> UnchangedPassword(Game& game, const NetBarForm& f) {
  if (f.button != "更改") return std::nullopt;
  auto row = game.Db().Query("select C1 from N where ID=?", {f.id});
  std::string stored = row.Eof() ? "" : row.Text("C1");
  if (f.password.empty() || f.password == stored) return stored;
  return std::nullopt;
}

// Writes the bar with stored as its password value.
ActionResult SaveNetBar(Game& game, const NetBarForm& f, const std::string& stored) {
  if (f.button == "添加") {
    game.Db().Execute("insert into N(C1,C2,N1,D1) values(?,?,?,?)",
                      {stored, f.name, f.term, game.GetClock().NowDayNumber()});
    return {"你成功了增加了一个网吧。"};
  }
  std::optional<double> opened = DayNumberFromText(f.opened);
  if (!opened) return {"开通时间不是日期，例如 2026-12-14 22:10。", false};
  game.Db().Execute("update N set C1=?,C2=?,D1=?,N1=? where ID=?", {stored, f.name, *opened, f.term, f.id});
  return {"你成功了修改了一个网吧。"};
}

std::string NetBarRow(const ResultSet& row, const std::string& token_input) {
  std::string id = HtmlText(row.Text("ID"));
  return "<form method=Post action='SetNetBar.xsl'>" + token_input + "<tr align=middle><td><input type=hidden name=ID value='" +
         id + "'>" + id + "<td><input type=text size=10 name=C1 value='" + HtmlText(row.Text("C1")) +
         "'><td><input type=text size=10 name=C2 value='" + HtmlText(row.Text("C2")) +
         "'><td><input type=text size=15 name=D1 value='" + DayNumberText(row.Double("D1")) + "'><td>" +
         DayNumberText(row.Double("D2")) + " | " + HtmlText(row.Text("C3")) +
         "<td><input type=text size=2 name=N1 value='" + HtmlText(row.Text("N1")) +
         "'><td width=80><input name=but type=submit value='更改' title='更改该网吧的资料'> "
         "<input name=but type=submit value='删除' title='删除该网吧'></td></tr></form>";
}

}  // namespace

PageAnswer NetBarListPage(AdminCall& call) {
  Game& game = call.game;
  PageSite site{call.request.path, call.session.operator_id};
  return GuardedBy(game, site, [&] { return Message(game, "L", "错误", "调用显示网吧程序时出错。"); },
                   [&]() -> PageAnswer {
    std::string token = FormTokenInput(call.session);
    std::string sections =
        "<tr bgcolor=007CD0><td class=p12> □ 现有联盟网吧<tr><td><table width=520 border=1>"
        "<tr align=middle bgcolor=#DDDDFF><td>ID<td>密码(已加密)<td>名称<td>开通时间<td>登录时间、IP<td>期限<td>站长操作</tr>";
    for (auto rows = game.Db().Query("select ID,C1,C2,C3,D1,D2,N1 from N order by ID"); !rows.Eof(); rows.Next()) {
      sections += NetBarRow(rows, token);
    }
    sections += "</table><tr bgcolor=007cd0><td class=p12>□ 建立新网吧<form method=Post action='SetNetBar.xsl'>" +
                token +
                "<tr><td><input type=hidden name=id value=0>名称：<input type=text name=C2 size=10>\r\n"
                "密码：<input type=text name=C1 size=10>\r\n限期：<input type=text name=N1 size=10>\r\n"
                "<input type=submit value=添加 name=but>\r\n<input type=reset value=取消></td></tr>";
    return ManagementListPage(game, "<title>联盟网吧管理</title>",
                              "<h1><font color='0099FF'>【联盟网吧管理】</font></h1>", sections);
  });
}

PageAnswer ManageNetBarPage(AdminCall& call) {
  Game& game = call.game;
  NetBarForm form = ReadNetBarForm(call);
  AuditEntry audit = AuditOf(call, "netbar", form.button + " N:" + std::to_string(form.id) + " " + form.name);
  std::string page = call.request.path;
  auto run = [&](const std::function<ActionResult()>& action) -> PageAnswer {
    return Message(game, "J", "提示", AuditedAction(game, audit, page, kNetBarFailure, action));
  };
  if (form.button == "删除") {
    return run([&]() -> ActionResult {
      game.Db().Execute("delete from N where ID=?", {form.id});
      return {"你成功地删除了一个网吧。"};
    });
  }
  if (form.button != "更改" && form.button != "添加") return run([] { return ActionResult{"因未知原因，操作失败。", false}; });
  if (form.button == "添加" && form.password.empty()) return run([] { return ActionResult{"网吧密码不能为空。", false}; });
  std::optional<std::string> kept;
  try {
    kept = UnchangedPassword(game, form);
  } catch (const std::exception&) {
    std::exception_ptr error = std::current_exception();
    return run([error]() -> ActionResult { std::rethrow_exception(error); });
  }
  if (kept) return run([&] { return SaveNetBar(game, form, *kept); });
  PageReply reply = call.Later();
  HashCredentialsLater(game, {audit.address, reply}, {form.password},
                       [&game, reply, audit, page, form](std::vector<std::string> hashes) {
                         reply(Message(game, "J", "提示", AuditedAction(game, audit, page, kNetBarFailure, [&] {
                                         return SaveNetBar(game, form, hashes.at(0));
                                       })));
                       });
  return {};
}

}  // namespace jade
