#include "pages/account_changes.h"

#include <algorithm>
#include <cstdlib>

#include "db/characters.h"
#include "db/game_data.h"
#include "pages/credentials.h"
#include "pages/page_util.h"
#include "pages/password_flow.h"
#include "pages/registration.h"

namespace jade {

// ---------------------------------------------------------------------------------------
// Passwords and protection

PageAnswer ChangePwdPage(PageCall& call) {
  Game& c = call.game;
  int id = FormInt(call, "ID");
  std::string name = FormText(call, "Name");
  std::string peer = call.request.peer_address;
  auto reread = RereadRow(c, id, "C1,C3");
  auto row = reread();
  if (row.Eof()) return Message(c, "L", "错误", "你输入的ID号不存在。");
  if (row.Text(column::kName) != name) return Message(c, "L", "错误", "输入的密码或名称不对。");
  PasswordFlow flow{.secrets = {{column::kPassword, row.Text(column::kPassword), FormText(call, "OldPwd")}},
                    .kept = {{column::kName, name}},
                    .new_secrets = {FormText(call, "NewPwd")},
                    .reread = reread,
                    .wrong = Message(c, "L", "错误", "输入的密码或名称不对。"),
                    .throttled = Message(c, "L", "错误", kTooManyFailures),
                    .guard = call.Guard()};
  RunPasswordFlow(c, {peer, call.Later()}, std::move(flow), [&c, id, peer](const PasswordMatch& m) -> PageAnswer {
    Characters(c.Db()).Change(id).Set({{column::kPassword, m.hashes.at(0)}, {column::kAddress, peer}}).Run();
    return Message(c, "J", "提示", "密码修改成功。");
  });
  return {};
}

PageAnswer GetPwdPage(PageCall& call) {
  Game& c = call.game;
  std::string protect = FormText(call, "Protect");
  if (protect.empty()) return Refuse(c, "未输入密码保护信息");
  int id = FormInt(call, "ID");
  auto reread = RereadRow(c, id, "C3,C15");
  auto row = reread();
  if (row.Eof()) return Refuse(c, "你输入的ID号不存在！");
  std::string name = FormText(call, "Name");
  if (row.Text(column::kName) != name) return Refuse(c, "你输入的名称或密码保护信息不对");
  PasswordFlow flow{.secrets = {{column::kProtection, row.Text(column::kProtection), protect}},
                    .kept = {{column::kName, name}},
                    .reread = reread,
                    .wrong = Refuse(c, "你输入的名称或密码保护信息不对"),
                    .throttled = Refuse(c, kTooManyFailures),
                    .guard = call.Guard()};
  RunPasswordFlow(c, {call.request.peer_address, call.Later()}, std::move(flow),
                  [&c, id](const PasswordMatch& m) -> PageAnswer {
    // The password becomes the protection answer (kept in the same stored form).
    const std::string& rehash = m.checked.at(0).rehash;
    if (!rehash.empty()) {
      Characters(c.Db()).Change(id).Set({{column::kProtection, rehash}, {column::kPassword, rehash}}).Run();
    } else {
      Characters(c.Db()).Change(id).SetSql("C1=C15").Run();
    }
    return Message(c, "J", "提示", "成功地将密码设置为保护信息一样的，请及时修改密码");
  });
  return {};
}

PageAnswer GetIdPage(PageCall& call) {
  Game& c = call.game;
  auto row = c.Db().Query("select ID,C1,C15 from Y where C3=? LIMIT 1", {FormText(call, "Name")});
  if (row.Eof()) return Message(c, "L", "错误", "你输入的名字不存在。");
  int id = row.Int(column::kId);
  PasswordFlow flow{.secrets = {{column::kPassword, row.Text(column::kPassword), FormText(call, "Pwd")},
                                {column::kProtection, row.Text(column::kProtection), FormText(call, "Protect")}},
                    .reread = RereadRow(c, id, "C1,C15,C3"),
                    .wrong = Message(c, "L", "错误", "输入的密码或保护信息不对。"),
                    .throttled = Message(c, "L", "错误", kTooManyFailures),
                    .guard = {{call.request.path, id}, call.Fail()}};
  RunPasswordFlow(c, {call.request.peer_address, call.Later()}, std::move(flow),
                  [&c, id](const PasswordMatch& m) -> PageAnswer {
    DbTransaction tx(c.Db());
    Characters chars(c.Db());
    if (!m.checked.at(0).rehash.empty()) chars.Set(id, column::kPassword, m.checked[0].rehash);
    if (!m.checked.at(1).rehash.empty()) chars.Set(id, column::kProtection, m.checked[1].rehash);
    // The fee comes out of the deposit, which may go into debt.
    chars.Change(id).Add(column::kDeposit, -SettingNumber(c.settings.GetID)).Run();
    tx.Commit();
    return Message(c, "J", "结果", "你的ID号为：" + std::to_string(id));
  });
  return {};
}

PageAnswer ProtectPage(PageCall& call) {
  Game& c = call.game;
  static const char* const kNotLoggedIn = "你未登录系统";
  const SessionCheck& session = call.session;
  if (!session.Valid()) return Message(c, "L", "错误", kNotLoggedIn);
  int id = session.id;
  PasswordFlow flow{.secrets = {{column::kProtection, session.row.Text(column::kProtection), FormText(call, "OldProtect")}},
                    .new_secrets = {FormText(call, "NewProtect")},
                    .reread = RereadRow(c, id, "C7,C15"),
                    .wrong = Message(c, "L", "错误", "输入的旧保护信息不对！"),
                    .throttled = Message(c, "L", "错误", kTooManyFailures),
                    .guard = call.Guard()};
  RunPasswordFlow(c, {call.request.peer_address, call.Later()}, std::move(flow),
                  [&c, id, holds = call.SessionHolds()](const PasswordMatch& m) -> PageAnswer {
    if (!holds()) return Message(c, "L", "错误", kNotLoggedIn);
    Characters(c.Db()).Set(id, column::kProtection, m.hashes.at(0));
    return Message(c, "J", "提示", "修改帐号保护信息成功！");
  });
  return {};
}

// ---------------------------------------------------------------------------------------
// Suicide and starting over

namespace {

// The self-service pages that name an account by ID, name and password.
struct AccountCheck {
  const char* columns;       // read by ID; C1 and C3 among them
  const char* missing_text;  // no such ID
  const char* wrong_text;    // name or password wrong
};

PageAnswer WithAccount(PageCall& call, int id, const AccountCheck& check, PasswordAction on_match) {
  Game& c = call.game;
  std::string name = FormText(call, "Name");
  auto reread = RereadRow(c, id, check.columns);
  auto row = reread();
  if (row.Eof()) return Message(c, "L", "错误", check.missing_text);
  if (row.Text(column::kName) != name) return Message(c, "L", "错误", check.wrong_text);
  PasswordFlow flow{.secrets = {{column::kPassword, row.Text(column::kPassword), FormText(call, "Pwd")}},
                    .kept = {{column::kName, name}},
                    .reread = reread,
                    .wrong = Message(c, "L", "错误", check.wrong_text),
                    .throttled = Message(c, "L", "错误", kTooManyFailures),
                    .guard = call.Guard()};
  RunPasswordFlow(c, {call.request.peer_address, call.Later()}, std::move(flow), std::move(on_match));
  return {};
}

}  // namespace

PageAnswer KillMePage(PageCall& call) {
  Game& c = call.game;
  int id = FormInt(call, "ID");
  std::string typed_id = FormText(call, "ID");
  std::string peer = call.request.peer_address;
  AccountCheck check{"C1,C3", "你输入的ID号不存在。", "输入的密码或名称不对。"};
  return WithAccount(call, id, check, [&c, id, typed_id, peer](const PasswordMatch&) -> PageAnswer {
    Characters(c.Db())
        .Change(id)
        .Set({{column::kPassword, kAccountEndMarkers[0]}, {column::kToken, "自杀"}, {column::kState, state::kDead},
              {column::kAddress, peer}})
        .SetSql("D2=" + DateSql(c.settings))
        .Run();
    c.BroadcastToRooms(
        Outcome{.text = "%2觉得活腻了，提前向阎王报到去了。", .kind = "自杀", .target = typed_id, .extra = "msg.gif"});
    return Message(c, "J", "提示", "帐号自杀成功。");
  });
}

PageAnswer ResetPage(PageCall& call) {
  Game& c = call.game;
  int id = FormInt(call, "ID");
  if (id == 0) return {};  // an empty answer
  AccountCheck check{"C1,C3,C11,N6", "你输入的ID不存在。", "输入的密码或姓名不对。"};
  return WithAccount(call, id, check, [&c, id](const PasswordMatch& m) -> PageAnswer {
    if (m.row.Text(column::kState) != state::kDead) return Refuse(c, "这个帐号未死亡，不能申请清零。");
    bool in_debt = m.row.Int(column::kSilver) < 0;
    std::string now = DateSql(c.settings);
    DbTransaction tx(c.Db());
    CharacterChange start = Characters(c.Db()).Change(id);
    for (const char* none : {column::kSpouse, column::kMaster, column::kToken, column::kSect, column::kIdentity,
                             column::kState, column::kHeir}) {
      start.Set(none, kNone);
    }
    for (const char* zero : {column::kInnerForce, column::kBeans, column::kLevel, column::kSilver, column::kSkill,
                             column::kDriedMeat, column::kRoomPort, column::kSanity, column::kIce, column::kOre,
                             column::kHerbs, column::kWood}) {
      start.Set(zero, 0);
    }
    if (in_debt) start.Set(column::kExperience, 0);
    start.Set({{column::kArts, kEmptyIdList}, {column::kGoods, kEmptyIdList}, {column::kMember, "0"},
               {column::kLife, SettingNumber(c.settings.BaseSM)}});
    start.SetSql("D1=" + now).SetSql("D2=" + now).SetSql("D3=" + now);
    const std::string& rehash = m.checked.at(0).rehash;
    if (!rehash.empty()) start.Set(column::kPassword, rehash);
    start.Run();
    tx.Commit();
    return Message(c, "J", "结果", in_debt ? "你申请清零成功，因银两为负，经验值未保留。" : "你申请清零成功，经验值保留。");
  });
}

// ---------------------------------------------------------------------------------------
// Name, age, sex and face

PageAnswer RenamePage(PageCall& call) {
  Game& c = call.game;
  const Settings& s = c.settings;
  if (s.ReName < 1) return Refuse(c, "改名功能已经禁用。");
  const SessionCheck& session = call.session;
  if (session.outcome == SessionCheck::Outcome::kNotLoggedIn) return kNotLoggedInScript;
  if (!session.Valid()) return Refuse(c, "修改名字失败，你未登录。");
  const ResultSet& row = session.row;
  if (row.Text(column::kMember) != "1" && s.Member) return Refuse(c, "你不是会员，不允许改名。");
  if (row.Int(column::kSilver) < s.ReName) return Refuse(c, "改名失败，因为银两不够" + std::to_string(s.ReName) + "两");
  std::string name = FormText(call, "Name");
  std::string refusal = NameRuleRefusal(name);
  if (!refusal.empty()) return Refuse(c, refusal);
  if (Characters(c.Db()).FindByName(name) != 0) return Refuse(c, "你要换的名字已经被别人注册了。");
  if (Characters(c.Db()).Change(session.id).Set(column::kName, name).Take(column::kSilver, s.ReName).Run() != 1) {
    return Refuse(c, "改名失败，因为银两不够" + std::to_string(s.ReName) + "两");
  }
  return Refuse(c, "你成功地把名字改为" + name);
}

PageAnswer AgePage(PageCall& call) {
  Game& c = call.game;
  const SessionCheck& session = call.session;
  long long days = std::min(std::llabs(static_cast<long long>(FormInt(call, "Num"))), 100LL);
  if (session.row.Text(column::kMember) != "1" && c.settings.Member) return Refuse(c, "该功能只有会员才可以使用！");
  if (session.row.Int(column::kBeans) <= 0) return Refuse(c, "你没有神豆！");
  Characters(c.Db()).Change(session.id).Take(column::kBeans, 1).SetSql("D1=" + DateSql(c.settings) + "-?", {days}).Run();
  return Message(c, "J", "提示", "你修改年龄成功！");
}

namespace {

// Sex and face: the same pattern with a price, a column and the values the pages offer.
struct LookChange {
  const char* column;
  const char* field;
  bool (*offered)(const Settings&, const std::string&);
  const char* not_offered;
  const char* success;
};

PageAnswer PaidLookChange(PageCall& call, int price, const LookChange& change) {
  Game& c = call.game;
  const SessionCheck& session = call.session;
  std::string value = FormText(call, change.field);
  if (!change.offered(c.settings, value)) return Refuse(c, change.not_offered);
  if (session.row.Int(column::kSilver) < price) return Refuse(c, "你的银两不够。");
  if (Characters(c.Db()).Change(session.id).Set(change.column, value).Take(column::kSilver, price).Run() != 1) {
    return Refuse(c, "你的银两不够。");
  }
  return Message(c, "J", "提示", change.success);
}

bool IsSex(const Settings&, const std::string& value) { return value == "男" || value == "女"; }

// The face pictures are numbered 1 to FaceCount.
bool IsFace(const Settings& s, const std::string& value) {
  int face = FormNumber(value);
  return face >= 1 && face <= s.FaceCount && std::to_string(face) == value;
}

}  // namespace

PageAnswer SexPage(PageCall& call) {
  Game& c = call.game;
  if (c.settings.Sex <= 0) return Refuse(c, "系统设置为不允许更改性别。");
  if (!call.session.Valid()) return call.session.Refusal(c.settings);
  return PaidLookChange(call, c.settings.Sex, {"C4", "Sex", IsSex, "性别只能是男或女。", "你成功地把性别改变了。"});
}

PageAnswer FacePage(PageCall& call) {
  return PaidLookChange(call, call.game.settings.Face, {"C2", "Face", IsFace, "没有这个头像。", "你更换头像成功。"});
}

}  // namespace jade
