#include "game/session.h"

#include "game/game.h"
#include "game/page_frame.h"

namespace jade {

namespace {
constexpr size_t kPruneAbove = 4096;  // addresses remembered before old ones are dropped
}  // namespace

bool SessionGuard::ShutOut(const std::string& address, int64_t now) const {
  auto it = entries_.find(address);
  return it != entries_.end() && now < it->second.shut_until;
}

bool SessionGuard::NoteFailure(const std::string& address, int64_t now, int limit) {
  if (entries_.size() > kPruneAbove) Prune(now);
  Entry& e = entries_[address];
  if (now < e.shut_until) return false;
  if (now - e.window_start >= kWindowSeconds) e = Entry{now, 0, 0};
  if (++e.failures <= limit) return false;
  e = Entry{now, 0, now + kWindowSeconds};
  return true;
}

void SessionGuard::Prune(int64_t now) {
  std::erase_if(entries_, [now](const auto& item) {
    return now >= item.second.shut_until && now - item.second.window_start >= kWindowSeconds;
  });
}

bool SessionTokenMatches(Game& game, std::string_view stored, std::string_view token,
                         const std::string& address) {
  int64_t now = game.GetClock().NowSeconds();
  if (!address.empty() && game.session_guard.ShutOut(address, now)) return false;
  if (IsValidSessionToken(token) && stored == token) return true;
  if (!address.empty() && game.session_guard.NoteFailure(address, now, game.settings.MaxSessionFailures)) {
    game.AddLogLine(" 地址" + address + "的会话校验失败过多，一分钟内不再受理。");
  }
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

bool RequestHoldsSlotToken(Game& game, const HttpRequest& request, std::string_view slot_token) {
  return SessionTokenMatches(game, slot_token, GetCookieValue(request.cookies, "Rnd"), request.peer_address);
}

bool MayUseMemberServices(const Settings& settings, const ResultSet& row) {
  return row.Text("T") == "1" || !settings.Member;
}

}  // namespace jade
