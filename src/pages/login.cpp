#include "pages/login.h"

#include <algorithm>

#include "db/characters.h"
#include "db/game_data.h"
#include "pages/credentials.h"
#include "pages/page_util.h"
#include "pages/password_flow.h"

namespace jade {

std::string LockedStateRefusal(const ResultSet& row, double now, bool any_state_held) {
  std::string state = row.Text("C11");
  bool timed = now < row.Double("D2");
  if ((state == state::kDetained || state == state::kConfined) && timed) {
    return "你被拘留或关禁闭了，不能登录。原因：" + row.Text("C7");
  }
  if (state == state::kJail || state == state::kCriminal) return "你被关进牢里了，不能登录。原因：" + row.Text("C7");
  if (state == state::kDead) return "你的帐号已经死亡了。原因：" + row.Text("C7");
  if (state == state::kAsleep && timed) return "你现在不能登录，原因：" + row.Text("C7");
  if ((any_state_held || state == state::kNormal) && timed) return "你被点住了穴道或在宴席中，暂时不能登录。";
  return "";
}

namespace {

const char* const kLoginColumns = "C1,C3,C7,C8,D2,C11";

std::string MainPageScript(const std::string& style) { return StylePageScript("main", style); }

PageAnswer GuestLogin(Game& c, const std::string& style) {
  if (!c.settings.GuestLogin) return Message(c, "L", "错误", "你未输入有效的ID号");
  ++c.stats.login_counter;
  return {MainPageScript(style), SetCookie("ID", "0", true) +
                                     SetTextCookie("Name", c.settings.Guest_Name + std::to_string(c.stats.login_counter)) +
                                     SetCookie("Rnd", "0", true)};
}

}  // namespace

PageAnswer LoginPage(PageCall& call) {
  Game& c = call.game;
  int id = FormInt(call, "ID");
  std::string style = FormText(call, "Style");
  if (id < 1) return GuestLogin(c, style);
  std::string pwd = FormText(call, "Pwd");
  if (pwd.empty()) return Message(c, "L", "错误", "你未输入密码。");
  std::string peer = call.request.peer_address;
  LoginThrottle throttle(c.Db());
  int64_t now = c.GetClock().NowSeconds();
  if (throttle.Refuses(peer, now)) return Held(Refuse(c, kTooManyFailures));
  ++c.stats.login_counter;
  auto reread = RereadRow(c, id, kLoginColumns);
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
                    .guard = call.Guard()};
  RunPasswordFlow(c, {peer, call.Later()}, std::move(flow), [&c, id, name, style, peer](const PasswordMatch& m) {
    std::string refusal = LockedStateRefusal(m.row, c.GetClock().NowDayNumber(), false);
    if (!refusal.empty()) return PageAnswer(Refuse(c, refusal));
    std::string token = NewSessionToken();
    // Login is the operators' formula of the level; Date their expression of now.
    CharacterChange change = Characters(c.Db()).Change(id);
    change.SetSql(c.settings.Login).Set({{column::kToken, token}, {column::kState, state::kNormal}, {column::kAddress, peer}});
    change.SetSql("D2=" + DateSql(c.settings));
    const std::string& rehash = m.checked.at(0).rehash;
    if (!rehash.empty()) change.Set(column::kPassword, rehash);
    change.Run();
    return PageAnswer(MainPageScript(style), SetCookie("ID", std::to_string(id), true) + SetTextCookie("Name", name) +
                                                 SetCookie("Rnd", token, true) +
                                                 SetTextCookie("MP", m.row.Text(column::kSect)));
  });
  return {};
}

// ---------------------------------------------------------------------------------------
// Allied net bars

PageAnswer NetBarPage(PageCall& call) {
  Game& c = call.game;
  auto say = [&c](const std::string& text) { return Message(c, "J", "提示", text); };
  call.site = {call.request.path, CookieId(call)};  // the form's ID is the net bar's, not a character's
  int id = FormInt(call, "ID");
  std::string name = FormText(call, "Name");
  std::string change = FormText(call, "ChgPwd");
  std::string peer = call.request.peer_address;
  auto reread = [&c, id] { return c.Db().Query("select C1,C2,C3,D1,N1 from N where ID=? LIMIT 1", {id}); };
  auto row = reread();
  if (row.Eof() || row.Text("C2") != name) return say("登录失败：帐号不存在或密码错误。");
  PasswordFlow flow{.secrets = {{"C1", row.Text("C1"), FormText(call, "Pwd"), true}},
                    .kept = {{"C2", name}},
                    .reread = reread,
                    .wrong = say("登录失败：帐号不存在或密码错误。"),
                    .throttled = say(kTooManyFailures),
                    .guard = call.Guard()};
  if (!change.empty()) flow.new_secrets = {change};
  RunPasswordFlow(c, {peer, call.Later()}, std::move(flow), [&c, say, id, peer](const PasswordMatch& m) {
    if (!(m.row.Double("D1") + m.row.Int("N1") > c.GetClock().NowDayNumber())) {
      return say("登录失败：帐号已经过期了。");
    }
    MoveNetBar(c, m.row.Text("C3"), peer);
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
}

}  // namespace jade
