// Passwords, protection answers and net-bar passwords: the game's ScramblePassword
// transform, and how they are kept. Every value set from now on is stored as the Argon2id
// hash of its scrambled form; a stored value that is no hash is a legacy scrambled value,
// still accepted and to be replaced by a hash when it matches. An end-of-account marker
// never matches. Hashing runs off the loop; the continuations run back on it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/page_dispatch.h"
#include "platform/password_hash.h"
#include "platform/worker.h"

namespace jade {

class Game;
struct Settings;

// The cost of new hashes, from PasswordHashMemory and PasswordHashPasses.
PasswordHashCost HashCostOf(const Settings& settings);

// The game's password transform over the first max_length bytes (signed bytes, results
// that would be a quote become "-"); with enabled off the text is returned unchanged.
std::string ScramblePassword(bool enabled, int max_length, std::string_view p);

// True when the text has a character of one byte (ASCII, or a high byte that starts no
// whole character); false for "".
bool HasSingleByteChar(std::string_view text);

struct CredentialCheck {
  std::string stored;  // the column's value
  std::string typed;   // the form's value after DecodeFormText
  // A legacy value may also be the typed text itself, unscrambled: net-bar passwords were
  // once stored as the operators typed them.
  bool plain_legacy = false;
};

struct CredentialResult {
  bool match = false;
  std::string rehash;  // a legacy value matched: store this hash in its place
};

// Who password work is done for: the client's address, whose share of the work waiting
// is bounded, and the reply that gets kBusyRefusal at once when the work is refused (the
// queue or that share is full); refused work never runs and then is never called. A new
// account's work is deferrable: every waiting login goes first.
struct PasswordClient {
  std::string address;
  PageReply reply;
  Worker::Lane lane = Worker::Lane::kPrompt;
};
inline constexpr const char* kBusyRefusal = "服务器正忙，请稍后再试。";

// A refusal of password work (busy, or throttled), held: its connection reads nothing more
// for kRefusalHoldUs, so a flood of forms that are refused costs one answer a connection and
// pause, and the loop's time goes to the work it took.
inline constexpr int64_t kRefusalHoldUs = 250'000;
PageAnswer Held(PageAnswer refusal);

// Checks each typed value against its stored one; then(results) runs on the loop. Each
// value is a job of its own, offered when the one before has ended.
void VerifyCredentialsLater(Game& game, const PasswordClient& client, std::vector<CredentialCheck> checks,
                            std::function<void(std::vector<CredentialResult>)> then);

// The values to store for newly typed ones; then(hashes) runs on the loop.
void HashCredentialsLater(Game& game, const PasswordClient& client, std::vector<std::string> typed,
                          std::function<void(std::vector<std::string>)> then);

// A fresh session token: kSessionTokenDigits random decimal digits without a leading zero
// (about 60 bits), from a cryptographic generator.
std::string NewSessionToken();

}  // namespace jade
