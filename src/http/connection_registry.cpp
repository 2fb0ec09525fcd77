/*
 * Counts open connections against one shared limit and chooses the idle one that gives way when it
 * is reached. Admit enters a connection at the tail of idle_, SetIdle moves it out and back, and
 * Release undoes both the entry and its count. idle_ holds bare pointers, so an entry has to leave
 * before it dies, which its destructor sees to.
 */
#include "http/connection_registry.h"

#include <algorithm>

#include "http/limits.h"
#include "platform/descriptors.h"

namespace jade {

namespace {

constexpr int64_t kNoticeIntervalUs = 60 * 1000000LL;
// Past this many keys, notices older than the interval are forgotten.
constexpr size_t kNoticeKeysKept = 1024;

}  // namespace

void ConnectionRegistry::Entry::SetIdle(bool idle) {
  if (!registry_) return;
  auto& list = registry_->idle_;
  if (idle_) list.erase(idle_position_);
  idle_ = idle;
  if (idle_) idle_position_ = list.insert(list.end(), this);
}

void ConnectionRegistry::Entry::Leave() {
  if (registry_) registry_->Release(*this);
}

ConnectionRegistry::ConnectionRegistry(const HttpLimits& limits)
    : limits_(limits), descriptor_limit_(DescriptorLimit()) {}

// With MaxConnections 0, 1024 descriptors give max(768, 512) = 768 and 300 give max(44, 150) =
// 150. The inner min keeps the unsigned subtraction from wrapping below 256.
size_t ConnectionRegistry::Limit() const {
  if (limits_.MaxConnections > 0) return static_cast<size_t>(limits_.MaxConnections);
  // A small descriptor limit keeps at least half of it for connections.
  return std::max(descriptor_limit_ - std::min(descriptor_limit_, kDescriptorReserve), descriptor_limit_ / 2);
}

ConnectionRegistry::Admission ConnectionRegistry::Admit(Connection& connection, Entry& entry) {
  Admission admission = Admission::kAdmitted;
  if (count_ >= Limit()) {
    if (idle_.empty()) return Admission::kRefused;
    Entry& oldest = *idle_.front();
    Connection* victim = oldest.connection_;
    // Released before Close, so that a later Leave finds no registry and count_ falls only once.
    Release(oldest);
    victim->Close();
    admission = Admission::kAdmittedInPlaceOfIdle;
  }
  entry.registry_ = this;
  entry.connection_ = &connection;
  ++count_;
  entry.SetIdle(true);
  return admission;
}

void ConnectionRegistry::Release(Entry& entry) {
  // Needs registry_ still set: without it SetIdle returns early and the entry's pointer would stay
  // in idle_.
  entry.SetIdle(false);
  entry.registry_ = nullptr;
  entry.connection_ = nullptr;
  --count_;
}

bool ConnectionRegistry::NoticeDue(const std::string& key, int64_t now_us) {
  if (last_notice_us_.size() > kNoticeKeysKept) {
    std::erase_if(last_notice_us_, [now_us](const auto& kv) { return now_us - kv.second >= kNoticeIntervalUs; });
  }
  auto [it, inserted] = last_notice_us_.try_emplace(key, now_us);
  if (inserted) return true;
  // A suppressed notice leaves the stored time alone, so steady calls still get one through after
  // 60 seconds.
  if (now_us - it->second < kNoticeIntervalUs) return false;
  it->second = now_us;
  return true;
}

}  // namespace jade
