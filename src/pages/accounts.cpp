/*
 * Handles a player's account from registration and login through password recovery, suicide and
 * reset to paid changes of name and looks, plus the login of allied net bars. Page code runs
 * inside a guard that supplies a failure text, and refuses what it can from the form and a first
 * read of the row. Where a secret must be checked or hashed, the page takes call.Later(), hands
 * over a callback and returns an empty answer; the callback then writes the row and gives the real
 * answer. Callbacks outlive the page call, so they copy what they need and judge the row read
 * again.
 */
#include "pages/accounts.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "db/characters.h"
#include "db/game_data.h"
#include "pages/credentials.h"
#include "pages/page_util.h"
#include "pages/password_flow.h"

namespace jade {

namespace {

// The row of Y by ID with the given columns, as a password flow reads it again.
std::function<ResultSet()> RowOf(Game& c, int id, const std::string& columns) {
  // The SQL text and id are copied into the function, so it can run after the page call has ended;
  // the Game is held by reference and must outlive it. The column list is pasted into the SQL and
  // must come from code, while the id is bound.
  return [&c, id, sql = "select " + columns + " from Y where ID=? LIMIT 1"] { return c.Db().Query(sql, {id}); };
}

std::string MainPageScript(const std::string& style) { return StylePageScript("main", style); }

}  // namespace

// Gives "" for an acceptable name. Characters take two bytes here, so 4 to 10 bytes are two to
// five of them: 6 bytes pass as three characters, 12 are refused.
std::string NameRuleRefusal(std::string_view name) {
  if (HasSingleByteChar(name)) return "名字必须使用中文";
  if (name.size() < 4 || name.size() % 2 != 0 || name.size() > 10) return "名字必须是两个以上五个以下的汉字";
  return "";
}

// ---------------------------------------------------------------------------------------
// Login

std::string LockedStateRefusal(const ResultSet& row, double now, bool any_state_held) {
  // The row must hold C7, C11 and D2. Jail, criminal and dead refuse whatever D2 says; the other
  // refusals end once now reaches D2, so a D2 of 100.5 still holds at 100.25 but no longer at
  // 100.5.
  std::string state = row.Text("C11");
  bool timed = now < row.Double("D2");
  if ((state == state::kDetained || state == state::kConfined) && timed) {
    return "你被拘留或关禁闭了，不能登录。原因：" + row.Text("C7");
  }
  if (state == state::kJail || state == state::kCriminal) return "你被关进牢里了，不能登录。原因：" + row.Text("C7");
  if (state == state::kDead) return "你的帐号已经死亡了。原因：" + row.Text("C7");
  if (state == state::kAsleep && timed) return "你现在不能登录，原因：" + row.Text("C7");
  // With any_state_held a running D2 also blocks states not named above. LoginPage passes false,
  // so there such a state does not prevent a login.
  if ((any_state_held || state == state::kNormal) && timed) return "你被点住了穴道或在宴席中，暂时不能登录。";
  return "";
}

namespace {

// Used for the first read and for the reread, so the login callback can rely on these columns
// alone; LockedStateRefusal needs C7, C11 and D2 among them.
const char* const kLoginColumns = "C1,C3,C7,C8,D2,C11";

PageAnswer GuestLogin(Game& c, const std::string& style) {
  if (!c.settings.GuestLogin) return Message(c, "L", "错误", "你未输入有效的ID号");
  // Counted before the name is built, so guests get different numbers: after 41 logins the next
  // guest is the configured name plus 42. Ordinary logins share the counter, which leaves gaps
  // between guest numbers.
  ++c.stats.login_counter;
  return {MainPageScript(style), SetCookie("ID", "0", true) +
                                     SetTextCookie("Name", c.settings.Guest_Name + std::to_string(c.stats.login_counter)) +
                                     SetCookie("Rnd", "0", true)};
}

}  // namespace

PageAnswer LoginPage(PageCall& call) {
  Game& c = call.game;
  static const char* const kFail = "登录时服务器出现异常错误！";
  return Guarded(call, "错误", kFail, [&]() -> PageAnswer {
    int id = FormInt(call, "ID");
    std::string style = FormText(call, "Style");
    // An ID below 1 means a guest, so this comes before the password test; a guest gives none.
    if (id < 1) return GuestLogin(c, style);
    std::string pwd = FormText(call, "Pwd");
    if (pwd.empty()) return Message(c, "L", "错误", "你未输入密码。");
    std::string peer = call.request.peer_address;
    LoginThrottle& throttle = c.access.login_throttle;
    int64_t now = c.GetClock().NowSeconds();
    // Tested before the counter and the query, so a throttled address neither counts as a login
    // nor costs a database read.
    if (throttle.Refuses(peer, now)) return Held(Refuse(c, kTooManyFailures));
    ++c.stats.login_counter;
    auto reread = RowOf(c, id, kLoginColumns);
    auto row = reread();
    // A wrong number or name counts like a wrong password: all three are guesses.
    auto guessed = [&](const char* refusal) {
      throttle.Failed(peer, now);
      return Refuse(c, refusal);
    };
    if (row.Eof()) return guessed("你的ID号不存在！");
    std::string name = FormText(call, "Name");
    if (row.Text(column::kName) != name) return guessed("你的名字或密码不对！");
    PasswordFlow flow{.secrets = {{column::kPassword, row.Text(column::kPassword), pwd}},
                      .kept = {{column::kName, name}},
                      .reread = reread,
                      .wrong = Refuse(c, "你的名字或密码不对！"),
                      .throttled = Refuse(c, kTooManyFailures),
                      .site = SiteOf(call),
                      .failure = Message(c, "L", "错误", kFail)};
    // The captured strings are copies because this runs after LoginPage has returned.
    RunPasswordFlow(c, {peer, call.Later()}, std::move(flow), [&c, id, name, style, peer](const PasswordMatch& m) {
      // The lock is judged after the password matched and on the row read again, so the stored
      // reason is shown to someone who knew the password, and a state changed during the check
      // still counts.
      std::string refusal = LockedStateRefusal(m.row, c.GetClock().NowDayNumber(), false);
      if (!refusal.empty()) return PageAnswer(Refuse(c, refusal));
      // The same token goes into the row and the Rnd cookie. A later login overwrites it, after
      // which the cookie of the earlier session no longer matches.
      std::string token = NewSessionToken();
      // Login is the operators' formula of the level; Date their expression of now.
      CharacterChange change = Characters(c.Db()).Change(id);
      // Setting the state to normal also ends a detention or sleep whose time has run out;
      // LockedStateRefusal has already turned away those still running.
      change.SetSql(c.settings.Login).Set({{column::kToken, token}, {column::kState, state::kNormal}, {column::kAddress, peer}});
      change.SetSql("D2=" + DateSql(c.settings));
      const std::string& rehash = m.checked.at(0).rehash;
      // An empty rehash means the stored password can stay as it is.
      if (!rehash.empty()) change.Set(column::kPassword, rehash);
      change.Run();
      return PageAnswer(MainPageScript(style), SetCookie("ID", std::to_string(id), true) + SetTextCookie("Name", name) +
                                                   SetCookie("Rnd", token, true) +
                                                   SetTextCookie("MP", m.row.Text(column::kSect)));
    });
    return {};
  });
}

// ---------------------------------------------------------------------------------------
// Registration

namespace {

bool InList(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Copied whole into the hashing callback, so it must own its strings and not point into the
// request.
struct Registration {
  std::string name, sex, email, introducer, work, peer;
};

// With Register on, an address registers once until the list is cleared.
bool RegisteredJustNow(const Game& c, const std::string& peer) {
  return c.settings.Register && InList(c.access.recent_registrations, peer);
}
const char* const kRegisteredJustNow = "该IP刚才已经注册过帐号了，请销候一会儿再注册";

const char* const kNameTaken = "你要的名字已经被别人注册了。请换一个名字";

// Takes over the number of a character long dead, or adds a row; the ID it got, or 0.
int StoreCharacter(Game& c, const Registration& r, const std::string& pw, const std::string& pr) {
  auto& db = c.Db();
  std::string now = DateSql(c.settings);
  long long base_sm = SettingNumber(c.settings.BaseSM);
  long long base_silver = c.settings.BaseSilver;
  // D2 is a day number, which KillMePage sets to the moment of death. With ID_Delete at 30, a dead
  // row becomes free once its D2 lies more than 30 days back.
  auto dead = db.Query("select ID from Y where C11='死' and D2<" + now + "-? LIMIT 1",
                       {static_cast<long long>(SettingNumber(c.settings.ID_Delete))});
  if (!dead.Eof()) {
    int id = dead.Int("ID");
    CharacterChange fresh = Characters(db).Change(id);
    // The row still holds the dead character's data, and a column not set in this branch passes to
    // the new owner. A column added to Y therefore has to be considered here as well as in the
    // insert below.
    fresh.Set({{column::kName, r.name}, {column::kSex, r.sex}, {column::kPassword, pw}, {column::kEmail, r.email},
               {column::kAddress, r.peer}, {column::kProtection, pr}, {column::kIntroducer, r.introducer},
               {column::kProfession, r.work}, {column::kLife, base_sm}, {column::kSilver, base_silver},
               {column::kMember, "0"}, {column::kArts, kEmptyIdList}, {column::kGoods, kEmptyIdList}});
    // These get the "none" marker rather than 0. The token is among them, so a cookie of the
    // former owner stops matching.
    for (const char* none : {column::kSpouse, column::kMaster, column::kToken, column::kSect, column::kIdentity,
                             column::kState, column::kHeir, column::kFormerProfessions}) {
      fresh.Set(none, kNone);
    }
    for (const char* zero : {column::kInnerForce, column::kBeans, column::kLevel, column::kExperience, column::kLoanDay,
                             column::kDeposit, column::kSkill, column::kDriedMeat, column::kRoomPort, column::kSanity,
                             column::kWageDay, column::kWageBase, column::kKillingAura, column::kRepute, column::kKills,
                             column::kNpcKills, column::kIce, column::kOre, column::kHerbs, column::kWood}) {
      fresh.Set(zero, 0);
    }
    fresh.SetSql("D1=" + now).SetSql("D2=" + now).SetSql("D3=" + now).Run();
    return id;
  }
  // Columns, value list and parameters go by position: the first eight are bound, T and N3 are
  // literals, N2 and N6 are bound, and the three dates are SQL expressions. Adding a column means
  // changing the lists together.
  Characters(db).Insert("C3,C4,C1,C12,C13,C15,C16,C17,T,N2,N3,N6,D1,D2,D3",
                        "?,?,?,?,?,?,?,?,'0',?,0,?," + now + "," + now + "," + now,
                        {r.name, r.sex, pw, r.peer, r.email, pr, r.introducer, r.work, base_sm, base_silver});
  // The new number is found by name, highest first. StoreRegistration checked the name in the same
  // transaction, so the row found is the one just added.
  auto created = db.Query("select ID from Y where C3=? order by ID desc LIMIT 1", {r.name});
  return created.Eof() ? 0 : created.Int("ID");
}

PageAnswer StoreRegistration(Game& c, const Registration& r, const std::string& pw, const std::string& pr) {
  // Checked again: registrations from the address may have been hashed side by side.
  if (RegisteredJustNow(c, r.peer)) return Refuse(c, kRegisteredJustNow);
  // The name check, the row and its number stand or fall together.
  DbTransaction tx(c.Db());
  // The page's own name check is older than the hashing, and another registration may have taken
  // the name since. Returning here leaves the transaction without a commit.
  if (Characters(c.Db()).FindByName(r.name) != 0) return Message(c, "L", "注册失败", kNameTaken);
  int id = StoreCharacter(c, r, pw, pr);
  tx.Commit();
  // Noted after the commit, so an error while storing does not lock the address out.
  if (c.settings.Register) c.access.recent_registrations.push_back(r.peer);
  if (id == 0) return Message(c, "L", "注册失败", "请重新注册。");
  return Message(c, "J", "注册成功", "你的登录ID号为：" + std::to_string(id) + "，请记好了。");
}

}  // namespace

PageAnswer RegisterPage(PageCall& call) {
  Game& c = call.game;
  static const char* const kFail = "调用注册帐号程序时出错。";
  return Guarded(call, "错误", kFail, [&]() -> PageAnswer {
    Registration r;
    r.name = FormText(call, "Name");
    std::string pwd = FormText(call, "Pwd");
    // A value other than 男, an empty one included, is stored as 女.
    r.sex = FormText(call, "Sex") == "男" ? "男" : "女";
    std::string protect = FormText(call, "Protect");
    r.email = FormText(call, "Email");
    r.introducer = FormText(call, "Introducer");
    r.work = FormText(call, "Work");
    std::string too_long = TooLongText({{"电子邮件", r.email, kTitleTextBytes},
                                        {"介绍人", r.introducer, kNameTextBytes},
                                        {"职业", r.work, kNameTextBytes}});
    if (!too_long.empty()) return Refuse(c, too_long);
    // Empty optional fields get a visible placeholder, after the length test has seen what was
    // typed.
    if (r.email.empty()) r.email = "-";
    if (r.introducer.empty()) r.introducer = "-";
    if (r.work.empty()) r.work = "无";
    r.peer = call.request.peer_address;
    if (RegisteredJustNow(c, r.peer)) return Refuse(c, kRegisteredJustNow);
    if (pwd.empty()) return Refuse(c, "未输入密码，不能注册");
    std::string refusal = NameRuleRefusal(r.name);
    if (!refusal.empty()) return Refuse(c, refusal);
    // This name has two characters and would pass NameRuleRefusal, so it needs a test of its own.
    if (r.name == "大家") return Refuse(c, "不能使用系统保留名字。");
    // An early answer that spares the hashing; the check that decides is the one inside
    // StoreRegistration's transaction.
    if (Characters(c.Db()).FindByName(r.name) != 0) return Message(c, "L", "注册失败", kNameTaken);
    PageReply reply = call.Later();
    // The hashes come back in the order given: 0 is the password, 1 the protection answer. The
    // reply, site and registration are copied because RegisterPage has returned by then.
    HashCredentialsLater(c, {r.peer, reply, Worker::Lane::kDeferrable}, {pwd, protect}, [&c, reply, site = SiteOf(call), r](auto hashes) {
      // The guard around the page no longer covers this code, so it needs its own with the same
      // failure text.
      GuardedReply(c, reply, site, "错误", kFail, [&] { return StoreRegistration(c, r, hashes.at(0), hashes.at(1)); });
    });
    return {};
  });
}

// ---------------------------------------------------------------------------------------
// Passwords and protection

PageAnswer ChangePwdPage(PageCall& call) {
  Game& c = call.game;
  static const char* const kFail = "在调用修改密码程序时出错。";
  return Guarded(call, "错误", kFail, [&]() -> PageAnswer {
    int id = FormInt(call, "ID");
    std::string name = FormText(call, "Name");
    std::string peer = call.request.peer_address;
    // C1 and C3 are what the flow compares again; a callback that reads another column must have
    // it added here.
    auto reread = RowOf(c, id, "C1,C3");
    auto row = reread();
    if (row.Eof()) return Message(c, "L", "错误", "你输入的ID号不存在。");
    if (row.Text(column::kName) != name) return Message(c, "L", "错误", "输入的密码或名称不对。");
    PasswordFlow flow{.secrets = {{column::kPassword, row.Text(column::kPassword), FormText(call, "OldPwd")}},
                      .kept = {{column::kName, name}},
                      .new_secrets = {FormText(call, "NewPwd")},
                      .reread = reread,
                      .wrong = Message(c, "L", "错误", "输入的密码或名称不对。"),
                      .throttled = Message(c, "L", "错误", kTooManyFailures),
                      .site = SiteOf(call),
                      .failure = Message(c, "L", "错误", kFail)};
    // m.hashes holds the hashes of new_secrets in order, so 0 is the new password. A rehash of the
    // old one is of no use here, since the column is overwritten anyway.
    RunPasswordFlow(c, {peer, call.Later()}, std::move(flow), [&c, id, peer](const PasswordMatch& m) -> PageAnswer {
      Characters(c.Db()).Change(id).Set({{column::kPassword, m.hashes.at(0)}, {column::kAddress, peer}}).Run();
      return Message(c, "J", "提示", "密码修改成功。");
    });
    return {};
  });
}

PageAnswer GetPwdPage(PageCall& call) {
  Game& c = call.game;
  static const char* const kFail = "调用取回密码程序时出错！";
  return Guarded(call, "错误", kFail, [&]() -> PageAnswer {
    std::string protect = FormText(call, "Protect");
    // RegisterPage accepts an empty protection answer; this test means such an account cannot
    // recover its password here.
    if (protect.empty()) return Refuse(c, "未输入密码保护信息");
    int id = FormInt(call, "ID");
    auto reread = RowOf(c, id, "C3,C15");
    auto row = reread();
    if (row.Eof()) return Refuse(c, "你输入的ID号不存在！");
    std::string name = FormText(call, "Name");
    if (row.Text(column::kName) != name) return Refuse(c, "你输入的名称或密码保护信息不对");
    // The protection answer stands in the place of the password as the secret to be checked.
    PasswordFlow flow{.secrets = {{column::kProtection, row.Text(column::kProtection), protect}},
                      .kept = {{column::kName, name}},
                      .reread = reread,
                      .wrong = Refuse(c, "你输入的名称或密码保护信息不对"),
                      .throttled = Refuse(c, kTooManyFailures),
                      .site = SiteOf(call),
                      .failure = Message(c, "L", "错误", kFail)};
    RunPasswordFlow(c, {call.request.peer_address, call.Later()}, std::move(flow),
                    [&c, id](const PasswordMatch& m) -> PageAnswer {
      // The password becomes the protection answer (kept in the same stored form).
      const std::string& rehash = m.checked.at(0).rehash;
      // With a rehash, both columns get the new form so that they stay equal. Without one, C1 is
      // copied from C15 inside the database.
      if (!rehash.empty()) {
        Characters(c.Db()).Change(id).Set({{column::kProtection, rehash}, {column::kPassword, rehash}}).Run();
      } else {
        Characters(c.Db()).Change(id).SetSql("C1=C15").Run();
      }
      return Message(c, "J", "提示", "成功地将密码设置为保护信息一样的，请及时修改密码");
    });
    return {};
  });
}

PageAnswer GetIdPage(PageCall& call) {
  Game& c = call.game;
  static const char* const kFail = "在调用取回ID号程序时出错。";
  return Guarded(call, "错误", kFail, [&]() -> PageAnswer {
    // Looked up by name, since the number is what the player has lost. From here on the found ID
    // is used, also for the site, because the form does not bring one.
    auto row = c.Db().Query("select ID,C1,C15 from Y where C3=? LIMIT 1", {FormText(call, "Name")});
    if (row.Eof()) return Message(c, "L", "错误", "你输入的名字不存在。");
    int id = row.Int(column::kId);
    // The order of the two secrets fixes the meaning of m.checked in the callback: 0 is the
    // password, 1 the protection answer.
    PasswordFlow flow{.secrets = {{column::kPassword, row.Text(column::kPassword), FormText(call, "Pwd")},
                                  {column::kProtection, row.Text(column::kProtection), FormText(call, "Protect")}},
                      .reread = RowOf(c, id, "C1,C15,C3"),
                      .wrong = Message(c, "L", "错误", "输入的密码或保护信息不对。"),
                      .throttled = Message(c, "L", "错误", kTooManyFailures),
                      .site = {call.request.path, id},
                      .failure = Message(c, "L", "错误", kFail)};
    RunPasswordFlow(c, {call.request.peer_address, call.Later()}, std::move(flow),
                    [&c, id](const PasswordMatch& m) -> PageAnswer {
      // Rehashes and fee are committed together, before the ID is shown, so an error in between
      // neither charges the player nor reveals the number.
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
  });
}

PageAnswer ProtectPage(PageCall& call) {
  Game& c = call.game;
  static const char* const kFail = "调用帐号保护程序时出错。";
  static const char* const kNotLoggedIn = "你未登录系统";
  return Guarded(call, "错误", kFail, [&]() -> PageAnswer {
    // Unlike the recovery pages, this one takes the character from the session cookies and not
    // from an ID in the form.
    auto session = CheckSession(c, call.request, "C15");
    if (!session.Valid()) return Message(c, "L", "错误", kNotLoggedIn);
    int id = session.id;
    // The reread asks for C7 because the callback compares the session token again, and that is
    // the column holding it. LockedStateRefusal prints the same column as the reason of a lock.
    PasswordFlow flow{.secrets = {{column::kProtection, session.row.Text(column::kProtection), FormText(call, "OldProtect")}},
                      .new_secrets = {FormText(call, "NewProtect")},
                      .reread = RowOf(c, id, "C7,C15"),
                      .wrong = Message(c, "L", "错误", "输入的旧保护信息不对！"),
                      .throttled = Message(c, "L", "错误", kTooManyFailures),
                      .site = SiteOf(call),
                      .failure = Message(c, "L", "错误", kFail)};
    // The Rnd cookie is copied now and compared with the token read after the check, so a login
    // elsewhere in the meantime makes this change fail.
    RunPasswordFlow(c, {call.request.peer_address, call.Later()}, std::move(flow),
                    [&c, id, rnd = Cookie(call, "Rnd")](const PasswordMatch& m) -> PageAnswer {
      // A second look at a token that passed once already: "" counts no failure.
      if (!SessionTokenMatches(c, m.row.Text(column::kToken), rnd, "")) return Message(c, "L", "错误", kNotLoggedIn);
      Characters(c.Db()).Set(id, column::kProtection, m.hashes.at(0));
      return Message(c, "J", "提示", "修改帐号保护信息成功！");
    });
    return {};
  });
}

// ---------------------------------------------------------------------------------------
// Suicide and starting over

namespace {

// The self-service pages that name an account by ID, name and password.
struct AccountCheck {
  const char* columns;       // read by ID; C1 and C3 among them
  const char* missing_text;  // no such ID
  const char* wrong_text;    // name or password wrong
  const char* fail_text;     // any error
};

// Runs on_match after name and password both fit, so the callers hold just the change itself. The
// texts in check are used before this returns, which lets callers keep it as a local; on_match
// runs later and must own what it uses.
PageAnswer WithAccount(PageCall& call, int id, const AccountCheck& check, PasswordAction on_match) {
  Game& c = call.game;
  return Guarded(call, "错误", check.fail_text, [&]() -> PageAnswer {
    std::string name = FormText(call, "Name");
    auto reread = RowOf(c, id, check.columns);
    auto row = reread();
    if (row.Eof()) return Message(c, "L", "错误", check.missing_text);
    if (row.Text(column::kName) != name) return Message(c, "L", "错误", check.wrong_text);
    PasswordFlow flow{.secrets = {{column::kPassword, row.Text(column::kPassword), FormText(call, "Pwd")}},
                      .kept = {{column::kName, name}},
                      .reread = reread,
                      .wrong = Message(c, "L", "错误", check.wrong_text),
                      .throttled = Message(c, "L", "错误", kTooManyFailures),
                      .site = SiteOf(call),
                      .failure = Message(c, "L", "错误", check.fail_text)};
    RunPasswordFlow(c, {call.request.peer_address, call.Later()}, std::move(flow), std::move(on_match));
    return {};
  });
}

}  // namespace

PageAnswer KillMePage(PageCall& call) {
  Game& c = call.game;
  int id = FormInt(call, "ID");
  // The number goes to the database, the text as typed into the announcement, where ScriptText
  // prepares it for the script.
  std::string typed_id = FormText(call, "ID");
  std::string peer = call.request.peer_address;
  AccountCheck check{"C1,C3", "你输入的ID号不存在。", "输入的密码或名称不对。", "在调用帐号自杀程序时出错。"};
  return WithAccount(call, id, check, [&c, id, typed_id, peer](const PasswordMatch&) -> PageAnswer {
    // An end marker takes the place of the password hash and a fixed word that of the token, so
    // the running session stops matching. The dead state with D2 at now starts the waiting time
    // after which StoreCharacter may give the number away.
    Characters(c.Db())
        .Change(id)
        .Set({{column::kPassword, kAccountEndMarkers[0]}, {column::kToken, "自杀"}, {column::kState, state::kDead},
              {column::kAddress, peer}})
        .SetSql("D2=" + DateSql(c.settings))
        .Run();
    // Announced after the update has run, so the rooms do not hear of a suicide that failed to be
    // stored.
    c.BroadcastToRooms(FormatSay(c.GetClock(), "red", "自杀", "", "", ScriptText(typed_id),
                                 "%2觉得活腻了，提前向阎王报到去了。", "msg.gif"));
    return Message(c, "J", "提示", "帐号自杀成功。");
  });
}

PageAnswer ResetPage(PageCall& call) {
  Game& c = call.game;
  int id = FormInt(call, "ID");
  if (id == 0) return {};  // an empty answer
  AccountCheck check{"C1,C3,C11,N6", "你输入的ID不存在。", "输入的密码或姓名不对。", "在调用清零程序时出错。"};
  return WithAccount(call, id, check, [&c, id](const PasswordMatch& m) -> PageAnswer {
    // Judged on the row read after the password check, so a character revived in the meantime is
    // not wiped.
    if (m.row.Text(column::kState) != state::kDead) return Refuse(c, "这个帐号未死亡，不能申请清零。");
    // Taken before silver is set to 0 below. A balance of -1 costs the experience, a balance of 0
    // keeps it.
    bool in_debt = m.row.Int(column::kSilver) < 0;
    std::string now = DateSql(c.settings);
    DbTransaction tx(c.Db());
    CharacterChange start = Characters(c.Db()).Change(id);
    // Shorter than the lists in StoreCharacter, because the owner stays the same: former
    // professions, deposit, loan day, repute and kills, for example, keep their values.
    for (const char* none : {column::kSpouse, column::kMaster, column::kToken, column::kSect, column::kIdentity,
                             column::kState, column::kHeir}) {
      start.Set(none, kNone);
    }
    // Silver restarts at 0 here, whereas a new registration gets BaseSilver.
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
  return Guarded(call, "错误", "调用改名程序时出错。", [&]() -> PageAnswer {
    const Settings& s = c.settings;
    // The setting is both switch and price: below 1 the page is off, and 500 means a rename costs
    // 500 silver.
    if (s.ReName < 1) return Refuse(c, "改名功能已经禁用。");
    auto session = CheckSession(c, call.request, "N6,T");
    if (session.outcome == SessionCheck::Outcome::kNotLoggedIn) return kNotLoggedInScript;
    if (!session.Valid()) return Refuse(c, "修改名字失败，你未登录。");
    const ResultSet& row = session.row;
    if (row.Text(column::kMember) != "1" && s.Member) return Refuse(c, "你不是会员，不允许改名。");
    if (row.Int(column::kSilver) < s.ReName) return Refuse(c, "改名失败，因为银两不够" + std::to_string(s.ReName) + "两");
    std::string name = FormText(call, "Name");
    std::string refusal = NameRuleRefusal(name);
    if (!refusal.empty()) return Refuse(c, refusal);
    // The player's present name is found as well, so "renaming" to it is refused before silver is
    // taken.
    if (Characters(c.Db()).FindByName(name) != 0) return Refuse(c, "你要换的名字已经被别人注册了。");
    // Name and price travel in one change, so neither is stored without the other. The silver test
    // above used an earlier read; a result other than one changed row is answered as too little
    // silver.
    if (Characters(c.Db()).Change(session.id).Set(column::kName, name).Take(column::kSilver, s.ReName).Run() != 1) {
      return Refuse(c, "改名失败，因为银两不够" + std::to_string(s.ReName) + "两");
    }
    return Refuse(c, "你成功地把名字改为" + name);
  });
}

PageAnswer AgePage(PageCall& call) {
  Game& c = call.game;
  return Guarded(call, "错误", "调用修改年龄程序时出错。", [&]() -> PageAnswer {
    // Widened before taking the absolute value, since the lowest int has no positive counterpart
    // in 32 bits. The result lies between 0 and 100: -7 gives 7, and -250 gives 100.
    long long days = std::min(std::llabs(static_cast<long long>(FormInt(call, "Num"))), 100LL);
    auto session = CheckSession(c, call.request, "N3,T");
    if (!session.Valid()) return session.Refusal(c.settings);
    if (session.row.Text(column::kMember) != "1" && c.settings.Member) return Refuse(c, "该功能只有会员才可以使用！");
    if (session.row.Int(column::kBeans) <= 0) return Refuse(c, "你没有神豆！");
    // One bean is paid whatever the number of days. With 7, D1 moves to seven days before now;
    // with 0 it becomes now.
    Characters(c.Db()).Change(session.id).Take(column::kBeans, 1).SetSql("D1=" + DateSql(c.settings) + "-?", {days}).Run();
    return Message(c, "J", "提示", "你修改年龄成功！");
  });
}

namespace {

// Sex and face: the same pattern with a price, a column and the values the pages offer.
struct LookChange {
  const char* column;
  const char* field;
  // A plain function pointer, so the check cannot capture anything and gets the settings passed
  // in.
  bool (*offered)(const Settings&, const std::string&);
  const char* not_offered;
  const char* success;
};

// Has no guard of its own; SexPage and FacePage call it inside theirs, which catches errors from
// the database.
PageAnswer PaidLookChange(PageCall& call, int price, const LookChange& change) {
  Game& c = call.game;
  auto session = CheckSession(c, call.request, "N6");
  if (!session.Valid()) return session.Refusal(c.settings);
  std::string value = FormText(call, change.field);
  // The value goes from the form into the row, so it must pass this test before the update.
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
  // Comparing the text again lets one spelling through for each number: "7" passes, while "07"
  // reads as 7 at best and is refused.
  return face >= 1 && face <= s.FaceCount && std::to_string(face) == value;
}

}  // namespace

PageAnswer SexPage(PageCall& call) {
  Game& c = call.game;
  return Guarded(call, "错误", "调用改变性别程序时出错。", [&]() -> PageAnswer {
    // As with ReName, the setting is switch and price in one; 0 or less turns the page off.
    if (c.settings.Sex <= 0) return Refuse(c, "系统设置为不允许更改性别。");
    return PaidLookChange(call, c.settings.Sex, {"C4", "Sex", IsSex, "性别只能是男或女。", "你成功地把性别改变了。"});
  });
}

PageAnswer FacePage(PageCall& call) {
  Game& c = call.game;
  return Guarded(call, "错误", "调用更换头像程序时出错。", [&]() -> PageAnswer {
    return PaidLookChange(call, c.settings.Face, {"C2", "Face", IsFace, "没有这个头像。", "你更换头像成功。"});
  });
}

// ---------------------------------------------------------------------------------------
// Allied net bars

PageAnswer NetBarPage(PageCall& call) {
  Game& c = call.game;
  auto say = [&c](const std::string& text) { return Message(c, "J", "提示", text); };
  static const char* const kFail = "调用网吧联盟登录程序时出错。";
  PageSite site{call.request.path, CookieId(call)};  // the form's ID is the net bar's, not a character's
  return GuardedBy(c, site, [&] { return say(kFail); }, [&]() -> PageAnswer {
    int id = FormInt(call, "ID");
    std::string name = FormText(call, "Name");
    std::string change = FormText(call, "ChgPwd");
    std::string peer = call.request.peer_address;
    // Net bars live in table N, so RowOf, which reads Y, does not serve here. The callback needs
    // C3, D1 and N1 besides the name and password.
    auto reread = [&c, id] { return c.Db().Query("select C1,C2,C3,D1,N1 from N where ID=? LIMIT 1", {id}); };
    auto row = reread();
    if (row.Eof() || row.Text("C2") != name) return say("登录失败：帐号不存在或密码错误。");
    PasswordFlow flow{.secrets = {{"C1", row.Text("C1"), FormText(call, "Pwd"), true}},
                      .kept = {{"C2", name}},
                      .reread = reread,
                      .wrong = say("登录失败：帐号不存在或密码错误。"),
                      .throttled = say(kTooManyFailures),
                      .site = site,
                      .failure = say(kFail)};
    // Set when a new password was typed; otherwise m.hashes stays empty, which the callback uses
    // to tell the two cases apart.
    if (!change.empty()) flow.new_secrets = {change};
    RunPasswordFlow(c, {peer, call.Later()}, std::move(flow), [&c, say, id, peer](const PasswordMatch& m) {
      // D1 is the start and N1 the number of days: 100 and 30 allow logins before day 130, and at
      // exactly 130 the account has expired.
      if (!(m.row.Double("D1") + m.row.Int("N1") > c.GetClock().NowDayNumber())) {
        return say("登录失败：帐号已经过期了。");
      }
      auto& list = c.access.net_bars;
      // m.row still has the address of the previous login, since the update comes later. Replacing
      // that entry in place drops the bar's old address from the list when it logs in from a new
      // one.
      auto previous = std::find(list.begin(), list.end(), m.row.Text("C3"));
      if (previous == list.end()) {
        list.push_back(peer);
      } else {
        *previous = peer;
      }
      // A newly chosen password wins over a rehash of the old one. If both are empty, the first
      // update below leaves C1 alone.
      std::string stored_now = !m.hashes.empty() ? m.hashes[0] : m.checked.at(0).rehash;
      std::string now = DateSql(c.settings);
      if (stored_now.empty()) {
        c.Db().Execute("update N set C3=?,D2=" + now + " where ID=?", {peer, id});
      } else {
        c.Db().Execute("update N set C1=?,C3=?,D2=" + now + " where ID=?", {stored_now, peer, id});
      }
      return say("登录成功：当前IP " + peer);
    });
    return {};
  });
}

}  // namespace jade
