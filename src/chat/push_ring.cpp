/*
 * Numbers a room's lines and keeps the latest for visitors who reconnect. Add marks a line, stores
 * it with its addressees and returns the shared bytes to send; Since picks out what one token
 * missed. Both call Forget, which drops lines from the front only, so the numbers kept have no
 * gaps and a number gives its place in the deque.
 */
#include "chat/push_ring.h"

#include <algorithm>

namespace jade {

namespace {

constexpr size_t kAllocationOverhead = 16;  // what the allocator keeps beside each block

// A capacity no larger than an empty string's means that the text sits inside the string object
// and takes no heap. The extra byte is for the terminator.
size_t HeapBytes(const std::string& s) {
  return s.capacity() > std::string().capacity() ? s.capacity() + 1 + kAllocationOverhead : 0;
}

// A kept line's heap beside its place in the deque: the shared text with its control block,
// and the addressees' tokens.
size_t LineFootprint(const std::vector<std::string>& to, const std::string& text) {
  size_t n = 16 + sizeof(std::string) + kAllocationOverhead + HeapBytes(text);
  if (to.capacity() > 0) n += to.capacity() * sizeof(std::string) + kAllocationOverhead;
  for (const std::string& token : to) n += HeapBytes(token);
  return n;
}

}  // namespace

void PushRing::SetLimits(size_t max_lines, int64_t max_age_us) {
  max_lines_ = max_lines;
  max_age_us_ = max_age_us;
}

void PushRing::Forget(int64_t now_us) {
  // A line exactly max_age_us_ old is still kept. The byte counts are taken off before pop_front,
  // while the line still exists.
  while (!lines_.empty() && (lines_.size() > max_lines_ || now_us - lines_.front().at_us > max_age_us_)) {
    forgotten_through_ = lines_.front().seq;
    bytes_ -= lines_.front().bytes->size();
    footprint_ -= lines_.front().footprint;
    lines_.pop_front();
  }
}

SharedBytes PushRing::Add(int64_t now_us, std::vector<std::string> to, const std::string& fragment) {
  uint64_t seq = next_seq_++;
  auto marked = std::make_shared<const std::string>(MarkedLine(fragment, seq));
  bytes_ += marked->size();
  // Measured before the addressees are moved into the deque, and stored with the line so that
  // Forget subtracts exactly what was added here.
  size_t footprint = sizeof(Line) + LineFootprint(to, *marked);
  footprint_ += footprint;
  lines_.push_back({seq, now_us, std::move(to), marked, footprint});
  // With a limit of 0 lines this drops the new line at once; the returned pointer keeps its bytes
  // alive for sending.
  Forget(now_us);
  return marked;
}

std::optional<std::vector<SharedBytes>> PushRing::Since(uint64_t seq, const std::string& token, int64_t now_us) {
  Forget(now_us);
  if (seq < forgotten_through_ || seq >= next_seq_) return std::nullopt;
  std::vector<SharedBytes> missed;
  // The numbers kept run on from forgotten_through_ + 1 without a gap.
  for (auto it = lines_.begin() + static_cast<std::ptrdiff_t>(seq - forgotten_through_); it != lines_.end(); ++it) {
    const Line& line = *it;
    if (line.to.empty() || std::find(line.to.begin(), line.to.end(), token) != line.to.end()) {
      missed.push_back(line.bytes);
    }
  }
  return missed;
}

std::string MarkedLine(const std::string& fragment, uint64_t seq) {
  static const std::string kScript = "<script>";
  std::string mark = "<script n=" + std::to_string(seq) + ">";
  // Only a fragment that begins with a bare script tag takes the number there; one whose tag has
  // attributes gets the empty element in front.
  if (fragment.starts_with(kScript)) return mark + fragment.substr(kScript.size());
  return mark + "</script>" + fragment;
}

}  // namespace jade
