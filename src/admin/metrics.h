// What operators' monitoring reads from the administration port without a session (the
// port admits only EnabledIP): "metrics", the server's figures in the Prometheus text
// exposition format, and "health", whether the database answers (200, else 503).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/stall_watch.h"

namespace jade {

class Game;

struct Monitor {
  explicit Monitor(EventLoop& loop) : stalls(loop) {}
  StallWatch stalls;
  int64_t started_seconds = 0;  // when the server started (seconds since 1970)
};

// The whole answer to a GET of path when it is one of the monitoring pages.
std::optional<std::string> MonitoringAnswer(Game& game, const Monitor& monitor, std::string_view path);

// The metrics page's body.
std::string MetricsText(Game& game, const Monitor& monitor);

}  // namespace jade
