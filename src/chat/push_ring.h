// A room's last pushed lines, numbered, so that a visitor whose stream broke gets what he
// missed when it is open again: the public lines and his own private ones, never another's,
// once each and in order. The ring keeps at most so many lines for at most so long; a
// visitor who missed more than it holds is told so instead. Every line pushed carries its
// number (MarkedLine) where the page can read it without changing what the line does.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/tcp_service.h"

namespace jade {

class PushRing {
 public:
  PushRing(size_t max_lines, int64_t max_age_us) : max_lines_(max_lines), max_age_us_(max_age_us) {}
  void SetLimits(size_t max_lines, int64_t max_age_us);

  // Records a line for the visits with these tokens (none: the whole room); the line as it
  // is pushed, marked with its number.
  SharedBytes Add(int64_t now_us, std::vector<std::string> to, const std::string& fragment);
  // The lines after seq that the visit with this token was sent, in order; none when some
  // of them are no longer kept (or seq is a number this ring never gave).
  std::optional<std::vector<SharedBytes>> Since(uint64_t seq, const std::string& token, int64_t now_us);
  uint64_t LastSeq() const { return next_seq_ - 1; }
  size_t Lines() const { return lines_.size(); }
  size_t Bytes() const { return bytes_; }
  // The heap the kept lines hold: their text, numbers, addressees and bookkeeping.
  size_t Footprint() const { return footprint_; }

 private:
  struct Line {
    uint64_t seq;
    int64_t at_us;
    std::vector<std::string> to;
    SharedBytes bytes;
    size_t footprint;
  };
  void Forget(int64_t now_us);

  size_t max_lines_;
  int64_t max_age_us_;
  std::deque<Line> lines_;
  uint64_t next_seq_ = 1;
  uint64_t forgotten_through_ = 0;  // the highest number no longer kept
  size_t bytes_ = 0;
  size_t footprint_ = 0;
};

// The fragment with its number where the page finds it: on its first script element
// (<script n=12>), or on an empty one put before it.
std::string MarkedLine(const std::string& fragment, uint64_t seq);

}  // namespace jade
