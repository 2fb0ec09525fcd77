// Flood control for a room's posts (Say.xsl: lines and commands), beyond the room's own one
// line in 3 s. Each visitor has a token bucket (FloodBurst posts at once, then FloodRate a
// minute); a post that finds it empty is held back until its turn rather than refused, so a
// flood is answered no faster than the rate and costs the room no more than that. The same
// talk line three times in a row within 10 s is refused. Operators are exempt from both.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "game/page_dispatch.h"
#include "http/request.h"
#include "platform/clock.h"
#include "platform/timer.h"

namespace jade {

// A visitor's bucket, kept as the time his next post is due: it is full once that time is
// burst intervals past.
struct PostBucket {
  int64_t due_us = 0;
};

// A post is held back at most this long; one that would wait longer is refused at once.
inline constexpr int64_t kMaxPostHoldUs = 30'000'000;

// When a post arriving at now_us may run: now_us, or later when the bucket is empty (its
// token is then taken); -1 when it would wait over kMaxPostHoldUs, the bucket then left as
// it was. per_minute < 1 turns pacing off.
int64_t TakeTurn(PostBucket& bucket, int64_t now_us, int burst, int per_minute);

// The talk lines a visitor said last, for the repeat filter.
struct LineRepeats {
  std::string text;
  int count = 0;
  int64_t since = 0;  // seconds: the first line of the run
};
inline constexpr int kRepeatsRefused = 3;
inline constexpr int64_t kRepeatWindowSeconds = 10;
// Records a talk line said at now (seconds): true when it is the third or later of the same
// text in a row within kRepeatWindowSeconds of the first of them, and is to be refused.
bool IsRepeatedLine(LineRepeats& repeats, const std::string& text, int64_t now);

// Posts held back until their turn. A timer runs while any are held and releases them in
// the order of their times, by the game's clock.
class HeldPosts {
 public:
  struct Post {
    int slot;
    std::string token;  // the slot's visit when the post came: a slot taken since is not his
    HttpRequest request;
    PageReply reply;
  };
  using Runner = std::function<void(Post&)>;
  static constexpr int64_t kTickMs = 50;

  HeldPosts(EventLoop& loop, const Clock& clock, Runner run);
  void Hold(int64_t due_us, Post post);
  // Runs every held post whose time has come.
  void ReleaseDue();
  size_t Count() const { return posts_.size(); }

 private:
  const Clock& clock_;
  Runner run_;
  std::multimap<int64_t, Post> posts_;
  Timer timer_;
};

}  // namespace jade
