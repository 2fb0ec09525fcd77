/*
 * Paces posts and spots repeated lines. TakeTurn only works out a time; its caller gives a post
 * that must wait to HeldPosts, whose timer hands it to the runner when due.
 */
#include "chat/flood_control.h"

#include <algorithm>

namespace jade {

// With burst 5 and 60 a minute the interval is 1 s and the tolerance 4 s. Five posts at once move
// due_us to now + 5 s, so a sixth runs at now + 1 s.
int64_t TakeTurn(PostBucket& bucket, int64_t now_us, int burst, int per_minute) {
  if (per_minute < 1) return now_us;
  int64_t interval = 60'000'000 / per_minute;
  int64_t tolerance = static_cast<int64_t>(std::max(burst, 1) - 1) * interval;
  int64_t due = std::max(bucket.due_us, now_us);
  int64_t run_at = std::max(now_us, due - tolerance);
  if (run_at - now_us > kMaxPostHoldUs) return -1;
  bucket.due_us = due + interval;
  return run_at;
}

// The window counts from the run's first line: the same text at 0, 4 and 8 s is refused at 8, but
// at 11 s it starts a new run.
bool IsRepeatedLine(LineRepeats& repeats, const std::string& text, int64_t now) {
  if (text == repeats.text && now - repeats.since <= kRepeatWindowSeconds) {
    ++repeats.count;
  } else {
    repeats = {text, 1, now};
  }
  return repeats.count >= kRepeatsRefused;
}

HeldPosts::HeldPosts(EventLoop& loop, const Clock& clock, Runner run)
    : clock_(clock), run_(std::move(run)), timer_(loop, kTickMs, [this] { ReleaseDue(); }) {}

void HeldPosts::Hold(int64_t due_us, Post post) {
  posts_.emplace(due_us, std::move(post));
  if (!timer_.Enabled()) timer_.Start();
}

void HeldPosts::ReleaseDue() {
  int64_t now = clock_.NowMicros();
  while (!posts_.empty() && posts_.begin()->first <= now) {
    // Taken out of the map before it runs, so that the runner finds the map in order.
    Post post = std::move(posts_.begin()->second);
    posts_.erase(posts_.begin());
    run_(post);
  }
  if (posts_.empty()) timer_.Stop();
}

}  // namespace jade
