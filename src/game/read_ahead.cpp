/*
 * Collects the page requests of one loop turn and runs them after a single combined database read.
 * SetAside lets the first request with reads through and posts Run, which takes over whatever has
 * gathered by then.
 */
#include "game/read_ahead.h"

#include <algorithm>

#include "game/game.h"
#include "http/http_service.h"

namespace jade {

bool ReadAheadBatch::SetAside(Connection& connection, const HttpRequest& request, std::vector<DbRead> reads) {
  if (running_ || !game_.HasDatabase() || !game_.Db().CanReadAhead() || !game_.GameService()) return false;
  bool behind = std::any_of(waiting_.begin(), waiting_.end(),
                            [&](const SetAsideRequest& w) { return w.connection_id == connection.Id(); });
  if (reads.empty() && !behind) return false;
  if (!turn_open_) {
    turn_open_ = true;
    // Posted, it runs after the handlers of the sockets this turn has heard.
    asio::post(game_.Loop().Context(), [this, alive = alive_] {
      // The copied alive_ pointer outlives the batch, so a Run posted before its destruction does
      // nothing.
      if (*alive) Run();
    });
    return false;
  }
  waiting_.push_back({connection.shared_from_this(), connection.Id(), request});
  std::move(reads.begin(), reads.end(), std::back_inserter(reads_));
  return true;
}

void ReadAheadBatch::Run() {
  turn_open_ = false;
  if (waiting_.empty()) return;
  auto batch = std::move(waiting_);
  auto reads = std::move(reads_);
  waiting_.clear();
  reads_.clear();
  Database& db = game_.Db();
  // While this is set, SetAside returns false, so the requests dispatched below run instead of
  // being queued again.
  running_ = true;
  try {
    db.ReadAhead(reads);
  } catch (const std::exception&) {
    db.DropReadsAhead();  // the pages run their queries one by one, and report what fails
  }
  for (SetAsideRequest& waiting : batch) {
    auto connection = waiting.connection.lock();
    if (connection && connection->IsOpen()) game_.GameService()->Dispatch(*connection, waiting.request);
  }
  db.DropReadsAhead();
  running_ = false;
}

}  // namespace jade
