/*
 * Hashes typed passwords and checks them against stored values without blocking the loop.
 * VerifyCredentialsLater and HashCredentialsLater pack their work into a ValueSteps, and
 * RunNextStep sends it to the password worker one value at a time. Jobs fill a shared result
 * vector by index, and the last continuation moves it to the caller. Scrambling comes before
 * hashing in both paths, so a hash matches only the scrambled form made with the same settings.
 */
#include "pages/credentials.h"

#include <sodium.h>

#include <algorithm>
#include <memory>

#include "db/game_data.h"
#include "game/game.h"
#include "game/page_frame.h"
#include "pages/page_util.h"
#include "platform/encoding.h"
#include "platform/password_hash.h"
#include "platform/worker.h"

namespace jade {

namespace {

// Copied out of Settings before a job is queued, so the password thread does not read
// game.settings.
struct HashContext {
  bool tick;
  int max_length;
  PasswordHashCost cost;
};

HashContext ContextOf(const Settings& s) { return {s.tick, s.Pwd_Max_Length, HashCostOf(s)}; }

CredentialResult Verify(const HashContext& ctx, const CredentialCheck& check) {
  CredentialResult result;
  if (IsAccountEndMarker(check.stored)) return result;
  std::string scrambled = ScramblePassword(ctx.tick, ctx.max_length, check.typed);
  if (IsPasswordHash(check.stored)) {
    result.match = VerifyPasswordHash(check.stored, scrambled);
  } else if (check.stored == scrambled || (check.plain_legacy && !check.stored.empty() && check.stored == check.typed)) {
    result.match = true;
    // The new hash is of the scrambled form, so once the caller stores it, later checks take the
    // branch above.
    result.rehash = HashPassword(scrambled, ctx.cost);
  }
  return result;
}

void RunPasswordWork(Game& game, const PasswordClient& client, std::function<void()> work,
                     std::function<void()> then_on_loop) {
  // A later step can be refused too: results already made are then dropped and the caller's
  // continuation never runs.
  if (!game.PasswordWorker().TryRun(client.address, std::move(work), std::move(then_on_loop), client.lane)) {
    client.reply(Held(Refuse(game, kBusyRefusal)));
  }
}

}  // namespace

PageAnswer Held(PageAnswer refusal) {
  refusal.hold_reads_us = kRefusalHoldUs;
  return refusal;
}

PasswordHashCost HashCostOf(const Settings& s) {
  PasswordHashCost cost;
  cost.passes = static_cast<unsigned long long>(std::max(s.PasswordHashPasses, 1));
  // The setting counts units of 1024 bytes; 0 is raised to 8, giving 8192.
  cost.memory_bytes = static_cast<size_t>(std::max(s.PasswordHashMemory, 8)) * 1024;
  return cost;
}

std::string ScramblePassword(bool enabled, int max_length, std::string_view p) {
  if (!enabled || p.empty()) return std::string(p);
  int n = std::min(static_cast<int>(p.size()), max_length);
  if (n <= 0) return "";
  auto byte = [&](int i) { return static_cast<int>(static_cast<signed char>(p[i - 1])); };
  // The key starts from the last byte used plus the length. For "a", k = 97 + 1 = 98 and c = 195 %
  // 94 + 32 = 39, a quote, so the output is "-".
  int k = byte(n) + n;
  std::string out;
  out.reserve(n);
  for (int i = 1; i <= n; ++i) {
    int c = (byte(i) + k) % 94 + 32;  // C++ remainder truncates toward zero, as the transform needs
    // The key takes c before a quote is replaced; swapping these two lines would change the
    // output, and stored values would stop matching.
    k = (k + c) % 126;
    if (c == 39 || c == 34) c = 45;
    out += static_cast<char>(c & 0xFF);
  }
  return out;
}

bool HasSingleByteChar(std::string_view text) {
  // A GBK trail byte may look like ASCII (0x40..0x7E); only a character of one byte counts.
  for (size_t i = 0; i < text.size(); i += WireCharLength(text, i)) {
    if (WireCharLength(text, i) == 1) return true;
  }
  return false;
}

namespace {

// Work on several values, one job a value, each offered when the one before has ended: a
// login that comes meanwhile waits for one hash, not for all of a registration's.
struct ValueSteps {
  size_t next = 0;
  size_t count = 0;
  std::function<void(size_t)> step;  // on a password thread
  std::function<void()> done;        // on the loop, after the last step
};

void RunNextStep(Game& game, const PasswordClient& client, std::shared_ptr<ValueSteps> steps) {
  // With two values, i is 0 then 1, and next reaches 2, which calls done. With none, one empty job
  // still runs and done follows it.
  size_t i = steps->next++;
  RunPasswordWork(
      game, client, [steps, i] { if (i < steps->count) steps->step(i); },
      [&game, client, steps] {
        if (steps->next < steps->count) return RunNextStep(game, client, steps);
        steps->done();
      });
}

}  // namespace

void VerifyCredentialsLater(Game& game, const PasswordClient& client, std::vector<CredentialCheck> checks,
                            std::function<void(std::vector<CredentialResult>)> then) {
  auto results = std::make_shared<std::vector<CredentialResult>>(checks.size());
  auto steps = std::make_shared<ValueSteps>();
  // Read before the capture below moves checks away.
  steps->count = checks.size();
  steps->step = [ctx = ContextOf(game.settings), checks = std::move(checks), results](size_t i) {
    (*results)[i] = Verify(ctx, checks[i]);
  };
  steps->done = [results, then = std::move(then)] { then(std::move(*results)); };
  RunNextStep(game, client, steps);
}

void HashCredentialsLater(Game& game, const PasswordClient& client, std::vector<std::string> typed,
                          std::function<void(std::vector<std::string>)> then) {
  auto hashes = std::make_shared<std::vector<std::string>>(typed.size());
  auto steps = std::make_shared<ValueSteps>();
  steps->count = typed.size();
  steps->step = [ctx = ContextOf(game.settings), typed = std::move(typed), hashes](size_t i) {
    (*hashes)[i] = HashPassword(ScramblePassword(ctx.tick, ctx.max_length, typed[i]), ctx.cost);
  };
  steps->done = [hashes, then = std::move(then)] { then(std::move(*hashes)); };
  RunNextStep(game, client, steps);
}

std::string NewSessionToken() {
  std::string token(1, static_cast<char>('1' + randombytes_uniform(9)));
  while (token.size() < kSessionTokenDigits) token += static_cast<char>('0' + randombytes_uniform(10));
  return token;
}

}  // namespace jade
