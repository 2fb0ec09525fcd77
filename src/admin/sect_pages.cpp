// The sects (MenPai.xsl, actions ManageMenPai.xsl): the list of every sect, each row a
// form to change it, dismiss or check its leader, or delete it, and the form of a new
// sect. Naming a leader writes his sect and identity but demotes no one before him;
// deleting a sect leaves its members' rows alone.
#include "admin/sect_pages.h"
#include "db/characters.h"
#include "pages/list_page.h"
#include "pages/page_util.h"

namespace jade {

namespace {

// What a sect's row or the new-sect form posts. The leader is a character's name, looked up in the
// characters' C3, not an ID; the new-sect form sends id 0, which the insert does not use.
struct SectForm {
  int id;
  std::string name, alignment, leader;
};

SectForm ReadSectForm(const AdminCall& call) {
  return {FormInt(call, "id"), FormText(call, "mp"), FormText(call, "zx"), FormText(call, "zm")};
}

// Gives the named character this sect and the leader's identity, overwriting the sect he had. A
// name that no character bears changes no row here, yet the caller still stores it in the sect.
void MakeLeader(Game& game, const SectForm& f) {
  if (f.leader.empty()) return;  // no one is named
  Characters(game.Db()).ChangeWhere("C3=?", {f.leader}).Set({{column::kSect, f.name}, {column::kIdentity, "掌门"}}).Run();
}

// The word '无' is stored for a sect without a leader, so the list shows it in the leader field and
// posts it back with the row.
void ClearLeader(Game& game, int id) { game.Db().Execute("update P set C2='无' where ID=?", {id}); }

// Runs inside the transaction that RunSectAction opens, since several branches write both the sect
// and a character. The button's label selects the branch, and a label not tested here ends in the
// change at the bottom, so a new action needs its own test before that.
ActionResult ApplySectAction(Game& game, const std::string& button, const SectForm& f) {
  if (button == "删除") {
    game.Db().Execute("delete from P where ID=?", {f.id});
    return {"你成功地删除了一个门派。"};
  }
  if (button == "添加") {
    MakeLeader(game, f);
    game.Db().Execute("insert into P(C1,C5,C2,C3) values(?,?,?,'全')", {f.name, f.alignment, f.leader});
    return {"你成功了增加了一个门派。"};
  }
  if (button == "检测") {
    // The check goes by the leader's name in the posted row and takes the lowest ID if several
    // characters bear it. The sect loses its leader when no such character exists or his identity
    // is not a leader's: one whose C9 has become 弟子 is cleared, unless the definitions count that
    // as a leader's identity.
    auto leader = game.Db().Query("select ID,C9 from Y where C3=? order by ID LIMIT 1", {f.leader});
    if (leader.Eof() || !IsLeaderIdentity(game.definitions, leader.Text("C9"))) ClearLeader(game, f.id);
    return {"检测门派成功。"};
  }
  if (button == "辞退") {
    // Only the identity is lowered; the character stays in the sect. The name again comes from the
    // form, so a name edited before pressing the button is the one demoted, while the sect is
    // found by its id.
    Characters(game.Db()).ChangeWhere("C3=?", {f.leader}).Set(column::kIdentity, "弟子").Run();
    ClearLeader(game, f.id);
    return {"辞退掌门功能。"};
  }
  MakeLeader(game, f);
  game.Db().Execute("update P set C1=?,C5=?,C2=? where ID=?", {f.name, f.alignment, f.leader, f.id});
  return {"你成功了修改了一个门派。"};
}

// A sect and its leader's row change together or not at all.
ActionResult RunSectAction(Game& game, const std::string& button, const SectForm& f) {
  // An exception from any statement leaves before Commit, so the half-done change is dropped. The
  // success text is returned only after Commit has passed, so a failing commit cannot be reported
  // as done.
  DbTransaction tx(game.Db());
  ActionResult result = ApplySectAction(game, button, f);
  tx.Commit();
  return result;
}

// The four buttons share the name but, and the browser sends only the pressed one's value. These
// values are the labels ApplySectAction compares, so a label changed here must change there too.
std::string SectRow(const ResultSet& row, const std::string& token_input) {
  return "<form method=Post action='/ManageMenPai.xsl'>" + token_input + "<input type=hidden name=id value='" +
         HtmlText(row.Text("ID")) + "'><tr align=middle><td><input type=text size=10 name=mp value='" +
         HtmlText(row.Text("C1")) + "'><td><input type=text size=10 name=zx value='" + HtmlText(row.Text("C5")) +
         "'><td><input type=text size=10 name=zm value='" + HtmlText(row.Text("C2")) +
         "'><td><input name=but type=submit value='更改' title='更改该门派的资料'> "
         "<input name=but type=submit value='辞退' title='解除该掌门'> "
         "<input name=but type=submit value='删除' title='删除该门派'> "
         "<input name=but type=submit value='检测' title='检测一下该门派的掌门等情况'></td></tr></form>";
}

}  // namespace

PageAnswer SectListPage(AdminCall& call) {
  Game& game = call.game;
  PageSite site{call.request.path, call.session.operator_id};
  return GuardedBy(game, site, [&] { return Message(game, "L", "错误", "调用显示门派程序时出错。"); },
                   [&]() -> PageAnswer {
    std::string token = FormTokenInput(call.session);
    std::string sections =
        "<tr bgcolor=007CD0><td class=p12> □ 现有门派名单<tr><td><table width=520 border=1>"
        "<tr align=middle bgcolor=#DDDDFF><td>门派<td>正邪<td>掌门<td>站长操作</tr>";
    // One token is fetched before the loop and repeated in every row, because each row is a form
    // of its own and is posted alone.
    for (auto rows = game.Db().Query("select ID,C1,C2,C5 from P order by ID"); !rows.Eof(); rows.Next()) {
      sections += SectRow(rows, token);
    }
    sections += "</table><tr bgcolor=007cd0><td class=p12>□ 建立新门派<form method=Post action='/ManageMenPai.xsl'>" +
                token +
                "<tr><td><input type=hidden name=id value=0>门派：<input type=text name=mp size=10>\r\n"
                "掌门：<input type=text name=zm size=10>\r\n"
                "正邪：<select name=zx size=1><option>正<option>邪</select>\r\n"
                "<input type=submit value=添加 name=but>\r\n<input type=reset value=取消></td></tr>";
    return ManagementListPage(game, "<title>IP管理</title>", "<h1><font color='0099FF'>【门派管理】</font></h1>",
                              sections);
  });
}

PageAnswer ManageSectPage(AdminCall& call) {
  std::string button = FormText(call, "but");
  SectForm form = ReadSectForm(call);
  // The detail is put together from the posted values before the action runs, so the audit entry
  // can still name a sect that the action deletes.
  std::string detail = button + " P:" + std::to_string(form.id) + " " + form.name + " " + form.leader;
  std::string text = AuditedAction(call.game, AuditOf(call, "sect", detail), call.request.path, "调用管理门派程序时出错。",
                                   [&] { return RunSectAction(call.game, button, form); });
  return Message(call.game, "J", "提示", text);
}

}  // namespace jade
