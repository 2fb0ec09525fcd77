#include "game/session.h"

#include "db/site_lists.h"
#include "game/game.h"
#include "game/page_frame.h"

namespace jade {

namespace {
constexpr size_t kPruneAbove = 4096;  // addresses kept before those whose time is over go
constexpr const char* kSessionKind = "session";
}  // namespace

bool SessionGuard::ShutOut(const std::string& address, int64_t now) const {
  auto it = shut_until_.find(address);
  return it != shut_until_.end() && now < it->second;
}

bool SessionGuard::NoteFailure(Database& db, const std::string& address, int64_t now, int limit) {
  bool shut = false;
  ThrottleRecord r = ThrottleTable(db, kSessionKind).Update(address, [&](ThrottleRecord e) {
    shut = false;
    if (now < e.refused_until) return e;
    if (now - e.window_start >= kWindowSeconds) e = {now, 0, 0};
    if (++e.failures <= limit) return e;
    shut = true;
    return ThrottleRecord{now, 0, now + kWindowSeconds};
  });
  // Also when another process shut it out and its word has not come yet.
  if (now < r.refused_until) Keep(address, r.refused_until, now);
  return shut;
}

void SessionGuard::Reload(Database& db, int64_t now) {
  std::unordered_map<std::string, int64_t> fresh;
  for (auto& [address, until] : ThrottleTable(db, kSessionKind).RefusedAfter(now)) fresh[address] = until;
  shut_until_ = std::move(fresh);
}

void SessionGuard::ForgetSpent(Database& db, int64_t now) {
  ThrottleTable(db, kSessionKind).ForgetSpent(now, kWindowSeconds);
  std::erase_if(shut_until_, [now](const auto& item) { return now >= item.second; });
}

void SessionGuard::Keep(const std::string& address, int64_t until, int64_t now) {
  if (shut_until_.size() > kPruneAbove) {
    std::erase_if(shut_until_, [now](const auto& item) { return now >= item.second; });
  }
  shut_until_[address] = until;
}

bool SessionTokenMatches(Game& game, std::string_view stored, std::string_view token,
                         const std::string& address) {
  int64_t now = game.GetClock().NowSeconds();
  if (!address.empty() && game.session_guard.ShutOut(address, now)) return false;
  if (IsValidSessionToken(token) && stored == token) return true;
  if (address.empty()) return false;
  // A shut-out and its word to the other processes stand or fall together.
  DbTransaction tx(game.Db());
  bool shut = game.session_guard.NoteFailure(game.Db(), address, now, game.settings.MaxSessionFailures);
  if (shut) game.Bus().Publish(game.Db(), kAccessTopic, kSessionShutOutEvent);
  tx.Commit();
  if (shut) game.AddLogLine(" 地址" + address + "的会话校验失败过多，一分钟内不再受理。");
  return false;
}

std::string SessionCheck::Refusal(const Settings& settings) const {
  return outcome == Outcome::kNotLoggedIn ? kNotLoggedInScript
                                          : BuildMessagePage(settings, "L", "提示", "你是否未登录？");
}

DbRead SessionRead(int id, std::string_view columns) {
  std::string selected = columns == "*" ? "*" : "C7," + std::string(columns);
  return {"select " + selected + " from Y where ID=? LIMIT 1", {id}};
}

namespace {

// A token against the row of id; address as for SessionTokenMatches.
SessionCheck CheckToken(Game& game, int id, std::string_view token, std::string_view columns,
                        const std::string& address) {
  SessionCheck check;
  check.id = id;
  if (check.id == 0) return check;
  check.outcome = SessionCheck::Outcome::kUnknownSession;
  if (!address.empty() && game.session_guard.ShutOut(address, game.GetClock().NowSeconds())) return check;
  DbRead read = SessionRead(id, columns);
  ResultSet row = game.Db().Query(read.sql, read.params);
  // A reason text in C7 ("释放", "无" ...) never passes, whatever the token says.
  std::string stored = row.Eof() ? std::string() : row.Text("C7");
  if (!SessionTokenMatches(game, stored, token, address)) return check;
  check.outcome = SessionCheck::Outcome::kValid;
  check.row = std::move(row);
  return check;
}

}  // namespace

SessionCheck CheckSession(Game& game, const HttpRequest& request, std::string_view columns) {
  return CheckToken(game, FormNumber(GetCookieValue(request.cookies, "ID")), GetCookieValue(request.cookies, "Rnd"),
                    columns, request.peer_address);
}

SessionCheck CheckVisitorSession(Game& game, int id, std::string_view token, std::string_view columns) {
  return CheckToken(game, id, token, columns, "");
}

bool RequestHoldsSlotToken(Game& game, std::string_view slot_token, std::string_view rnd_cookie,
                           const std::string& peer_address) {
  return SessionTokenMatches(game, slot_token, rnd_cookie, peer_address);
}

bool MayUseMemberServices(const Settings& settings, const ResultSet& row) {
  return row.Text("T") == "1" || !settings.Member;
}

}  // namespace jade
