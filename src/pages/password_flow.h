// The one password flow of every page that takes a secret (login, the account pages, the
// net bars' login, a room's entry form): the typed secrets are checked off the loop; when
// all match, any new secrets are hashed; back on the loop the row is read again and the
// action runs only on a row that still holds what was checked. Anything else gets the
// flow's wrong answer and counts against the address (LoginThrottle); an address that failed
// too often gets the throttled answer without a check; an error is logged and answered by
// the flow's guard (a page's is its row's, PageCall::Guard).
//
//   PasswordFlow flow{.secrets = {{column::kPassword, row.Text(column::kPassword), typed}},
//                     .kept = {{column::kName, name}},
//                     .reread = [&game, id] { return Characters(game.Db()).Read(id, {"C1", "C3", "C7"}); },
//                     .wrong = Refuse(game, "你的密码不对！"),
//                     .throttled = Refuse(game, kTooManyFailures),
//                     .guard = call.Guard()};
//   RunPasswordFlow(game, {address, reply}, std::move(flow), [&game, id](const PasswordMatch& m) -> PageAnswer {
//     ... m.row, m.checked[0].rehash ...
//   });
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/database.h"
#include "pages/credentials.h"
#include "pages/page_util.h"

namespace jade {

struct Secret {
  std::string column;  // where the row keeps it
  std::string stored;  // its value as read before the check
  std::string typed;   // the form's value
  bool plain_legacy = false;  // see CredentialCheck
};

struct KeptValue {
  std::string column;
  std::string value;  // as read before the check
};

struct PasswordFlow {
  std::vector<Secret> secrets{};
  std::vector<KeptValue> kept{};         // further values the row must still hold (the name)
  std::vector<std::string> new_secrets{};  // hashed once every secret matched (a new password)
  std::function<ResultSet()> reread{};   // the row as it is now; Eof when gone
  PageAnswer wrong{};                    // a secret did not match, or the row changed meanwhile
  PageAnswer throttled{};                // the address failed too often lately (kTooManyFailures)
  PageGuard guard{};                     // logs and answers an error
};

struct PasswordMatch {
  const ResultSet& row;                  // as re-read
  std::vector<CredentialResult> checked;  // per secret: a hash to store in place of a legacy value
  std::vector<std::string> hashes;        // of the new secrets, in their order
};

using PasswordAction = std::function<PageAnswer(const PasswordMatch& match)>;

// The row of Y by ID with the given columns, as a flow reads it again.
std::function<ResultSet()> RereadRow(Game& game, int id, const std::string& columns);

// Answers through client.reply: the busy page at once when the password work is refused.
void RunPasswordFlow(Game& game, const PasswordClient& client, PasswordFlow flow, PasswordAction on_match);

}  // namespace jade
