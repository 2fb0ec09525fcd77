#include "game/login_throttle.h"

#include "db/site_lists.h"

namespace jade {

namespace {
constexpr const char* kKind = "login";
}  // namespace

bool LoginThrottle::Refuses(const std::string& address, int64_t now) const {
  return now < ThrottleTable(db_, kKind).Read(address).refused_until;
}

void LoginThrottle::Failed(const std::string& address, int64_t now) {
  ThrottleTable(db_, kKind).Update(address, [now](ThrottleRecord r) {
    if (now - r.window_start >= kWindowSeconds) r = {now, 0, r.refused_until};
    if (++r.failures >= kMaxFailures) r = {now, 0, now + kWindowSeconds};
    return r;
  });
}

void LoginThrottle::ForgetSpent(int64_t now) { ThrottleTable(db_, kKind).ForgetSpent(now, kWindowSeconds); }

}  // namespace jade
