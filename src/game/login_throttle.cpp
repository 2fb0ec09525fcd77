#include "game/login_throttle.h"

namespace jade {

namespace {
// Past this many addresses on record, those with nothing left to count are forgotten.
constexpr size_t kRecordsKept = 4096;
}  // namespace

bool LoginThrottle::Refuses(const std::string& address, int64_t now) const {
  auto it = records_.find(address);
  return it != records_.end() && now < it->second.refused_until;
}

void LoginThrottle::Failed(const std::string& address, int64_t now) {
  if (records_.size() >= kRecordsKept) ForgetOld(now);
  Record& r = records_[address];
  if (now - r.first >= kWindowSeconds) r = {now, 0, r.refused_until};
  if (++r.failures >= kMaxFailures) r = {now, 0, now + kWindowSeconds};
}

void LoginThrottle::ForgetOld(int64_t now) {
  std::erase_if(records_, [now](const auto& entry) {
    const Record& r = entry.second;
    return now - r.first >= kWindowSeconds && now >= r.refused_until;
  });
}

}  // namespace jade
