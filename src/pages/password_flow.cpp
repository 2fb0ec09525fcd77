#include "pages/password_flow.h"

#include <algorithm>
#include <memory>

namespace jade {

namespace {

bool AllMatch(const std::vector<CredentialResult>& checked, size_t count) {
  // all_of is true for an empty list, so the count keeps missing results from passing as matches.
  return checked.size() == count && std::all_of(checked.begin(), checked.end(), [](const auto& r) { return r.match; });
}

// The row still holds every value the secrets were checked against.
bool Unchanged(const ResultSet& row, const PasswordFlow& flow) {
  if (row.Eof()) return false;
  for (const auto& s : flow.secrets) {
    // Compares stored values, not typed ones: a password changed during the check ends the flow.
    if (row.Text(s.column) != s.stored) return false;
  }
  for (const auto& k : flow.kept) {
    if (row.Text(k.column) != k.value) return false;
  }
  return true;
}

void Finish(Game& game, const PageReply& reply, const PasswordFlow& flow, const PasswordAction& on_match,
            std::vector<CredentialResult> checked, std::vector<std::string> hashes) {
  reply(flow.guard.Run(game, [&]() -> PageAnswer {
    ResultSet row = flow.reread();
    if (!Unchanged(row, flow)) return flow.wrong;
    return on_match({row, std::move(checked), std::move(hashes)});
  }));
}

}  // namespace

std::function<ResultSet()> RereadRow(Game& game, int id, const std::string& columns) {
  return [&game, id, sql = "select " + columns + " from Y where ID=? LIMIT 1"] { return game.Db().Query(sql, {id}); };
}

void RunPasswordFlow(Game& game, const PasswordClient& client, PasswordFlow flow, PasswordAction on_match) {
  if (LoginThrottle(game.Db()).Refuses(client.address, game.GetClock().NowSeconds())) return client.reply(Held(flow.throttled));
  std::vector<CredentialCheck> checks;
  for (const auto& s : flow.secrets) checks.push_back({s.stored, s.typed, s.plain_legacy});
  // Both continuations read it; it lives until the last of them has run.
  auto f = std::make_shared<const PasswordFlow>(std::move(flow));
  VerifyCredentialsLater(game, client, std::move(checks), [&game, client, f, on_match](auto checked) {
    if (!AllMatch(checked, f->secrets.size())) {
      LoginThrottle(game.Db()).Failed(client.address, game.GetClock().NowSeconds());
      return client.reply(f->wrong);
    }
    if (f->new_secrets.empty()) return Finish(game, client.reply, *f, on_match, std::move(checked), {});
    HashCredentialsLater(game, client, f->new_secrets, [&game, client, f, on_match, checked](auto hashes) {
      Finish(game, client.reply, *f, on_match, checked, std::move(hashes));
    });
  });
}

}  // namespace jade
